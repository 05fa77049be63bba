#pragma once

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "engine/core/MainLoop.h"

namespace zelframe {

/// One named screen size from the launch configuration.
struct _SimulatorScreenSize {
    std::string title;
    int width = 0;
    int height = 0;
};

/// Reads the launch configuration "config.json" once and answers questions about it.
class ConfigParser {
public:
    /// The singleton; the first call creates it with the defaults and reads the file.
    static ConfigParser* getInstance();
    /// Destroys the singleton; the next getInstance() reads the file again.
    static void purge();

    virtual ~ConfigParser();

    /// Reads and applies "config.json"; called only by getInstance().
    void readConfig();

    /// The initial view size (width never smaller than height).
    engine::Size getInitViewSize() const { return initViewSize; }
    /// The view name.
    std::string getInitViewName() const { return viewName; }
    /// The entry script name.
    std::string getEntryFile() const { return entryFile; }
    /// Whether the game runs in landscape orientation.
    bool isLanscape() const { return isLandscape; }
    /// Whether the window stays on top.
    bool isWindowTop() const { return windowTop; }
    /// Whether the screen has a notch.
    bool hasNotchInScreen() const { return hasNotch; }
    /// The notch size, as given.
    engine::Size getNotchSize() const { return notchSize; }
    /// The console port.
    int getConsolePort() const { return consolePort; }
    /// The upload port.
    int getUploadPort() const { return uploadPort; }
    /// Number of named screen sizes.
    int getScreenSizeCount() const { return static_cast<int>(screenSizes.size()); }
    /// A copy of one named screen size; std::out_of_range outside the list.
    _SimulatorScreenSize getScreenSize(int index) const;
    /// The file read ("config.json" found through the search paths, the writable path first),
    /// with links resolved, so a folder of links names the file it links to.
    const std::string& getReadPath() const { return readPath; }
    /// Why the file gave only defaults: "not found", "is empty", "does not parse: <reason>"
    /// or "is not a JSON object"; empty when it was read.
    const std::string& getReadProblem() const { return readProblem; }
    /// One line per field that was there but could not be used, naming the field, the value
    /// found and the default that stays: `init_cfg.width is "640", not an integer; the launch
    /// uses 1334x750 (the default)`. Empty when every field present was used.
    const std::vector<std::string>& getFieldProblems() const { return fieldProblems; }
    /// The parsed document's root, valid until purge().
    rapidjson::Document& getConfigJsonRoot() { return document; }

private:
    ConfigParser();
    ConfigParser(const ConfigParser&) = delete;
    ConfigParser& operator=(const ConfigParser&) = delete;

    void applyInitConfig(const rapidjson::Value& init);
    void applyScreenSizes(const rapidjson::Value& list);

    std::vector<_SimulatorScreenSize> screenSizes;
    engine::Size initViewSize{1334.0f, 750.0f};
    std::string viewName = "orvandel";
    std::string entryFile = "src/main.lua";
    bool isLandscape = true;
    bool windowTop = false;
    bool hasNotch = true;
    engine::Size notchSize{100.0f, 750.0f};
    int consolePort = 6010;
    int uploadPort = 6020;
    rapidjson::Document document;
    std::string readPath;
    std::string readProblem;
    std::vector<std::string> fieldProblems;

    static ConfigParser* instance;
};

}  // namespace zelframe
