// Tests of reference counting and the autorelease pool.
#include "engine/core/RefCounted.h"

#include <gtest/gtest.h>

namespace {

struct Counter : engine::RefCounted {
    explicit Counter(int& liveCount, Counter* inner = nullptr) : alive(liveCount), child(inner) {
        ++alive;
    }
    ~Counter() override {
        --alive;
        // Autoreleasing while the pool drains must still be released by that drain.
        if (child != nullptr) {
            child->autorelease();
        }
    }
    int& alive;
    Counter* child;
};

// Autoreleased objects die at the drain unless retained; releases in destructors drain too.
TEST(RefCounted, AutoreleasePoolDrain) {
    int alive = 0;
    auto& pool = engine::AutoreleasePool::current();
    pool.clear();
    Counter* kept = engine::createAutoreleased<Counter>(alive);
    kept->retain();
    auto* child = new Counter(alive);
    engine::createAutoreleased<Counter>(alive, child);
    EXPECT_EQ(alive, 3);
    EXPECT_TRUE(pool.contains(kept));
    pool.clear();
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    EXPECT_EQ(pool.size(), 0u);
    kept->release();
    EXPECT_EQ(alive, 0);
}

}  // namespace
