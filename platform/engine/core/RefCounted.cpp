// Reference counting and the autorelease pool drained each frame.
#include "engine/core/RefCounted.h"

#include <algorithm>
#include <cassert>

namespace engine {

namespace {
RefCounted::DestroyHook destroyHook = nullptr;
}  // namespace

RefCounted::~RefCounted() {
    // Derived destructors have already finished here, so the hook can use the pointer as a key but
    // not reach derived members.
    if (destroyHook != nullptr) {
        destroyHook(this);
    }
}

void RefCounted::setDestroyHook(DestroyHook hook) {
    destroyHook = hook;
}

void RefCounted::retain() {
    assert(referenceCount > 0);
    ++referenceCount;
}

void RefCounted::release() {
    assert(referenceCount > 0);
    if (--referenceCount == 0) {
        delete this;
    }
}

// Adds no reference: a new object stays at 1, and the next clear() deletes it unless someone
// called retain() first.
RefCounted* RefCounted::autorelease() {
    AutoreleasePool::current().add(this);
    return this;
}

AutoreleasePool& AutoreleasePool::current() {
    static AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::add(RefCounted* object) {
    objects.push_back(object);
}

void AutoreleasePool::clear() {
    // A release may destroy objects whose destructors autorelease others; drain those too.
    while (!objects.empty()) {
        // Swapped out first, because a release can call add(), and growing objects while looping
        // over it would invalidate the iteration.
        std::vector<RefCounted*> draining;
        draining.swap(objects);
        for (RefCounted* object : draining) {
            object->release();
        }
    }
}

bool AutoreleasePool::contains(const RefCounted* object) const {
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

}  // namespace engine
