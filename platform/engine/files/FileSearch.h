#pragma once

#include <map>
#include <string>
#include <vector>

namespace engine {

/// The file-search service: finds resources along an ordered list of search paths.
class FileSearch {
public:
    /// The process's one file-search service, created on first use.
    static FileSearch& getInstance();

    FileSearch();
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    /// Directory that relative search paths resolve against (the game's resource root).
    void setResourceRoot(const std::string& directory);
    /// Directory that relative search paths resolve against, ending in "/".
    const std::string& getResourceRoot() const { return resourceRoot; }

    /// Replaces the search path list; non-empty entries get a trailing "/".
    void setSearchPaths(const std::vector<std::string>& paths);
    /// The search path list, as set.
    const std::vector<std::string>& getSearchPaths() const { return searchPaths; }
    /// Adds one search path at the end, or at the front.
    void addSearchPath(const std::string& path, bool front = false);

    /// Sets the directory the app may write to.
    void setWritablePath(const std::string& path);
    /// The directory the app may write to (ends in "/" unless empty).
    const std::string& getWritablePath() const { return writablePath; }

    /// Full path of a file: absolute names as they are, else the lookup dictionary's
    /// replacement found along the search paths in order; empty when not found.
    std::string fullPathForFilename(const std::string& name) const;
    /// Whether the file can be found (and is a regular file).
    bool isFileExist(const std::string& name) const;
    /// The whole file as text; empty when missing or unreadable.
    std::string getStringFromFile(const std::string& name) const;
    /// The whole file as bytes; empty when missing or unreadable.
    std::vector<unsigned char> getDataFromFile(const std::string& name) const;

    /// Loads the file-name lookup dictionary (property list with a "filenames" dictionary
    /// of name to replacement); false, dictionary unchanged, when the file is not one.
    bool loadFilenameLookupDictionaryFromFile(const std::string& plistName);
    /// Replaces the file-name lookup dictionary.
    void setFilenameLookupDictionary(std::map<std::string, std::string> dictionary);
    /// The file-name lookup dictionary.
    const std::map<std::string, std::string>& getFilenameLookupDictionary() const { return lookup; }

    /// Sets the directory the scene and animation loader resolves its resources in.
    void setAnimationDirectory(const std::string& directory) { animationDirectory = directory; }
    /// The directory the scene and animation loader resolves its resources in.
    const std::string& getAnimationDirectory() const { return animationDirectory; }

    /// Back to a fresh service rooted at the current directory (tests and host start).
    void reset();

private:
    std::string resourceRoot;
    std::vector<std::string> searchPaths;
    std::string writablePath;
    std::map<std::string, std::string> lookup;
    std::string animationDirectory;

    std::string resolveDirectory(const std::string& path) const;
};

}  // namespace engine
