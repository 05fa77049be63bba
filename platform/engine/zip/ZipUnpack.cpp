// Unpacking: every name is checked before anything is written, and the tree is walked with
// openat(O_NOFOLLOW) so neither an entry nor a symbolic link already on disk leads outside.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "engine/zip/ZipArchive.h"

namespace engine {
namespace {

// One entry that passed plan(). parts is never empty and holds no "", "." or ".." component.
struct PlannedEntry {
    zip_uint64_t index;
    std::vector<std::string> parts;  // path components below the target
    bool directory;
};

// Sole owner of a file descriptor, closed on destruction; a negative value means none.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    // Swaps, so the old descriptor is closed when the moved-from object dies. extract() relies on
    // this: the parent directory stays open until its child has been opened.
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// The components of a safe relative name; false for absolute names and ".." anywhere.
bool splitSafe(std::string name, std::vector<std::string>& parts) {
    for (char& c : name) {
        if (c == '\\') {
            c = '/';  // archives made on Windows use either separator
        }
    }
    // Tested after the separators are unified, so a leading backslash counts as absolute too.
    if (name.empty() || name[0] == '/') {
        return false;
    }
    size_t start = 0;
    // Empty and "." components are skipped: "a//./b/" gives a, b. ".." is matched as a whole
    // component, so a name like "a..b" is accepted.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        std::string part = name.substr(start, end - start);
        if (part == "..") {
            return false;
        }
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return true;
}

// Checks all entries and lists what to extract, writing nothing to disk. One refused entry fails
// the whole archive; the list may then be partly filled, and unpackTo() drops it.
bool plan(zip* handle, std::vector<PlannedEntry>& entries) {
    zip_int64_t count = zip_get_num_entries(handle, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(handle, index, ZIP_FL_ENC_RAW);
        if (raw == nullptr) {
            return false;
        }
        std::string name(raw);
        // Looks at the name before splitSafe() unifies separators in its own copy, hence the test
        // for both.
        PlannedEntry entry{index, {}, !name.empty() && (name.back() == '/' || name.back() == '\\')};
        if (!splitSafe(name, entry.parts)) {
            return false;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(handle, index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            // For Unix archives the upper 16 bits hold the file mode: 0x41ED0000 gives 040755, a
            // directory, and 0xA1FF0000 gives 0120777, a symbolic link, which is refused. A type
            // of 0 means none was recorded, and the name alone decides.
            mode_t type = (attributes >> 16) & S_IFMT;
            if (type == S_IFDIR) {
                entry.directory = true;
            } else if (type != 0 && type != S_IFREG) {
                return false;  // symbolic links, devices, pipes
            }
        }
        // A name such as "." leaves no components; as a file it would have nothing to be called.
        if (entry.parts.empty()) {
            if (!entry.directory) {
                return false;
            }
            continue;  // "./": the target itself
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

// Opens (creating when missing) the directory `name` below `parent` without following links.
Fd openDirectory(int parent, const std::string& name) {
    // A symbolic link or a plain file at this name fails with an error other than ENOENT, so
    // nothing is created and the invalid descriptor goes back to the caller.
    Fd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0 && errno == ENOENT) {
        // EEXIST is accepted because the directory may have appeared since the first attempt; the
        // second openat() applies the same flags to whatever is there now.
        if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
            return Fd();
        }
        fd = Fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return fd;
}

// write() may take fewer bytes than asked, so this goes on with the rest and retries when a signal
// interrupts.
bool writeAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool extractFile(zip* handle, zip_uint64_t index, int parent, const std::string& name) {
    zip_file_t* file = zip_fopen_index(handle, index, 0);
    if (file == nullptr) {
        return false;
    }
    // O_NOFOLLOW covers the last component only; the ones before it were already resolved into
    // parent. An existing file is truncated and overwritten, so of two entries with the same name
    // the later one wins.
    Fd out(::openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                    0644));
    bool ok = out.get() >= 0;
    unsigned char chunk[64 * 1024];
    zip_int64_t got = 0;
    while (ok && (got = zip_fread(file, chunk, sizeof chunk)) > 0) {
        ok = writeAll(out.get(), chunk, static_cast<size_t>(got));
    }
    // A read error leaves got negative and makes the result false; the partly written file stays
    // on disk.
    ok = ok && got == 0;
    zip_fclose(file);
    return ok;
}

bool extract(zip* handle, const PlannedEntry& entry, int root) {
    Fd current;
    int parent = root;
    // "a/b/c.txt" opens a and b and leaves c.txt to extractFile(), while "a/b/" opens both and is
    // then finished. Since parts is never empty, the subtraction cannot wrap.
    size_t directories = entry.directory ? entry.parts.size() : entry.parts.size() - 1;
    for (size_t i = 0; i < directories; ++i) {
        // Each directory is opened relative to the descriptor of the one before, not by a full
        // path, so replacing an outer directory midway cannot redirect the walk.
        current = openDirectory(parent, entry.parts[i]);
        if (current.get() < 0) {
            return false;
        }
        parent = current.get();
    }
    return entry.directory || extractFile(handle, entry.index, parent, entry.parts.back());
}

}  // namespace

bool ZipArchive::unpackTo(const std::string& targetDir) const {
    std::vector<PlannedEntry> entries;
    // Planning comes before the target is created, so a refused archive leaves no trace on disk.
    if (targetDir.empty() || !plan(handle_, entries)) {
        return false;
    }
    std::error_code error;
    // The error code is not examined, since the open() below fails if there is no usable
    // directory. That open() does follow links: the target may itself be a symbolic link, and the
    // no-follow rule starts below it.
    std::filesystem::create_directories(targetDir, error);
    Fd root(::open(targetDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) {
        return false;
    }
    // Stops at the first failure; entries extracted before it remain in the target.
    for (const PlannedEntry& entry : entries) {
        if (!extract(handle_, entry, root.get())) {
            return false;
        }
    }
    return true;
}

bool ZipArchive::unpackFile(const std::string& archivePath, const std::string& targetDir) {
    std::unique_ptr<ZipArchive> archive = openFile(archivePath);
    return archive != nullptr && archive->unpackTo(targetDir);
}

}  // namespace engine
