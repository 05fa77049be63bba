#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/GameServer.h"

struct lua_State;

namespace zeltest {

/// A fresh script engine with the NetEngine binding registered and the helpers below; on
/// teardown the shared network engine is put back as it was (handlers gone, stopped, network
/// mode) and the script engine reset.
///
/// Globals for scripts: T (assertions, tests/support/testlib.lua), net_packet(type, payload
/// [, extra [, lengthField]]) -> bytes, run_frames(n), wait_frames(fn [, ms]) -> fn() became
/// true (frames run meanwhile), live_converters() -> count, converter_pointer(object) -> light
/// userdata, free_converter(type, pointer) (deletes a converter scripts lost), null_instance(type)
/// -> a userdata of that type holding null, start_server() -> host, port (a reference game server
/// for this test), server_packets() -> array of {type, length, extra, payload}, server_close_all(),
/// fail_lookups() (host names fail to resolve at once until the test ends), reported_errors() ->
/// array of texts, raises_in(name, detail, fn) (the argument error of binding function `name`),
/// raises_invalid_self(name, fn).
class NetBindTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static lua_State* L();
    /// Runs code that must succeed.
    void run(const std::string& code);

    std::vector<std::string> errors;
};

/// The reference server of the running test (made by start_server); null when none.
zelserver::GameServer* currentServer();

/// Where the test scripts live.
std::string scriptDir();

}  // namespace zeltest
