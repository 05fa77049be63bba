// Tests of the launch configuration reader.
#include "ConfigParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/files/FileSearch.h"
#include "support/TempDir.h"

using zelframe::_SimulatorScreenSize;
using zelframe::ConfigParser;

namespace {

using zeltest::TempDir;

// Feeds configuration texts to the launch settings reader and compares the settings, the field
// warnings and the log lines that come out. Each table row pairs a config.json text with an
// Expected, whose initial values are the defaults, so a row states only what differs from a launch
// without a file. The fixture gives the reader a resource root and a writable directory of its own
// and collects log lines. Since the reader keeps its first reading, a test must write its files
// before getInstance, and purge before it can see a change. The tests after the table cover
// warning wording, linked files, directory precedence, rereading and bad indexes.
struct Expected {
    float width = 1334.0f;
    float height = 750.0f;
    std::string name = "orvandel";
    std::string entry = "src/main.lua";
    bool landscape = true;
    bool windowTop = false;
    bool notch = true;
    float notchWidth = 100.0f;
    float notchHeight = 750.0f;
    int consolePort = 6010;
    int uploadPort = 6020;
    std::vector<std::string> screens;  // "title:width:height"
    // True when the text fails to parse, which must give exactly one log line. Fields of the wrong
    // type go to warned instead and log nothing.
    bool logged = false;
    std::vector<std::string> warned;  // the fields the warnings name, in order
};

// One table row. An unset json leaves no file on disk, while an empty string writes a file of zero
// bytes; both must give the defaults silently.
struct Case {
    const char* what;
    std::optional<std::string> json;  // packaged config.json; none = no file
    Expected expected;
};

// Starts from the defaults and lets the row change what it expects to differ. The parameter is a
// plain function pointer, so the lambdas passed here cannot capture anything.
Expected with(void (*change)(Expected&)) {
    Expected e;
    change(e);
    return e;
}

// Builds an object whose one value is arrays nested depth deep. With depth 2 the closed form is
// {"deep":[[]]} and the open form stops at {"deep":[[, which is malformed.
std::string nested(int depth, bool closed) {
    std::string text = "{\"deep\":" + std::string(static_cast<size_t>(depth), '[');
    if (closed) {
        text += std::string(static_cast<size_t>(depth), ']') + "}";
    }
    return text;
}

// The rows are built once, on the first call, and shared by reference, which matters because one
// holds a text of over 8 million characters. In the NUL row the explicit length 33 covers 25
// characters of JSON, the NUL and 7 characters after it; without the length the string would end
// at the NUL and the row would test nothing.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"no file gives every default", std::nullopt, Expected{}},
        {"empty file is no file", std::string(), Expected{}},
        {"height above width is swapped", R"({"init_cfg":{"width":750,"height":1334}})",
         with([](Expected& e) {
             // The larger number becomes the width, so 750x1334 is expected as 1334x750.
             e.width = 1334;
             e.height = 750;
         })},
        {"plain size is kept", R"({"init_cfg":{"width":1920,"height":1080}})",
         with([](Expected& e) {
             e.width = 1920;
             e.height = 1080;
         })},
        {"width without height keeps the default", R"({"init_cfg":{"width":640}})",
         with([](Expected& e) { e.warned = {"init_cfg.width"}; })},
        {"ill-typed height keeps the default", R"({"init_cfg":{"width":640,"height":"480"}})",
         with([](Expected& e) { e.warned = {"init_cfg.height"}; })},
        {"ports 0 and -1 fall back, 8000 is kept",
         R"({"init_cfg":{"consolePort":0,"uploadPort":-1}})", Expected{}},
        {"port 8000 and a port beyond 2^32",
         R"({"init_cfg":{"consolePort":8000,"uploadPort":4294967297}})", with([](Expected& e) {
             e.consolePort = 8000;
             // 4294967297 is 2^32 + 1, so its low 32 bits hold 1. That is neither 0 nor -1, so the
             // port does not fall back to 6020, and no warning is expected.
             e.uploadPort = 1;
         })},
        {"port given as text is ignored", R"({"init_cfg":{"consolePort":"7000"}})",
         with([](Expected& e) { e.warned = {"init_cfg.consolePort"}; })},
        {"landscape as the text false is ignored", R"({"init_cfg":{"isLandscape":"false"}})",
         with([](Expected& e) { e.warned = {"init_cfg.isLandscape"}; })},
        {"every init_cfg key applied",
         R"({"init_cfg":{"name":"demo","entry":"src/boot.lua","isLandscape":false,
             "hasNotchInScreen":false,"isWindowTop":true,"notchSize":{"width":30,"height":200}}})",
         with([](Expected& e) {
             e.name = "demo";
             e.entry = "src/boot.lua";
             e.landscape = false;
             e.notch = false;
             e.windowTop = true;
             // The notch size is taken as given: its height of 200 stays above its width of 30,
             // with no swap as for the view size.
             e.notchWidth = 30;
             e.notchHeight = 200;
         })},
        {"ill-typed keys leave only themselves at the default",
         R"({"init_cfg":{"name":5,"entry":null,"isWindowTop":1,"hasNotchInScreen":"no",
             "uploadPort":7000}})",
         with([](Expected& e) {
             e.uploadPort = 7000;
             // The warnings follow the order in which the reader checks the fields, not the order
             // in the text, where entry and isWindowTop come before hasNotchInScreen.
             e.warned = {"init_cfg.name", "init_cfg.hasNotchInScreen", "init_cfg.entry",
                         "init_cfg.isWindowTop"};
         })},
        {"incomplete notchSize keeps the default", R"({"init_cfg":{"notchSize":{"width":30}}})",
         with([](Expected& e) { e.warned = {"init_cfg.notchSize.width"}; })},
        {"notchSize that is not an object", R"({"init_cfg":{"notchSize":[30,200]}})",
         with([](Expected& e) { e.warned = {"init_cfg.notchSize"}; })},
        {"init_cfg as an array is ignored while screen sizes are read",
         R"({"init_cfg":[{"width":100,"height":50}],
             "simulator_screen_size":[{"title":"phone","width":1334,"height":750}]})",
         with([](Expected& e) {
             // A wrong type for one top-level key does not stop the reader from using the others.
             e.screens = {"phone:1334:750"};
             e.warned = {"init_cfg"};
         })},
        {"incomplete or ill-typed screen sizes are skipped",
         R"({"simulator_screen_size":[{"title":"a","width":1,"height":2},{"title":"b","width":1},
             {"title":3,"width":1,"height":2},5,{"title":"c","width":-1,"height":2},
             {"title":"d","width":1.5,"height":2},{"title":"e","width":4,"height":3}]})",
         with([](Expected& e) {
             // Only types are checked, not ranges, so the width of -1 is kept while 1.5 is
             // refused.
             e.screens = {"a:1:2", "c:-1:2", "e:4:3"};
             // The numbers are positions in the JSON array and count skipped entries too: "c" is
             // at 4 there, though it becomes the second screen size kept.
             e.warned = {"simulator_screen_size[1]", "simulator_screen_size[2]",
                         "simulator_screen_size[3]", "simulator_screen_size[5]"};
         })},
        {"screen sizes that are not an array", R"({"simulator_screen_size":{"title":"a"}})",
         with([](Expected& e) { e.warned = {"simulator_screen_size"}; })},
        {"a key given twice counts once, the first",
         R"({"init_cfg":{"name":"first","name":"second"}})",
         with([](Expected& e) { e.name = "first"; })},
        {"malformed JSON is logged", R"({"init_cfg":{"width":750,)",
         with([](Expected& e) { e.logged = true; })},
        {"white space only is logged", " \n\t ", with([](Expected& e) { e.logged = true; })},
        {"text after the root is logged", "{} {}", with([](Expected& e) { e.logged = true; })},
        {"the text ends at a NUL byte, as a C string would",
         std::string("{\"init_cfg\":{\"name\":\"a\"}}\0garbage", 33),
         with([](Expected& e) { e.name = "a"; })},
        {"a root that is not an object", "[1,2,3]", Expected{}},
        {"a root that is a string", "\"init_cfg\"", Expected{}},
        {"a large file is read whole",
         R"({"pad":")" + std::string(8u << 20, 'x') + R"(","init_cfg":{"name":"big"}})",
         with([](Expected& e) { e.name = "big"; })},
        {"deep nesting parses without exhausting the stack", nested(200000, true), Expected{}},
        {"deep unterminated nesting is logged", nested(200000, false),
         with([](Expected& e) { e.logged = true; })},
    };
    return all;
}

// Gives each test a fresh reader, two separate directories and a log sink that stores lines in the
// fixture. Settings and search paths are process-wide, so both ends of a test reset them.
class ConfigParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigParser::purge();
        auto& files = engine::FileSearch::getInstance();
        files.reset();
        files.setResourceRoot(packaged.str());
        files.setWritablePath(writable.str());
        // Tests compare against this same list after loading, to show that looking for config.json
        // does not alter it.
        files.setSearchPaths({"", "src/"});
        engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override {
        ConfigParser::purge();
        // The sink captures this fixture, so it has to be removed before the fixture is destroyed,
        // or a later log line would write to a dead object.
        engine::setLogSink(nullptr);
        engine::FileSearch::getInstance().reset();
    }

    // Serves as the resource root; writable is the directory whose config.json takes precedence.
    TempDir packaged;
    TempDir writable;
    std::vector<std::string> logLines;
};

// Each configuration text gives exactly the expected settings and log output.
TEST_F(ConfigParserTest, Table) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        // Without this each row would see the settings of the first one, as getInstance reads the
        // file just once per instance.
        ConfigParser::purge();
        logLines.clear();
        // Removes the file of the previous row, so that a row without json really has none. The
        // result is ignored because there may be nothing to remove.
        std::remove((packaged.dir() + "config.json").c_str());
        if (c.json) {
            packaged.write("config.json", *c.json);
        }
        // The file is read and any parse failure logged inside this call, so the log must be
        // cleared and the file written before it.
        const ConfigParser* config = ConfigParser::getInstance();
        const Expected& e = c.expected;
        EXPECT_FLOAT_EQ(config->getInitViewSize().width, e.width);
        EXPECT_FLOAT_EQ(config->getInitViewSize().height, e.height);
        EXPECT_EQ(config->getInitViewName(), e.name);
        EXPECT_EQ(config->getEntryFile(), e.entry);
        EXPECT_EQ(config->isLanscape(), e.landscape);
        EXPECT_EQ(config->isWindowTop(), e.windowTop);
        EXPECT_EQ(config->hasNotchInScreen(), e.notch);
        EXPECT_FLOAT_EQ(config->getNotchSize().width, e.notchWidth);
        EXPECT_FLOAT_EQ(config->getNotchSize().height, e.notchHeight);
        EXPECT_EQ(config->getConsolePort(), e.consolePort);
        EXPECT_EQ(config->getUploadPort(), e.uploadPort);
        std::vector<std::string> screens;
        for (int i = 0; i < config->getScreenSizeCount(); ++i) {
            const _SimulatorScreenSize s = config->getScreenSize(i);
            // Flattening each entry to text, such as "a:1:2", lets the whole list be compared at
            // once, order included.
            screens.push_back(s.title + ":" + std::to_string(s.width) + ":" +
                              std::to_string(s.height));
        }
        EXPECT_EQ(screens, e.screens);
        std::vector<std::string> warned;
        for (const std::string& problem : config->getFieldProblems()) {
            // A warning begins with the field's path followed by a space, so "init_cfg.width is
            // ..." is cut to "init_cfg.width". The full wording has its own test.
            warned.push_back(problem.substr(0, problem.find(' ')));
        }
        EXPECT_EQ(warned, e.warned) << ::testing::PrintToString(config->getFieldProblems());
        if (e.logged) {
            // An ASSERT, because the checks below read logLines[0], which must exist.
            ASSERT_EQ(logLines.size(), 1u);
            const std::string prefix =
                "read json file " + packaged.dir() + "config.json failed because of ";
            EXPECT_EQ(logLines[0].rfind(prefix, 0), 0u) << logLines[0];
            // Some reason must follow the prefix, but its wording is left open.
            EXPECT_GT(logLines[0].size(), prefix.size());
        } else {
            // The streamed message is evaluated only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(logLines.empty()) << logLines.front();
        }
        EXPECT_EQ(engine::FileSearch::getInstance().getSearchPaths(),
                  (std::vector<std::string>{"", "src/"}));
    }
}

// A field that cannot be used is warned about with the value found (cut when long) and the
// default that stays, the same for every type.
TEST_F(ConfigParserTest, WarningsSayTheValueFoundAndTheDefault) {
    // The width and notch height are unusable here while their partners, 360 and 3, are fine. A
    // size is taken as a pair, so both sizes are expected to stay whole at their defaults,
    // 1334x750 and 100x750.
    packaged.write("config.json", R"({"init_cfg":{"width":"640","height":360,"name":["a"],
        "isLandscape":"false","uploadPort":6020.5,"notchSize":{"width":3,"height":null},
        "hasNotchInScreen":")" + std::string(60, 'x') +
                                      R"("}, "simulator_screen_size":[{"title":"a"}]})");
    // A found value is shown as JSON text cut after 40 characters: for the 60 x's that is the
    // opening quote and 39 of them, then "..." with no closing quote.
    const std::vector<std::string> expected = {
        R"(init_cfg.width is "640", not an integer; the launch uses 1334x750 (the default))",
        R"(init_cfg.name is ["a"], not a string; the launch uses "orvandel" (the default))",
        "init_cfg.isLandscape is \"false\", not true or false; the launch uses true (the "
        "default)",
        "init_cfg.hasNotchInScreen is \"" + std::string(39, 'x') +
            "..., not true or false; the launch uses true (the default)",
        "init_cfg.uploadPort is 6020.5, not an integer; the launch uses 6020 (the default)",
        "init_cfg.notchSize.height is null, not an integer; the launch uses 100x750 (the "
        "default)",
        R"(simulator_screen_size[0] is {"title":"a"}, not an object with a string title and )"
        "integer width and height; it is skipped",
    };
    const std::vector<std::string>& problems = ConfigParser::getInstance()->getFieldProblems();
    EXPECT_EQ(problems, expected);
    // Field problems are only kept for the caller to fetch; reading the file does not log them.
    EXPECT_TRUE(logLines.empty());
}

// A config.json reached through a link is named by the file it links to, as a game's staged
// copy (a folder of links) is named by the user's own file.
TEST_F(ConfigParserTest, LinkedFileIsNamedByItsTarget) {
    TempDir user;
    // The text is cut short on purpose: a parse failure is what makes the reader log a path, and
    // the user directory is not itself searched.
    user.write("config.json", "{\"init_cfg\": {");
    std::filesystem::create_symlink(user.dir() + "config.json", packaged.dir() + "config.json");
    const ConfigParser* config = ConfigParser::getInstance();
    EXPECT_EQ(config->getReadPath(), user.dir() + "config.json");
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0].rfind("read json file " + user.dir() + "config.json failed", 0), 0u)
        << logLines[0];
}

// A config.json in the writable directory wins; the search path list is left as it was.
TEST_F(ConfigParserTest, WritableDirectoryWins) {
    packaged.write("config.json", R"({"init_cfg":{"name":"packaged"}})");
    writable.write("config.json", R"({"init_cfg":{"name":"updated"}})");
    // Both files are valid and differ only in the name, so the name tells which one was used.
    EXPECT_EQ(ConfigParser::getInstance()->getInitViewName(), "updated");
    EXPECT_EQ(engine::FileSearch::getInstance().getSearchPaths(),
              (std::vector<std::string>{"", "src/"}));
}

// The file is read once per instance; purge makes the next getInstance read it again.
TEST_F(ConfigParserTest, PurgeReadsAgain) {
    packaged.write("config.json", R"({"init_cfg":{"name":"one"}})");
    ConfigParser* first = ConfigParser::getInstance();
    EXPECT_EQ(first->getInitViewName(), "one");
    packaged.write("config.json", R"({"init_cfg":{"name":"two"}})");
    // The file has changed by now, yet the same instance with its old name is expected.
    EXPECT_EQ(ConfigParser::getInstance(), first);
    EXPECT_EQ(ConfigParser::getInstance()->getInitViewName(), "one");
    // From here on the pointer in first is not used again, since purge ends that instance's turn.
    ConfigParser::purge();
    EXPECT_EQ(ConfigParser::getInstance()->getInitViewName(), "two");
    // The parsed JSON stays available from the instance after the settings have been taken from
    // it.
    EXPECT_TRUE(ConfigParser::getInstance()->getConfigJsonRoot().IsObject());
}

// An index outside the screen size list raises the standard out-of-range error.
TEST_F(ConfigParserTest, ScreenSizeOutOfRange) {
    packaged.write("config.json",
                   R"({"simulator_screen_size":[{"title":"a","width":1,"height":2}]})");
    const ConfigParser* config = ConfigParser::getInstance();
    EXPECT_EQ(config->getScreenSize(0).title, "a");
    // With one entry only index 0 is valid; 1 is the first past the end, and a negative index must
    // throw as well.
    for (int index : {1, -1, 1000}) {
        EXPECT_THROW(config->getScreenSize(index), std::out_of_range) << index;
    }
}

}  // namespace
