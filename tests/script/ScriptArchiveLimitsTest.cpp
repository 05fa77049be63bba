// The launch's script archive loader keeps the zip limits: a bomb among the scripts is
// refused, package.preload stays as it was, and the memory it asks for is never taken.
#include <gtest/gtest.h>

#include "engine/script/ScriptEngine.h"
#include "script/ScriptTestSupport.h"
#include "zip/ZipFixtures.h"

namespace {

using ScriptArchiveLimits = zeltest::ScriptFolderTest;

}  // namespace

// 1 GiB of "script" in a 1 MB archive, with an honest and with a lying size header.
TEST_F(ScriptArchiveLimits, BombIsRefusedWithMemoryBounded) {
    for (uint64_t declared : {uint64_t{1} << 30, uint64_t{1024}}) {
        SCOPED_TRACE(declared);
        dir.write("lib/launcher.lib", zeltest::zeroBomb(uint64_t{1} << 30, declared, "main.lua"));
        zeltest::resetPeak();
        const long before = zeltest::residentKiB();
        EXPECT_FALSE(engine().loadChunksFromZIP("lib/launcher.lib"));
        EXPECT_LT(zeltest::peakKiB() - before, 16 * 1024) << "KiB above the resident size";
        EXPECT_EQ(eval("package.preload['main']"), "nil");
    }
}
