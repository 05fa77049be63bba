// The launch configuration parser on arbitrary "config.json" bytes: never crashes, and what
// it answers stays within the shapes its callers rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ConfigParser.h"
#include "engine/core/Log.h"
#include "engine/files/FileSearch.h"
#include "support/Scratch.h"

using zelframe::ConfigParser;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogSink([](const std::string&) {});
    engine::FileSearch& files = engine::FileSearch::getInstance();
    files.setResourceRoot(zeltest::ScratchDir());
    files.setSearchPaths({""});
    files.setWritablePath(zeltest::ScratchDir() + "/none");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zeltest::WriteFile(zeltest::ScratchDir() + "/config.json", data, size);
    ConfigParser* config = ConfigParser::getInstance();
    const engine::Size view = config->getInitViewSize();
    if (view.width < view.height)
        std::abort();  // the view is always landscape-shaped
    for (int i = 0; i < config->getScreenSizeCount(); i++)
        (void)config->getScreenSize(i).title.size();
    (void)config->getEntryFile().size();
    ConfigParser::purge();
    return 0;
}
