#include "ConfigParser.h"

#include <rapidjson/error/en.h>

#include <cstdint>
#include <string>
#include <utility>

#include "engine/core/Log.h"
#include "engine/files/FileSearch.h"

ConfigParser* ConfigParser::instance_ = nullptr;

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
    if (instance_ == nullptr) {
        instance_ = new ConfigParser();
        instance_->readConfig();
    }
    return instance_;
}

void ConfigParser::purge() {
    delete instance_;
    instance_ = nullptr;
}

ConfigParser::ConfigParser() = default;

ConfigParser::~ConfigParser() = default;

_SimulatorScreenSize ConfigParser::getScreenSize(int index) const {
    return screenSizes_.at(static_cast<size_t>(index));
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
    readPath_ = fullPath;

    if (text.empty()) {
        readProblem_ = files.isFileExist(fullPath) ? "is empty" : "not found";
        return;
    }
    // Iterative parsing: no nesting depth in the file can exhaust the stack.
    document_.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document_.HasParseError()) {
        const std::string reason = std::string(rapidjson::GetParseError_En(document_.GetParseError())) +
                                   " (at offset " + std::to_string(document_.GetErrorOffset()) + ")";
        engine::log("read json file %s failed because of %s", fullPath.c_str(), reason.c_str());
        readProblem_ = "does not parse: " + reason;
        return;
    }
    if (!document_.IsObject()) {
        readProblem_ = "is not a JSON object";
        return;
    }
    const auto init = document_.FindMember("init_cfg");
    if (init != document_.MemberEnd() && init->value.IsObject()) {
        applyInitConfig(init->value);
    }
    const auto sizes = document_.FindMember("simulator_screen_size");
    if (sizes != document_.MemberEnd() && sizes->value.IsArray()) {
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
        initViewSize_ = engine::Size{static_cast<float>(width), static_cast<float>(height)};
    }
    readString(init, "name", viewName_);
    readBool(init, "isLandscape", isLandscape_);
    readBool(init, "hasNotchInScreen", hasNotch_);
    readString(init, "entry", entryFile_);
    readPort(init, "consolePort", 6010, consolePort_);
    readPort(init, "uploadPort", 6020, uploadPort_);
    readBool(init, "isWindowTop", isWindowTop_);
    const auto notch = init.FindMember("notchSize");
    if (notch != init.MemberEnd() && notch->value.IsObject() &&
        readSize(notch->value, width, height)) {
        notchSize_ = engine::Size{static_cast<float>(width), static_cast<float>(height)};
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
        screenSizes_.push_back(std::move(entry));
    }
}
