#pragma once

#include <cstddef>
#include <vector>

namespace engine {

/// Base of engine objects shared by reference count; starts at one reference.
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted();

    /// Adds one reference.
    void retain();
    /// Drops one reference; the object deletes itself when none is left.
    void release();
    /// Hands one reference to the current autorelease pool, released when it drains.
    RefCounted* autorelease();
    /// The number of references held now.
    unsigned int getReferenceCount() const { return referenceCount; }

    /// Called with each object as its destruction starts (the script engine forgets it there).
    using DestroyHook = void (*)(RefCounted* object);
    /// Installs the destroy hook; null removes it.
    static void setDestroyHook(DestroyHook hook);

private:
    unsigned int referenceCount = 1;
};

/// Objects whose release is deferred to the end of the frame (main thread only).
class AutoreleasePool {
public:
    /// The one pool the main loop drains after every frame.
    static AutoreleasePool& current();

    /// Takes over one reference of the object.
    void add(RefCounted* object);
    /// Releases every held reference, including those added while draining.
    void clear();
    /// Whether the pool holds the object (for checks and tests).
    bool contains(const RefCounted* object) const;
    /// The number of references held.
    size_t size() const { return objects.size(); }

private:
    std::vector<RefCounted*> objects;
};

/// Engine-style create(): a new object whose first reference is autoreleased.
template <typename T, typename... Args>
T* createAutoreleased(Args&&... args) {
    T* object = new T(static_cast<Args&&>(args)...);
    object->autorelease();
    return object;
}

}  // namespace engine
