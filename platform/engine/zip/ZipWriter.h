#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace engine {

/// Builds a zip archive in memory (deflated entries, fixed entry times so equal inputs give
/// equal bytes); used by the script packer and tests.
class ZipWriter {
public:
    /// Adds a file entry with the given name (taken as it is) and bytes.
    void addFile(const std::string& name, std::vector<unsigned char> bytes);
    /// addFile() of a text.
    void addFile(const std::string& name, const std::string& text) {
        addFile(name, std::vector<unsigned char>(text.begin(), text.end()));
    }
    /// Adds a Unix symbolic-link entry pointing at target (archives made by other tools can
    /// hold these; the unpacker must refuse them).
    void addSymlink(const std::string& name, const std::string& target);

    /// The archive's bytes; nothing when libzip refuses an entry.
    std::optional<std::vector<unsigned char>> finish() const;

private:
    struct Entry {
        std::string name;
        std::vector<unsigned char> bytes;
        bool symlink;
    };
    std::deque<Entry> entries;
};

}  // namespace engine
