// Tests of the string cipher and the clocks of Tools.
#include "net/Tools.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/script/ScriptEngine.h"
#include "net/NetEncrypt.h"

#include <lua.hpp>

namespace {

using zelframe::NetEncrypt;
using zelframe::Tools;

std::string decipherAll(const std::string& bytes) {
    std::string out = bytes;
    auto* p = reinterpret_cast<uint8_t*>(&out[0]);
    NetEncrypt::decrypt(p, p, static_cast<int>(out.size()));
    return out;
}

std::string padded(const std::string& text) {
    const size_t pad = 16 - text.size() % 16;
    return text + std::string(pad, static_cast<char>(pad));
}

// Padding always adds 1..16 bytes, the packet cipher covers all of them, and equal texts give
// equal results.
TEST(ToolsText, EncryptPadsAndEnciphers) {
    struct Case {
        size_t length;
        size_t expected;
    };
    for (const Case& c :
         {Case{0, 16}, Case{1, 16}, Case{15, 16}, Case{16, 32}, Case{17, 32}, Case{1000, 1008}}) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        const std::string text(c.length, 'x');
        const std::string enc = Tools::encryptText(text);
        ASSERT_EQ(enc.size(), c.expected);
        EXPECT_EQ(decipherAll(enc), padded(text));
        EXPECT_EQ(Tools::encryptText(text), enc);
    }
}

// The script forms empty the main state's frame and leave exactly one string: the cipher's bytes.
TEST(ToolsText, ScriptFormsLeaveOneStringOnTheMainState) {
    lua_State* L = engine::ScriptEngine::getInstance().getLuaState();
    lua_pushinteger(L, 1);
    lua_pushstring(L, "left over");
    const std::string text = "fifteen bytes!!";
    ASSERT_EQ(Tools::encrypt(text), 1);
    ASSERT_EQ(lua_gettop(L), 1);
    size_t length = 0;
    const char* bytes = lua_tolstring(L, 1, &length);
    const std::string encrypted(bytes, length);
    EXPECT_EQ(encrypted, Tools::encryptText(text));

    ASSERT_EQ(Tools::decrypt(encrypted.c_str()), 1);
    ASSERT_EQ(lua_gettop(L), 1);
    bytes = lua_tolstring(L, 1, &length);
    EXPECT_EQ(std::string(bytes, length), Tools::decryptText(encrypted.c_str()));
    lua_settop(L, 0);
}

// Decryption stops at the first zero byte of the data and keeps the padding.
TEST(ToolsText, DecryptUpToFirstZeroByte) {
    // A text byte equal to its key-stream byte enciphers to zero.
    uint8_t stream[16] = {};
    NetEncrypt::encrypt(stream, stream, 16);
    std::string cut = "abcdefghijklmno";
    for (size_t j = 3; j < cut.size(); ++j) {
        if (stream[j] != 0) {
            cut[j] = static_cast<char>(stream[j]);
            break;
        }
    }
    const std::vector<std::string> texts = {cut, "player-1", "player-2", "player-3",
                                            std::string(40, 'q')};
    int withZero = 0, withoutZero = 0;
    for (const std::string& text : texts) {
        const std::string enc = Tools::encryptText(text);
        const size_t zero = enc.find('\0');
        const std::string got = Tools::decryptText(enc.c_str());
        if (zero == std::string::npos) {
            ++withoutZero;
            EXPECT_EQ(got, padded(text));
        } else {
            ++withZero;
            EXPECT_EQ(got, padded(text).substr(0, zero));
        }
    }
    EXPECT_GT(withZero, 0);
    EXPECT_GT(withoutZero, 0);
    EXPECT_EQ(Tools::decryptText(nullptr), "");
    EXPECT_EQ(Tools::decryptText(""), "");
}

class ToolsClock : public ::testing::Test {
protected:
    void TearDown() override { Tools::resetClockForTesting(); }
};

int64_t wallMs() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

int32_t msDifference(int later, int earlier) {
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

// Seconds follow the wall clock; milliseconds are its low 32 bits.
TEST_F(ToolsClock, ReadsTheWallClock) {
    const int64_t before = wallMs();
    const int ms = Tools::getCurrTimeMs();
    const int sec = Tools::getCurrTimeSec();
    const int64_t after = wallMs();
    EXPECT_GE(sec, before / 1000);
    EXPECT_LE(sec, after / 1000);
    EXPECT_GE(msDifference(ms, static_cast<int>(static_cast<uint32_t>(before))), 0);
    EXPECT_LE(msDifference(ms, static_cast<int>(static_cast<uint32_t>(before))), after - before);
}

// The seam moves both readings forward without waiting, and reset brings back the wall clock.
TEST_F(ToolsClock, TestOffsetMovesTimeForward) {
    const int64_t before = wallMs();
    const int sec = Tools::getCurrTimeSec();
    Tools::advanceClockForTesting(3600 * 1000);
    EXPECT_GE(Tools::getCurrTimeSec() - sec, 3600);
    // Plus however long this took, on a slow machine too.
    EXPECT_LE(Tools::getCurrTimeSec() - sec, 3601 + (wallMs() - before) / 1000);
    Tools::resetClockForTesting();
    EXPECT_LE(Tools::getCurrTimeSec() - sec, 1);
}

// Readings 1 s apart differ by about 1000 in 32-bit arithmetic where the unsigned count wraps
// and where the signed value turns negative.
TEST_F(ToolsClock, MillisecondDifferenceSurvivesWrap) {
    struct Case {
        uint32_t start;
        bool turnsNegative;
    };
    for (const Case& c : {Case{0x7FFFFE00u, true}, Case{0xFFFFFE00u, false}}) {
        Tools::resetClockForTesting();
        const auto now = static_cast<uint32_t>(Tools::getCurrTimeMs());
        Tools::advanceClockForTesting(static_cast<int64_t>(c.start - now));
        const int64_t before = wallMs();
        const int first = Tools::getCurrTimeMs();
        Tools::advanceClockForTesting(1000);
        const int second = Tools::getCurrTimeMs();
        const int64_t took = wallMs() - before;
        EXPECT_EQ(first > 0 && second < 0, c.turnsNegative);
        EXPECT_EQ(static_cast<uint32_t>(second) < static_cast<uint32_t>(first), !c.turnsNegative);
        EXPECT_GE(msDifference(second, first), 1000);
        EXPECT_LE(msDifference(second, first), 1000 + took);
    }
}

void onSignal(int) {}

// Sleep waits about as long as asked, returns at once for non-positive times, and a signal ends
// the wait early.
TEST(ToolsSleep, WaitsAndEndsEarlyOnSignal) {
    using Clock = std::chrono::steady_clock;
    auto elapsedMs = [](Clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    auto start = Clock::now();
    Tools::Sleep(30);
    EXPECT_GE(elapsedMs(start), 29);
    start = Clock::now();
    Tools::Sleep(0);
    Tools::Sleep(-1000);
    EXPECT_LT(elapsedMs(start), 5000);  // a negative time taken as a huge one would hang here

    struct sigaction action {};
    action.sa_handler = onSignal;  // no SA_RESTART: the wait must not resume
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    // Keep signalling until the sleeper is back, in case the first signal lands before the wait.
    const pthread_t sleeper = pthread_self();
    std::atomic<bool> awake{false};
    std::thread waker([&] {
        while (!awake.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            if (!awake.load()) {
                pthread_kill(sleeper, SIGUSR1);
            }
        }
    });
    start = Clock::now();
    Tools::Sleep(60000);
    const auto slept = elapsedMs(start);
    awake.store(true);
    waker.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_LT(slept, 30000);  // the first signals end it; only a wait that ignores them is long
}

std::string hexOf(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct Conversion {
    bool ok;
    std::string out;  // up to the first zero byte
};

Conversion convert(const char* from, const char* to, std::string in, size_t room) {
    std::vector<char> out(room + 1, '\x7f');  // the extra byte is a guard
    const bool ok = Tools::convert(from, to, &in[0], in.size(), out.data(), room);
    EXPECT_EQ(out[room], '\x7f') << "wrote past outLen";
    return {ok, std::string(out.data(), strnlen(out.data(), room))};
}

// Known GBK bytes both ways; invalid and unwritable characters are dropped and still succeed;
// lack of room or a cut character fails but keeps the output so far.
TEST(ToolsConvert, ConvertsAndDrops) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        std::string in;
        size_t room;
        bool ok;
        std::string hex;
    };
    const Case cases[] = {
        {"zhongwen", "utf-8", "gbk", "中文", 16, true, "d6d0cec4"},
        {"hanzi with ascii", "utf-8", "gbk", "a汉字b", 16, true, "61babad7d662"},
        {"gbk-only character", "utf-8", "gbk", "镕", 16, true, "e946"},
        {"back to utf-8", "gbk", "utf-8", "\xd6\xd0\xce\xc4", 16, true, hexOf("中文")},
        {"stray invalid byte", "utf-8", "gbk", "中\xff文", 16, true, "d6d0cec4"},
        {"invalid gbk byte", "gbk", "utf-8", "\xd6\xd0\xff\xce\xc4", 16, true, hexOf("中文")},
        {"unrepresentable", "utf-8", "gbk",
         "a\xf0\x9f\x98\x80"
         "b",
         16, true, "6162"},
        {"empty", "utf-8", "gbk", "", 4, true, ""},
        {"out of room", "utf-8", "gbk", "中文", 3, false, "d6d0"},
        {"cut character", "utf-8", "gbk", "中\xe6\x96", 16, false, "d6d0"},
        {"unknown charset leaves out untouched", "utf-8", "no-such-charset", "abc", 4, false,
         "7f7f7f7f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion r = convert(c.from, c.to, c.in, c.room);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(hexOf(r.out), c.hex);
    }
}

// glibc stops at each internal chunk that dropped something; a long text with many drops must
// still convert to the end.
TEST(ToolsConvert, LongTextWithManyDropsConvertsFully) {
    std::string in, expected;
    for (int i = 0; i < 5000; ++i) {
        in +=
            "中\xff"
            "a\xf0\x9f\x98\x80";
        expected +=
            "\xd6\xd0"
            "a";
    }
    const Conversion r = convert("utf-8", "gbk", in, in.size());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, expected);
}

// The output is zero-filled past the converted text, and an unknown charset leaves it untouched.
TEST(ToolsConvert, ZeroFillsOutputOnlyOnceOpened) {
    char in[] = "ab";
    char out[8];
    std::memset(out, 'Z', sizeof out);
    ASSERT_TRUE(Tools::convert("utf-8", "gbk", in, 2, out, sizeof out));
    EXPECT_EQ(std::string(out, sizeof out), std::string("ab\0\0\0\0\0\0", 8));
    std::memset(out, 'Z', sizeof out);
    EXPECT_FALSE(Tools::convert("no-such-charset", "gbk", in, 2, out, sizeof out));
    EXPECT_EQ(std::string(out, sizeof out), std::string(8, 'Z'));
    EXPECT_FALSE(Tools::convert(nullptr, "gbk", in, 2, out, sizeof out));
}

}  // namespace
