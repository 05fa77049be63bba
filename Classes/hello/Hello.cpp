// The sample object of the engine-style bindings.
#include "hello/Hello.h"

namespace engine {

Hello* Hello::create() {
    auto* hello = new Hello();
    if (!hello->init()) {
        delete hello;
        return nullptr;
    }
    hello->autorelease();
    return hello;
}

}  // namespace engine
