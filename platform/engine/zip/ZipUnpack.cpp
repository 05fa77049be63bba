// Unpacking, all or nothing: every name and declared size is checked before anything is
// written, the entries are inflated (and so verified) into a staging folder beside the
// target, and only then renamed into place, old files kept aside until all have moved. The
// target is walked with openat(O_NOFOLLOW) so neither an entry nor a symbolic link already
// on disk leads outside.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "engine/zip/ZipArchive.h"
#include "engine/zip/ZipInflate.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// plan() fills these once, and extract() and Moves::place() then work from parts alone, so both
// use the same checked path. Entries that reach them have at least one part, and no part is empty,
// "." or "..". parts.back() and parts.size() - 1 rely on that.
struct PlannedEntry {
    zip_uint64_t index;
    std::string name;
    std::vector<std::string> parts;  // path components below the target
    bool directory;
    uint64_t size;  // declared uncompressed size
};

class Fd {
public:
    explicit Fd(int descriptor = -1) : fd(descriptor) {}
    Fd(Fd&& other) noexcept : fd(other.fd) { other.fd = -1; }
    // Swapping hands the old descriptor to the temporary on the right-hand side, which closes it
    // at the end of the statement. In extract() this keeps the parent folder open until the
    // openat() for its child has returned.
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    int get() const { return fd; }

private:
    int fd;
};

using SharedFd = std::shared_ptr<Fd>;

// The components of a safe relative name; false for absolute names and ".." anywhere.
bool splitSafe(std::string name, std::vector<std::string>& parts) {
    for (char& c : name) {
        if (c == '\\') {
            c = '/';  // archives made on Windows use either separator
        }
    }
    if (name.empty() || name[0] == '/') {
        return false;
    }
    size_t start = 0;
    // The bound is <= so that a name ending in a separator gets one last, empty part. For
    // "a\b/./c/" the parts are a, b and c, while "a/../b" is refused even though it would stay
    // inside. On false, parts may already hold the leading components.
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

// Reads only names, sizes and attributes, so a refusal here leaves the disk untouched. An archive
// without entries passes, and unpackTo() then just makes an empty target folder.
bool plan(zip* handle, const ZipLimits& limits, std::vector<PlannedEntry>& entries) {
    zip_int64_t count = zip_get_num_entries(handle, 0);
    uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(handle, index, ZIP_FL_ENC_RAW);
        const std::optional<uint64_t> size = zipdetail::declaredSize(handle, index);
        if (raw == nullptr || !size) {
            return false;
        }
        std::string name(raw);
        // A trailing separator of either kind marks a folder. It has to be read from the name as
        // stored, because splitSafe() drops the empty last part.
        PlannedEntry entry{
            index, name, {}, !name.empty() && (name.back() == '/' || name.back() == '\\'), *size};
        if (!splitSafe(name, entry.parts)) {
            return false;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(handle, index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            // The upper 16 bits hold the Unix mode. The attributes 0xA1FF0000 give mode 0xA1FF,
            // whose type bits are 0xA000, a symbolic link, so the archive is refused. Type 0 means
            // the mode names no file type, and the trailing separator alone decides.
            mode_t type = (attributes >> 16) & S_IFMT;
            if (type == S_IFDIR) {
                entry.directory = true;
            } else if (type != 0 && type != S_IFREG) {
                return false;  // symbolic links, devices, pipes
            }
        }
        // The entry's own limit is tested before the running total, so one oversized entry is
        // turned away on its own size. Folders and "./" count towards the total too, because they
        // are skipped only further down.
        total += entry.size;
        if (!zipdetail::fits(raw, entry.size, limits.entryBytes, "entry") ||
            !zipdetail::fits(raw, total, limits.archiveBytes, "archive")) {
            return false;
        }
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

Fd openDirectoryAt(int parent, const std::string& name) {
    return Fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Opens (creating when missing) the directory `name` below `parent` without following links;
// `created` tells whether this call made it.
Fd openDirectory(int parent, const std::string& name, bool* created = nullptr) {
    Fd fd = openDirectoryAt(parent, name);
    // errno still belongs to the openat() above, so no other call may come in between. A link or a
    // plain file under this name fails with something other than ENOENT and is never replaced by a
    // folder.
    if (fd.get() < 0 && errno == ENOENT) {
        if (::mkdirat(parent, name.c_str(), 0755) != 0) {
            // EEXIST means something took the name after the first open. The second open decides
            // whether it is a real folder, and created stays false so that undo() will not remove
            // it.
            if (errno != EEXIST) {
                return Fd();
            }
        } else if (created != nullptr) {
            *created = true;
        }
        fd = openDirectoryAt(parent, name);
    }
    return fd;
}

bool writeAll(int fd, const unsigned char* data, size_t size) {
    // write() may take fewer bytes than offered, so the pointer and the remaining size advance by
    // what was really written. An interrupted call is repeated with the same range.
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

bool extractFile(zip* handle, const PlannedEntry& entry, int parent) {
    const std::string& name = entry.parts.back();
    // O_TRUNC matters when an archive names a file twice: the later entry overwrites the earlier
    // one in staging, so the last content wins.
    Fd out(::openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                    0644));
    if (out.get() < 0) {
        return false;
    }
    return zipdetail::inflateEntry(
        handle, entry.index, entry.size,
        [&out](const unsigned char* data, size_t size) { return writeAll(out.get(), data, size); });
}

// Writes one entry below the staging root.
bool extract(zip* handle, const PlannedEntry& entry, int root) {
    Fd current;
    int parent = root;
    // For a file the last part is its name and only the parts before it are folders; for a folder
    // entry every part is one. "a/b/f" opens a and b and then writes f, while "a/b/" opens the
    // same two and is finished.
    size_t directories = entry.directory ? entry.parts.size() : entry.parts.size() - 1;
    for (size_t i = 0; i < directories; ++i) {
        current = openDirectory(parent, entry.parts[i]);
        if (current.get() < 0) {
            return false;
        }
        parent = current.get();
    }
    return entry.directory || extractFile(handle, entry, parent);
}

// The moves into an existing target, undone in reverse order when one of them fails.
class Moves {
public:
    Moves(int stagedDir, int targetDir, int asideDir)
        : staged(stagedDir), target(targetDir), aside(asideDir) {}
    Moves(const Moves&) = delete;
    Moves& operator=(const Moves&) = delete;
    // An early return from unpackTo() is enough to trigger the rollback. The descriptors passed in
    // are borrowed and must stay open until this has run.
    ~Moves() {
        if (!done) {
            undo();
        }
    }

    // Moves one staged entry into place, creating its folders in the target.
    bool place(const PlannedEntry& entry) {
        // The duplicates let the loop own and replace its descriptors without closing the borrowed
        // ones. If dup() fails, the first call that uses the -1 fails and so does the move.
        SharedFd from = std::make_shared<Fd>(::dup(staged));
        SharedFd to = std::make_shared<Fd>(::dup(target));
        size_t directories = entry.directory ? entry.parts.size() : entry.parts.size() - 1;
        for (size_t i = 0; i < directories; ++i) {
            bool created = false;
            SharedFd next =
                std::make_shared<Fd>(openDirectory(to->get(), entry.parts[i], &created));
            if (next->get() < 0) {
                return false;
            }
            // Recorded at once, so that a later failure within this same entry still removes the
            // new folder.
            if (created) {
                steps.push_back({Step::kMadeDirectory, to, entry.parts[i], ""});
            }
            to = std::move(next);
            // Source and target folders are walked in step, which lets the final renameat() work
            // on two open folders and a bare name, with no longer path to resolve again.
            from = std::make_shared<Fd>(openDirectoryAt(from->get(), entry.parts[i]));
            if (from->get() < 0) {
                return false;
            }
        }
        if (entry.directory) {
            return true;
        }
        const std::string& name = entry.parts.back();
        struct stat existing;
        if (::fstatat(to->get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(existing.st_mode)) {
                return false;  // a folder, or a link that might lead anywhere
            }
            // The step count serves as a unique name in the aside folder, because a step is added
            // after each successful move there. Files called f from different folders therefore
            // cannot collide.
            const std::string kept = std::to_string(steps.size());
            if (::renameat(to->get(), name.c_str(), aside, kept.c_str()) != 0) {
                return false;
            }
            steps.push_back({Step::kSetAside, to, name, kept});
        } else if (errno != ENOENT) {
            return false;
        }
        if (::renameat(from->get(), name.c_str(), to->get(), name.c_str()) != 0) {
            return false;
        }
        steps.push_back({Step::kPlaced, to, name, ""});
        return true;
    }

    void commit() { done = true; }

private:
    struct Step {
        enum Kind { kMadeDirectory, kSetAside, kPlaced } kind;
        // Sharing the open folder lets undo() act on the very directory that was changed, without
        // walking its path again. It stays open until the Moves object is destroyed.
        SharedFd dir;
        std::string name;
        std::string kept;
    };

    void undo() {
        // The order must be reversed. Replacing f and then adding b/g records: f set aside as "0",
        // f placed, b made, g placed. Undoing removes g, then the now empty b, then the new f, and
        // finally moves "0" back to f.
        for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
            switch (step->kind) {
                case Step::kPlaced:
                    ::unlinkat(step->dir->get(), step->name.c_str(), 0);
                    break;
                case Step::kSetAside:
                    ::renameat(aside, step->kept.c_str(), step->dir->get(), step->name.c_str());
                    break;
                case Step::kMadeDirectory:
                    ::unlinkat(step->dir->get(), step->name.c_str(), AT_REMOVEDIR);
                    break;
            }
        }
    }

    int staged;
    int target;
    int aside;
    std::vector<Step> steps;
    bool done = false;
};

// The staging folder and the target's missing parents, removed unless the unpack succeeds.
class Staging {
public:
    explicit Staging(const fs::path& target) {
        std::error_code error;
        fs::path parent = target.parent_path();
        // Climbs to the nearest ancestor that exists, noting the missing ones. With only /a
        // present, the target /a/b/c/game notes /a/b/c and then /a/b. symlink_status() counts a
        // dangling link as existing.
        for (fs::path p = parent; !p.empty() && !fs::exists(fs::symlink_status(p, error));
             p = p.parent_path()) {
            madeParents.push_back(p);
        }
        // A failure here is not tested separately: mkdtemp() then fails as well, folder stays
        // empty and ok() reports it.
        fs::create_directories(parent, error);
        std::string pattern =
            (parent / ("." + target.filename().string() + ".unpack-XXXXXX")).string();
        // mkdtemp() replaces the X's in the buffer itself, so pattern holds the real name only
        // after this call.
        if (::mkdtemp(pattern.data()) != nullptr) {
            folder = pattern;
        }
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    ~Staging() {
        std::error_code error;
        // The staging folder lies inside the deepest parent, so it has to go before the parents
        // can be empty. After a successful unpack this also deletes the replaced files in "old".
        if (!folder.empty()) {
            fs::remove_all(folder, error);
        }
        if (!kept) {
            for (const fs::path& p : madeParents) {
                fs::remove(p, error);  // only while still empty
            }
        }
    }

    bool ok() const { return !folder.empty(); }
    const fs::path& path() const { return folder; }
    void keepParents() { kept = true; }

private:
    fs::path folder;
    std::vector<fs::path> madeParents;  // deepest first
    bool kept = false;
};

// Folders are created by mkdtemp with mode 0700; unpacked ones get the usual 0755.
bool makeFolder(const fs::path& path) {
    return ::mkdir(path.c_str(), 0755) == 0;
}

// The target as an absolute path without a trailing separator, so it has a parent and name.
fs::path normalTarget(const std::string& targetDir) {
    std::error_code error;
    fs::path path = fs::absolute(fs::path(targetDir), error).lexically_normal();
    // Normalizing "out/" leaves a trailing separator and no filename, so the parent path, which is
    // "out" itself, is taken. For "/" the parent is "/" again, and unpackTo() refuses that.
    if (!path.has_filename()) {
        path = path.parent_path();
    }
    return path;
}

}  // namespace

bool ZipArchive::unpackTo(const std::string& targetDir) const {
    std::vector<PlannedEntry> entries;
    if (targetDir.empty() || !plan(handle, limits, entries)) {
        return false;
    }
    const fs::path target = normalTarget(targetDir);
    if (target.empty() || target == target.root_path()) {
        return false;
    }
    Staging staging(target);
    const fs::path fresh = staging.path() / "new";
    const fs::path aside = staging.path() / "old";
    // ok() has to be tested first: with an empty staging path, "new" and "old" would be relative
    // names in the current directory.
    if (!staging.ok() || !makeFolder(fresh) || !makeFolder(aside)) {
        return false;
    }
    {
        Fd root(::open(fresh.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (root.get() < 0) {
            return false;
        }
        for (const PlannedEntry& entry : entries) {
            if (!extract(handle, entry, root.get())) {
                return false;
            }
        }
    }
    struct stat existing;
    // With no target yet, a single rename makes the whole tree appear at once and no rollback is
    // needed. lstat() counts a dangling link as present, so such a link is not replaced.
    if (::lstat(target.c_str(), &existing) != 0) {
        if (errno != ENOENT || ::rename(fresh.c_str(), target.c_str()) != 0) {
            return false;
        }
        staging.keepParents();
        return true;
    }
    Fd staged(::open(fresh.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // The target itself is opened without O_NOFOLLOW, so it may be a link to a folder. Only the
    // levels below it refuse links.
    Fd into(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Fd setAside(::open(aside.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (staged.get() < 0 || into.get() < 0 || setAside.get() < 0) {
        return false;
    }
    // Declared after staging and the three descriptors, and so destroyed before them: on failure
    // the old files are moved back out of "old" before Staging deletes it.
    Moves moves(staged.get(), into.get(), setAside.get());
    std::set<std::vector<std::string>> placed;  // an archive may name a file twice
    for (const PlannedEntry& entry : entries) {
        // The first move took the staged file away, so a second attempt under the same parts would
        // find nothing and fail the whole unpack.
        if (!placed.insert(entry.parts).second) {
            continue;
        }
        if (!moves.place(entry)) {
            return false;
        }
    }
    moves.commit();
    staging.keepParents();
    return true;
}

bool ZipArchive::unpackFile(const std::string& archivePath, const std::string& targetDir) {
    std::unique_ptr<ZipArchive> archive = openFile(archivePath);
    return archive != nullptr && archive->unpackTo(targetDir);
}

}  // namespace engine
