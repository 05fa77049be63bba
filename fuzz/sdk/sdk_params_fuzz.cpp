// The parameter texts scripts pass to SdkManager:invoke: any bytes, parsed for the string
// list and for the partner-platform flag.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sdk/SdkBase.h"

using zelframe::SdkBase;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const SdkBase* base = SdkBase::getInstance();
    size_t total = 0;
    for (const std::string& param : base->SeparateParams(text)) {
        // A parameter is never longer than the text it came from, and holds no NUL.
        if (param.find('\0') != std::string::npos) {
            std::abort();
        }
        total += param.size();
    }
    if (total > size) {
        std::abort();
    }
    base->ParseFlag(text);
    return 0;
}
