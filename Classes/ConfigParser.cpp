// Reads the launch configuration: view size and name, entry file, orientation.
#include "ConfigParser.h"

#include <rapidjson/error/en.h>

#include <cstdint>
#include <string>
#include <utility>

#include "engine/core/Log.h"
#include "engine/files/FileSearch.h"

namespace zelframe {

ConfigParser* ConfigParser::instance = nullptr;

namespace {

const char* const kConfigFile = "config.json";

// Any JSON integer, taken modulo 2^32; false for other types (left at their default).
bool readUint32(const rapidjson::Value& object, const char* key, uint32_t& out) {
    const auto member = object.FindMember(key);  // the first of duplicate keys
    if (member == object.MemberEnd()) {
        return false;
    }
    const rapidjson::Value& value = member->value;
    if (value.IsUint64()) {
        out = static_cast<uint32_t>(value.GetUint64());
        return true;
    }
    if (value.IsInt64()) {
        out = static_cast<uint32_t>(value.GetInt64());
        return true;
    }
    return false;
}

bool readBool(const rapidjson::Value& object, const char* key, bool& out) {
    const auto member = object.FindMember(key);
    if (member == object.MemberEnd() || !member->value.IsBool()) {
        return false;
    }
    out = member->value.GetBool();
    return true;
}

bool readString(const rapidjson::Value& object, const char* key, std::string& out) {
    const auto member = object.FindMember(key);
    if (member == object.MemberEnd() || !member->value.IsString()) {
        return false;
    }
    out.assign(member->value.GetString(), member->value.GetStringLength());
    return true;
}

// Reads "width" and "height" together; neither is stored unless both are integers.
bool readSize(const rapidjson::Value& object, uint32_t& width, uint32_t& height) {
    uint32_t w = 0;
    uint32_t h = 0;
    if (!readUint32(object, "width", w) || !readUint32(object, "height", h)) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

void readPort(const rapidjson::Value& object, const char* key, int fallback, int& out) {
    uint32_t raw = 0;
    if (!readUint32(object, key, raw)) {
        return;
    }
    const auto port = static_cast<int32_t>(raw);
    out = port <= 0 ? fallback : port;
}

}  // namespace

ConfigParser* ConfigParser::getInstance() {
    if (instance == nullptr) {
        instance = new ConfigParser();
        instance->readConfig();
    }
    return instance;
}

void ConfigParser::purge() {
    delete instance;
    instance = nullptr;
}

ConfigParser::ConfigParser() = default;

ConfigParser::~ConfigParser() = default;

_SimulatorScreenSize ConfigParser::getScreenSize(int index) const {
    return screenSizes.at(static_cast<size_t>(index));
}

void ConfigParser::readConfig() {
    engine::FileSearch& files = engine::FileSearch::getInstance();
    const std::vector<std::string> savedPaths = files.getSearchPaths();
    std::vector<std::string> paths = savedPaths;
    paths.insert(paths.begin(), files.getWritablePath());
    files.setSearchPaths(paths);
    const std::string fullPath = files.fullPathForFilename(kConfigFile);
    const std::string text = files.getStringFromFile(fullPath);
    files.setSearchPaths(savedPaths);
    readPath = fullPath;

    if (text.empty()) {
        readProblem = files.isFileExist(fullPath) ? "is empty" : "not found";
        return;
    }
    // Iterative parsing: no nesting depth in the file can exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError()) {
        const std::string reason =
            std::string(rapidjson::GetParseError_En(document.GetParseError())) + " (at offset " +
            std::to_string(document.GetErrorOffset()) + ")";
        engine::log("read json file %s failed because of %s", fullPath.c_str(), reason.c_str());
        readProblem = "does not parse: " + reason;
        return;
    }
    if (!document.IsObject()) {
        readProblem = "is not a JSON object";
        return;
    }
    const auto init = document.FindMember("init_cfg");
    if (init != document.MemberEnd() && init->value.IsObject()) {
        applyInitConfig(init->value);
    }
    const auto sizes = document.FindMember("simulator_screen_size");
    if (sizes != document.MemberEnd() && sizes->value.IsArray()) {
        applyScreenSizes(sizes->value);
    }
}

void ConfigParser::applyInitConfig(const rapidjson::Value& init) {
    uint32_t width = 0;
    uint32_t height = 0;
    if (readSize(init, width, height)) {
        if (height > width) {
            std::swap(width, height);
        }
        initViewSize = engine::Size{static_cast<float>(width), static_cast<float>(height)};
    }
    readString(init, "name", viewName);
    readBool(init, "isLandscape", isLandscape);
    readBool(init, "hasNotchInScreen", hasNotch);
    readString(init, "entry", entryFile);
    readPort(init, "consolePort", 6010, consolePort);
    readPort(init, "uploadPort", 6020, uploadPort);
    readBool(init, "isWindowTop", windowTop);
    const auto notch = init.FindMember("notchSize");
    if (notch != init.MemberEnd() && notch->value.IsObject() &&
        readSize(notch->value, width, height)) {
        notchSize = engine::Size{static_cast<float>(width), static_cast<float>(height)};
    }
}

void ConfigParser::applyScreenSizes(const rapidjson::Value& list) {
    for (const rapidjson::Value& element : list.GetArray()) {
        if (!element.IsObject()) {
            continue;
        }
        _SimulatorScreenSize entry;
        uint32_t width = 0;
        uint32_t height = 0;
        if (!readString(element, "title", entry.title) || !readSize(element, width, height)) {
            continue;
        }
        entry.width = static_cast<int32_t>(width);
        entry.height = static_cast<int32_t>(height);
        screenSizes.push_back(std::move(entry));
    }
}

}  // namespace zelframe
