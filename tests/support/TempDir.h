#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zeltest {

/// A fresh directory removed with everything in it when the object goes away.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zeltest-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        root = made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// The directory, without a trailing separator.
    std::string str() const { return root.string(); }
    /// The directory with a trailing "/".
    std::string dir() const { return root.string() + "/"; }
    /// The path of `relative` below the directory (nothing is created).
    std::string operator/(const std::string& relative) const { return str() + "/" + relative; }

    /// Writes `content` to `relative` below the directory, making parent folders; returns its path.
    std::string write(const std::string& relative, const std::string& content) const {
        const std::filesystem::path file = root / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << content;
        return file.string();
    }
    std::string write(const std::string& relative, const std::vector<unsigned char>& bytes) const {
        return write(relative, std::string(bytes.begin(), bytes.end()));
    }

private:
    std::filesystem::path root;
};

/// The bytes of a text.
inline std::vector<unsigned char> bytesOf(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace zeltest
