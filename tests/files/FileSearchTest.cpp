// Tests of the file search order and its lookup dictionary.
#include "engine/files/FileSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

using engine::FileSearch;
using zeltest::TempDir;

class FileSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        files.setResourceRoot(root.str());
        root.write("res/a.txt", "res");
        root.write("base/a.txt", "base");
        root.write("base/b.txt", "only base");
        writable.write("upd/a.txt", "update");
    }

    TempDir root;
    TempDir writable;
    FileSearch files;
};

// Search paths are tried in order; relative ones resolve against the resource root.
TEST_F(FileSearchTest, SearchPathOrder) {
    files.setSearchPaths({"res", "base/"});
    EXPECT_EQ(files.getSearchPaths(), (std::vector<std::string>{"res/", "base/"}));
    EXPECT_EQ(files.getStringFromFile("a.txt"), "res");
    EXPECT_EQ(files.getStringFromFile("b.txt"), "only base");
    EXPECT_EQ(files.fullPathForFilename("b.txt"), root.dir() + "base/b.txt");
    EXPECT_EQ(files.fullPathForFilename("missing.txt"), "");
    EXPECT_FALSE(files.isFileExist("missing.txt"));
    EXPECT_FALSE(files.isFileExist("res"));  // a directory is not a file
}

// An update directory in the writable path put first wins over the packaged files.
TEST_F(FileSearchTest, WritableFirst) {
    files.setWritablePath(writable.str());
    files.setSearchPaths({files.getWritablePath() + "upd/", "res/"});
    EXPECT_EQ(files.getStringFromFile("a.txt"), "update");
    const auto bytes = files.getDataFromFile("a.txt");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "update");
}

// Absolute names are used as they are; the lookup dictionary renames before searching.
TEST_F(FileSearchTest, AbsoluteNamesAndLookupDictionary) {
    files.setSearchPaths({"base/"});
    const std::string absolute = root.dir() + "res/a.txt";
    EXPECT_EQ(files.fullPathForFilename(absolute), absolute);
    EXPECT_EQ(files.getStringFromFile(absolute), "res");

    root.write("base/names.plist",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<plist version=\"1.0\"><dict><key>filenames</key><dict>"
               "<key>alias.txt</key><string>b.txt</string>"
               "</dict></dict></plist>\n");
    ASSERT_TRUE(files.loadFilenameLookupDictionaryFromFile("names.plist"));
    EXPECT_EQ(files.getStringFromFile("alias.txt"), "only base");
}

// A file that is not a property list with a "filenames" dictionary changes nothing.
TEST_F(FileSearchTest, BadLookupDictionaryIsRefused) {
    files.setSearchPaths({"base/"});
    files.setFilenameLookupDictionary({{"x", "b.txt"}});
    // A binary list whose UTF-16 name holds a zero (libplist aborts when asked for it).
    const char zeroInNames[] =
        "bplist00\xd1\x01\x02Yfilenames\xd1\x03\x04\x63\x59\x0d\x00\x00\x00\x62Qc\x08\x0b\x15\x18"
        "\x1f"
        "\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x21";
    const std::string contents[] = {"not a plist", "<plist><array/></plist>", "",
                                    std::string(zeroInNames, sizeof zeroInNames - 1)};
    for (const std::string& content : contents) {
        root.write("base/bad.plist", content);
        EXPECT_FALSE(files.loadFilenameLookupDictionaryFromFile("bad.plist")) << content;
        EXPECT_EQ(files.getFilenameLookupDictionary().size(), 1u);
    }
    EXPECT_FALSE(files.loadFilenameLookupDictionaryFromFile("missing.plist"));
}

}  // namespace
