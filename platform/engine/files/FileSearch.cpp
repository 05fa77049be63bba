// Finds resources along the search paths, the writable folder first.
#include "engine/files/FileSearch.h"

#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace engine {

namespace {

// Turns resource names into full paths and reads the files behind them. The existence check and
// both readers go through fullPathForFilename, which applies the lookup dictionary and then tries
// the search paths in order, so all agree on which file a name means. A writable folder is
// searched only if it is also among the search paths. Directories are stored with a trailing
// slash, which lets paths be built by plain joining; an empty search path stays empty and stands
// for the resource root itself.
std::string withSlash(const std::string& path) {
    if (path.empty() || path.back() == '/') {
        return path;
    }
    return path + "/";
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts, while directories and pipes
    // do not.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string currentDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) {
        return "./";
    }
    return withSlash(buffer);
}

template <typename Container>
Container readWhole(const std::string& path) {
    Container content;
    if (!isRegularFile(path)) {
        return content;
    }
    // The deleter closes the file on every return below; it is not run when fopen gave null.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        return content;
    }
    // One read of the size the file has now, then whatever it grew by meanwhile.
    struct stat info {};
    if (::fstat(::fileno(file.get()), &info) == 0 && info.st_size > 0) {
        content.resize(static_cast<size_t>(info.st_size));
        // A short read trims the buffer to what arrived: if the size was 100 and 80 bytes came, 80
        // remain. The size check above also keeps &content[0] from being taken on an empty
        // container.
        content.resize(std::fread(&content[0], 1, content.size(), file.get()));
    }
    char chunk[64 * 1024];
    size_t got = 0;
    // This loop also reads files that report size 0 yet have content, as some system files do,
    // since those skip the sized read entirely.
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        content.insert(content.end(), chunk, chunk + got);
    }
    if (std::ferror(file.get()) != 0) {
        content.clear();  // a partial read is not the file
    }
    return content;
}

}  // namespace

FileSearch& FileSearch::getInstance() {
    static FileSearch instance;
    return instance;
}

FileSearch::FileSearch() {
    reset();
}

void FileSearch::reset() {
    // The directory is captured now, so a later change of the current directory does not move an
    // absolute root.
    resourceRoot = currentDirectory();
    searchPaths.clear();
    writablePath.clear();
    lookup.clear();
    animationDirectory.clear();
}

void FileSearch::setResourceRoot(const std::string& directory) {
    // An empty argument means the current directory, so the root is never empty. A relative one is
    // kept relative.
    resourceRoot = withSlash(directory.empty() ? currentDirectory() : directory);
}

void FileSearch::setSearchPaths(const std::vector<std::string>& paths) {
    searchPaths.clear();
    for (const std::string& path : paths) {
        searchPaths.push_back(withSlash(path));
    }
}

void FileSearch::addSearchPath(const std::string& path, bool front) {
    if (front) {
        searchPaths.insert(searchPaths.begin(), withSlash(path));
    } else {
        searchPaths.push_back(withSlash(path));
    }
}

void FileSearch::setWritablePath(const std::string& path) {
    writablePath = withSlash(path);
}

std::string FileSearch::resolveDirectory(const std::string& path) const {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    return resourceRoot + path;
}

std::string FileSearch::fullPathForFilename(const std::string& name) const {
    if (name.empty()) {
        return std::string();
    }
    if (name.front() == '/') {
        // Absolute names come back without a check that the file exists, so a non-empty result
        // alone does not prove there is a file; isFileExist tests that as well.
        return name;
    }
    // The dictionary is applied once, and a replacement is not looked up again. With root "/res/",
    // search paths "img/" and "" and "a.png" mapped to "hd/a.png", the candidates are
    // "/res/img/hd/a.png" and then "/res/hd/a.png".
    const auto replaced = lookup.find(name);
    const std::string& wanted = replaced != lookup.end() ? replaced->second : name;
    if (!wanted.empty() && wanted.front() == '/') {
        return wanted;
    }
    for (const std::string& path : searchPaths) {
        const std::string candidate = resolveDirectory(path) + wanted;
        if (isRegularFile(candidate)) {
            return candidate;
        }
    }
    return std::string();
}

bool FileSearch::isFileExist(const std::string& name) const {
    return isRegularFile(fullPathForFilename(name));
}

std::string FileSearch::getStringFromFile(const std::string& name) const {
    return readWhole<std::string>(fullPathForFilename(name));
}

std::vector<unsigned char> FileSearch::getDataFromFile(const std::string& name) const {
    return readWhole<std::vector<unsigned char>>(fullPathForFilename(name));
}

namespace {

// Whether a name or text below the node holds a zero byte. libplist aborts the process when
// asked for such a text (binary lists can carry one in UTF-16); its XML form writes it out
// raw, so the form is longer than its C string.
bool holdsZeroByte(plist_t node) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    // Without any XML the answer is yes, so the caller refuses the list instead of reading texts
    // that could not be checked.
    const bool zero = xml == nullptr || std::strlen(xml) != length;
    plist_to_xml_free(xml);
    return zero;
}

}  // namespace

bool FileSearch::loadFilenameLookupDictionaryFromFile(const std::string& plistName) {
    // The list's own name is resolved like any other, so the dictionary in force until now can
    // redirect it.
    const std::string data = getStringFromFile(plistName);
    // The parser takes a 32-bit length, so a larger file is refused before the cast below could
    // cut its size.
    if (data.empty() || data.size() > UINT32_MAX) {
        return false;
    }
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    // The owner frees the whole tree on every return. The nodes fetched below belong to that tree
    // and must not be freed on their own.
    std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
    if (root == nullptr || plist_get_node_type(root) != PLIST_DICT) {
        return false;
    }
    plist_t names = plist_dict_get_item(root, "filenames");
    if (names == nullptr || plist_get_node_type(names) != PLIST_DICT || holdsZeroByte(names)) {
        return false;
    }
    // Entries are gathered aside and moved into place at the end, so each return of false leaves
    // the old dictionary as it was.
    std::map<std::string, std::string> dictionary;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(names, &iter);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(names, iter, &key, &value);
        // A null key marks the end of the dictionary. Each key handed out is a copy to be freed
        // here, while the value still belongs to the tree.
        if (key == nullptr) {
            break;
        }
        // Entries whose value is not a string are skipped without failing the load.
        if (value != nullptr && plist_get_node_type(value) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(value, &text);
            if (text != nullptr) {
                dictionary[key] = text;
                free(text);
            }
        }
        free(key);
    }
    free(iter);
    lookup = std::move(dictionary);
    return true;
}

void FileSearch::setFilenameLookupDictionary(std::map<std::string, std::string> dictionary) {
    lookup = std::move(dictionary);
}

}  // namespace engine
