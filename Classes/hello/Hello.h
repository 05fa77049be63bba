#pragma once

#include "engine/core/RefCounted.h"

namespace engine {

/// The sample class of the engine-style bindings: a reference-counted object with no state.
class Hello : public RefCounted {
public:
    /// A new initialised object, autoreleased; null when init() fails.
    static Hello* create();

    /// Always succeeds.
    bool init() { return true; }
    /// Does nothing.
    void sayHello() {}
};

}  // namespace engine
