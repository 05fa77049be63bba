// The protocol-buffer module against the protobuf library's own generated classes.

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.pb.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

extern "C" {
#include <lauxlib.h>
}

#include "LuaTestState.h"
#include "game.pb.h"
#include "luamods/luamods.h"
#include "status.pb.h"

namespace zeltest {
namespace {

// Checks the Lua protocol-buffer module against the C++ protobuf library by passing bytes between
// them. One side encodes a message, the bytes cross over in a Lua global, and the other side
// decodes them and compares the fields. The PbcInterop tests share a fixture that registers
// game.pb first; the PbcRegister tests do without it because registration is what they examine.
// Strings cross with explicit lengths, since encoded messages can contain zero bytes. A file that
// cannot be opened reads as an empty string here.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class PbcInterop : public testing::Test {
protected:
    void SetUp() override {
        // pb is deliberately a global, not a local: later chunks run in the same state and use it
        // without another require.
        ASSERT_EQ(lua.run("pb = require 'protobuf'; pb.register(read_protobuf_file_c('game.pb'))"),
                  "");
    }

    // Runs `code`, which leaves its result in the global `out`, and returns that string.
    std::string luaBytes(const std::string& code) {
        EXPECT_EQ(lua.run(code), "");
        lua_getfield(lua.get(), LUA_GLOBALSINDEX, "out");
        size_t len = 0;
        const char* s = lua_tolstring(lua.get(), -1, &len);
        // The bytes are copied before the pop, because Lua may free the string once it is off the
        // stack. An out that is nil yields an empty string.
        std::string bytes = s != nullptr ? std::string(s, len) : std::string();
        lua_pop(lua.get(), 1);
        return bytes;
    }

    void setGlobal(const char* name, const std::string& bytes) {
        lua_pushlstring(lua.get(), bytes.data(), bytes.size());
        lua_setfield(lua.get(), LUA_GLOBALSINDEX, name);
    }

    LuaTestState lua;
};

// Bytes encoded from Lua parse with the generated classes, field by field.
TEST_F(PbcInterop, LuaEncodingParsesInCpp) {
    // The large integers are chosen to be exact as Lua numbers, which are doubles: 4000000000 does
    // not fit in a signed 32-bit integer, and 2^53 is the end of the range in which each integer
    // has its own double.
    std::string bytes = luaBytes(R"(out = pb.encode("zel.test.Player", {
        name = "Ayla", level = 12, color = "BLUE", pos = {x = -3, y = 4},
        items = {{name = "sword"}, {name = "potion", count = 5}}, scores = {10, -20},
        online = true, ratio = 0.25, gold = 4000000000, xp = -2^40, uid = 2^53,
        delta = -17, big_delta = -2^45, token = "\1\0\0\0\0\0\0\128",
        stoken = "\254\255\255\255\255\255\255\255", avatar = "\0\255", palette = {"GREEN"},
        tags = {"x", "y"}}))");
    zel::test::Player p;
    ASSERT_TRUE(p.ParseFromString(bytes));
    EXPECT_EQ(p.name(), "Ayla");
    EXPECT_EQ(p.level(), 12);
    EXPECT_EQ(p.color(), zel::test::BLUE);
    EXPECT_EQ(p.pos().x(), -3);
    EXPECT_EQ(p.pos().y(), 4);
    ASSERT_EQ(p.items_size(), 2);
    EXPECT_EQ(p.items(0).name(), "sword");
    // The first item was given no count, so the encoder must leave the field out and not write its
    // default.
    EXPECT_FALSE(p.items(0).has_count());
    EXPECT_EQ(p.items(1).count(), 5);
    ASSERT_EQ(p.scores_size(), 2);
    EXPECT_EQ(p.scores(1), -20);
    EXPECT_TRUE(p.online());
    EXPECT_DOUBLE_EQ(p.ratio(), 0.25);
    EXPECT_EQ(p.gold(), 4000000000u);
    EXPECT_EQ(p.xp(), -(int64_t{1} << 40));
    EXPECT_EQ(p.uid(), uint64_t{1} << 53);
    EXPECT_EQ(p.delta(), -17);
    EXPECT_EQ(p.big_delta(), -(int64_t{1} << 45));
    // The eight-byte string is read low byte first: \1 is the lowest byte and \128 the highest,
    // which gives 0x8000000000000001.
    EXPECT_EQ(p.token(), 0x8000000000000001u);
    // Also low byte first: 254 followed by seven 255s is 0xFFFFFFFFFFFFFFFE, which is -2 as a
    // signed value.
    EXPECT_EQ(p.stoken(), -2);
    // The length is given because the first byte is zero; built from the bare literal, the string
    // would be empty.
    EXPECT_EQ(p.avatar(), std::string("\0\xff", 2));
    ASSERT_EQ(p.palette_size(), 1);
    EXPECT_EQ(p.palette(0), zel::test::GREEN);
    ASSERT_EQ(p.tags_size(), 2);
    EXPECT_EQ(p.tags(1), "y");
    EXPECT_FALSE(p.has_motto());
}

// Bytes the generated classes write decode in Lua to the same values.
TEST_F(PbcInterop, CppEncodingDecodesInLua) {
    zel::test::Player p;
    p.set_name("Bo");
    p.set_color(zel::test::GREEN);
    p.mutable_pos()->set_y(9);
    p.add_items()->set_name("key");
    p.add_scores(3);
    p.add_scores(-4);
    p.set_xp(123456789012);
    // Each byte differs, so a wrong byte order would show: Lua must see the lowest byte, 8, first
    // and 1 last.
    p.set_token(0x0102030405060708u);
    p.set_speed(2.5f);
    setGlobal("bytes", p.SerializeAsString());
    // Besides the values set above, this checks fields that were never set: pos.x reads as 0,
    // count as 1 and level as 7, so decoding fills in defaults.
    EXPECT_EQ(lua.run(R"(
        local T = require "testlib"
        local p = assert(pb.decode("zel.test.Player", bytes))
        T.eq(p.name, "Bo"); T.eq(p.color, "GREEN"); T.eq(p.pos.y, 9); T.eq(p.pos.x, 0)
        T.eq(p.items[1].name, "key"); T.eq(p.items[1].count, 1)
        T.eq(p.scores[1], 3); T.eq(p.scores[2], -4); T.eq(p.xp, 123456789012)
        T.eq(p.token, "\8\7\6\5\4\3\2\1"); T.eq(p.speed, 2.5); T.eq(p.level, 7))"),
              "");
}

// A proto3 message with packed repeated enums travels both ways.
TEST_F(PbcInterop, Proto3PackedEnums) {
    std::string bytes = luaBytes(
        R"(out = pb.encode("zel.test3.Status", {mode = "MODE_RUN", hp = -1,
            history = {"MODE_RUN", "MODE_IDLE", "MODE_RUN"}, note = "ok"}))");
    zel::test3::Status s;
    ASSERT_TRUE(s.ParseFromString(bytes));
    EXPECT_EQ(s.mode(), zel::test3::MODE_RUN);
    EXPECT_EQ(s.hp(), -1);
    ASSERT_EQ(s.history_size(), 3);
    // The middle entry differs from its neighbours, so a list that lost or repeated an element
    // would not match.
    EXPECT_EQ(s.history(1), zel::test3::MODE_IDLE);
    EXPECT_EQ(s.note(), "ok");
}

// Files listed before their dependencies are still added in dependency order.
TEST(PbcRegister, FilesInAnyOrder) {
    google::protobuf::FileDescriptorSet set;
    ASSERT_TRUE(set.ParseFromString(readFile(binaryDir() + "/game.pb")));
    // An unreadable game.pb gives an empty string, which still parses as an empty set; this check
    // is what stops the test then.
    ASSERT_GE(set.file_size(), 3);
    std::reverse(set.mutable_file()->begin(), set.mutable_file()->end());
    LuaTestState lua;
    std::string reversed = set.SerializeAsString();
    lua_pushlstring(lua.get(), reversed.data(), reversed.size());
    lua_setfield(lua.get(), LUA_GLOBALSINDEX, "reversed");
    EXPECT_EQ(lua.run(R"(
        local pb = require "protobuf"
        pb.register(reversed)
        assert(pb.check("zel.test.Player", "pos"), pb.lasterror()))"),
              "");
}

// register_pbc_module does nothing when _G is not a table, and keeps the stack balanced.
TEST(PbcRegister, OnlyWhenGlobalsTableIsATable) {
    // A bare state apart from the script engine, with no libraries opened, so the test controls
    // what _G holds and must close the state itself.
    lua_State* L = luaL_newstate();
    lua_pushnumber(L, 1);
    // Only the field named _G changes. The real globals table stays reachable through
    // LUA_GLOBALSINDEX, which is how the checks below look for what was registered.
    lua_setfield(L, LUA_GLOBALSINDEX, "_G");
    int top = lua_gettop(L);
    register_pbc_module(L);
    EXPECT_EQ(lua_gettop(L), top);
    lua_getfield(L, LUA_GLOBALSINDEX, "read_protobuf_file_c");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    // Puts the real globals table back under _G, so the same call that did nothing before must now
    // register the module.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_setfield(L, LUA_GLOBALSINDEX, "_G");
    register_pbc_module(L);
    EXPECT_EQ(lua_gettop(L), top);
    lua_getfield(L, LUA_GLOBALSINDEX, "protobuf");
    EXPECT_TRUE(lua_istable(L, -1));
    lua_close(L);
}

}  // namespace
}  // namespace zeltest
