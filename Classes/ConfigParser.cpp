// Reads the launch configuration: view size and name, entry file, orientation.
#include "ConfigParser.h"

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "engine/core/Log.h"
#include "engine/files/FileSearch.h"

namespace zelframe {

ConfigParser* ConfigParser::instance = nullptr;

namespace {

const char* const kConfigFile = "config.json";
// A value shown in a warning is cut after this many characters.
constexpr size_t kMaxShownValue = 40;

// The JSON text of `value`, cut short when long.
std::string shown(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    std::string text(buffer.GetString(), buffer.GetSize());
    if (text.size() > kMaxShownValue) {
        text.resize(kMaxShownValue);
        text += "...";
    }
    return text;
}

// The path with its links resolved: a folder of links to the user's files (as a host's staged
// copy of a game is) is named by the user's own file. A path that does not resolve stays.
std::string asUserKnowsIt(const std::string& path) {
    if (path.empty()) {
        return path;
    }
    std::error_code failed;
    const std::filesystem::path resolved = std::filesystem::canonical(path, failed);
    return failed ? path : resolved.string();
}

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

std::string sizeText(const engine::Size& size) {
    char text[64];
    std::snprintf(text, sizeof text, "%gx%g", static_cast<double>(size.width),
                  static_cast<double>(size.height));
    return text;
}

// Reads the keys of one object of the file; a key present with the wrong type is a warning
// naming the key, the value found and the default that stays. Keys absent are no warning.
class FieldReader {
public:
    FieldReader(const rapidjson::Value& fields, std::string fieldPrefix,
                std::vector<std::string>& warnings)
        : object(fields), prefix(std::move(fieldPrefix)), problems(warnings) {}

    // Any JSON integer, taken modulo 2^32.
    bool readUint32(const char* key, uint32_t& out, const std::string& fallback) {
        const rapidjson::Value* value = find(key);
        if (value == nullptr) {
            return false;
        }
        if (value->IsUint64()) {
            out = static_cast<uint32_t>(value->GetUint64());
            return true;
        }
        if (value->IsInt64()) {
            out = static_cast<uint32_t>(value->GetInt64());
            return true;
        }
        wrongType(key, *value, "an integer", fallback);
        return false;
    }

    bool readBool(const char* key, bool& out) {
        const rapidjson::Value* value = find(key);
        if (value == nullptr) {
            return false;
        }
        if (!value->IsBool()) {
            wrongType(key, *value, "true or false", out ? "true" : "false");
            return false;
        }
        out = value->GetBool();
        return true;
    }

    bool readString(const char* key, std::string& out) {
        const rapidjson::Value* value = find(key);
        if (value == nullptr) {
            return false;
        }
        if (!value->IsString()) {
            wrongType(key, *value, "a string", inQuotes(out));
            return false;
        }
        out.assign(value->GetString(), value->GetStringLength());
        return true;
    }

    // "width" and "height" together; neither is stored unless both are integers.
    bool readSize(uint32_t& width, uint32_t& height, const engine::Size& fallback) {
        const std::string fallbackText = sizeText(fallback);
        uint32_t w = 0;
        uint32_t h = 0;
        const bool hasWidth = readUint32("width", w, fallbackText);
        const bool hasHeight = readUint32("height", h, fallbackText);
        if (hasWidth != hasHeight && (find("width") == nullptr || find("height") == nullptr)) {
            problems.push_back(name(hasWidth ? "width" : "height") + " is given without " +
                               name(hasWidth ? "height" : "width") + "; the launch uses " +
                               fallbackText + " (the default)");
        }
        if (!hasWidth || !hasHeight) {
            return false;
        }
        width = w;
        height = h;
        return true;
    }

    void readPort(const char* key, int fallback, int& out) {
        uint32_t raw = 0;
        if (!readUint32(key, raw, std::to_string(out))) {
            return;
        }
        const auto port = static_cast<int32_t>(raw);
        out = port <= 0 ? fallback : port;
    }

    // Member `key` when present, of any type.
    const rapidjson::Value* find(const char* key) const {
        const auto member = object.FindMember(key);  // the first of duplicate keys
        return member == object.MemberEnd() ? nullptr : &member->value;
    }

    // "<prefix>.<key>", the field as a warning names it.
    std::string name(const char* key) const { return prefix.empty() ? key : prefix + "." + key; }

    void wrongType(const char* key, const rapidjson::Value& value, const char* expected,
                   const std::string& fallback) {
        problems.push_back(name(key) + " is " + shown(value) + ", not " + expected +
                           "; the launch uses " + fallback + " (the default)");
    }

private:
    const rapidjson::Value& object;
    std::string prefix;
    std::vector<std::string>& problems;
};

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
    readPath = asUserKnowsIt(fullPath);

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
        engine::log("read json file %s failed because of %s", readPath.c_str(), reason.c_str());
        readProblem = "does not parse: " + reason;
        return;
    }
    if (!document.IsObject()) {
        readProblem = "is not a JSON object";
        return;
    }
    FieldReader root(document, "", fieldProblems);
    if (const rapidjson::Value* init = root.find("init_cfg")) {
        if (init->IsObject()) {
            applyInitConfig(*init);
        } else {
            fieldProblems.push_back("init_cfg is " + shown(*init) +
                                    ", not an object; the launch uses the defaults of all its "
                                    "fields");
        }
    }
    if (const rapidjson::Value* sizes = root.find("simulator_screen_size")) {
        if (sizes->IsArray()) {
            applyScreenSizes(*sizes);
        } else {
            fieldProblems.push_back("simulator_screen_size is " + shown(*sizes) +
                                    ", not an array; no screen sizes are read");
        }
    }
}

void ConfigParser::applyInitConfig(const rapidjson::Value& init) {
    FieldReader fields(init, "init_cfg", fieldProblems);
    uint32_t width = 0;
    uint32_t height = 0;
    if (fields.readSize(width, height, initViewSize)) {
        if (height > width) {
            std::swap(width, height);
        }
        initViewSize = engine::Size{static_cast<float>(width), static_cast<float>(height)};
    }
    fields.readString("name", viewName);
    fields.readBool("isLandscape", isLandscape);
    fields.readBool("hasNotchInScreen", hasNotch);
    fields.readString("entry", entryFile);
    fields.readPort("consolePort", 6010, consolePort);
    fields.readPort("uploadPort", 6020, uploadPort);
    fields.readBool("isWindowTop", windowTop);
    if (const rapidjson::Value* notch = fields.find("notchSize")) {
        if (!notch->IsObject()) {
            fields.wrongType("notchSize", *notch, "an object with width and height",
                             sizeText(notchSize));
        } else if (FieldReader(*notch, "init_cfg.notchSize", fieldProblems)
                       .readSize(width, height, notchSize)) {
            notchSize = engine::Size{static_cast<float>(width), static_cast<float>(height)};
        }
    }
}

void ConfigParser::applyScreenSizes(const rapidjson::Value& list) {
    size_t index = 0;
    for (const rapidjson::Value& element : list.GetArray()) {
        const std::string name = "simulator_screen_size[" + std::to_string(index++) + "]";
        _SimulatorScreenSize entry;
        uint32_t width = 0;
        uint32_t height = 0;
        // One line for the whole element: its fields say nothing apart from it.
        std::vector<std::string> elementProblems;
        FieldReader fields(element, name, elementProblems);
        if (!element.IsObject() || !fields.readString("title", entry.title) ||
            !fields.readSize(width, height, engine::Size{}) || !elementProblems.empty()) {
            fieldProblems.push_back(name + " is " + shown(element) +
                                    ", not an object with a string title and integer width and "
                                    "height; it is skipped");
            continue;
        }
        entry.width = static_cast<int32_t>(width);
        entry.height = static_cast<int32_t>(height);
        screenSizes.push_back(std::move(entry));
    }
}

}  // namespace zelframe
