// The hot update against a server too slow to wait for: the demo's own time limit for a
// download, in real time, ends it (label slow).
#include <gtest/gtest.h>

#include <string>

#include "http/UpdateRun.h"
#include "support/TempDir.h"

namespace {

// The server sends the first half of the file a few bytes at a time and then nothing, so only
// the demo's limit (3 s + 1 s per 64 KiB) ends the download; the version installed before
// stays byte for byte and the game ends normally.
TEST(UpdateTimeout, TooSlowServerLeavesThePreviousVersion) {
    zeltest::TempDir writable;
    zeltest::installEarlierUpdate(writable);
    const auto before = zeltest::snapshot(writable.str());

    const zeltest::HostRun run =
        zeltest::runHost("--update-fault slow" + zeltest::kUpdateRunOptions + writable.str());
    EXPECT_EQ(run.status, 0) << run.output;
    zeltest::expectLine(run, "[update] script version 1; note: an earlier update");
    zeltest::expectLine(run, "download of lib/launcher.lib failed (0: timeout: ");
    zeltest::expectLine(run, "[demo] done after");
    EXPECT_EQ(zeltest::snapshot(writable.str()), before);
}

}  // namespace
