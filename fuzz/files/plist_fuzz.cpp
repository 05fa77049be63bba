// The file-name lookup dictionary loader on arbitrary property-list bytes (XML or binary):
// never crashes, a refused file leaves the dictionary as it was, and lookups through what
// was loaded stay answerable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "engine/core/Log.h"
#include "engine/files/FileSearch.h"
#include "support/Scratch.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogSink([](const std::string&) {});
    engine::FileSearch& files = engine::FileSearch::getInstance();
    files.setResourceRoot(zeltest::ScratchDir());
    files.setSearchPaths({""});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::FileSearch& files = engine::FileSearch::getInstance();
    const std::map<std::string, std::string> before = {{"marker.png", "kept.png"}};
    files.setFilenameLookupDictionary(before);
    zeltest::WriteFile(zeltest::ScratchDir() + "/lookup.plist", data, size);
    if (!files.loadFilenameLookupDictionaryFromFile("lookup.plist")) {
        if (files.getFilenameLookupDictionary() != before)
            std::abort();
        return 0;
    }
    int n = 0;
    for (const auto& entry : files.getFilenameLookupDictionary()) {
        if (++n > 16)
            break;
        (void)files.fullPathForFilename(entry.first);
    }
    return 0;
}
