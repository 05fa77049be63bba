#pragma once

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "engine/core/MainLoop.h"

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
    engine::Size getInitViewSize() const { return initViewSize_; }
    /// The view name.
    std::string getInitViewName() const { return viewName_; }
    /// The entry script name.
    std::string getEntryFile() const { return entryFile_; }
    /// Whether the game runs in landscape orientation.
    bool isLanscape() const { return isLandscape_; }
    /// Whether the window stays on top.
    bool isWindowTop() const { return isWindowTop_; }
    /// Whether the screen has a notch.
    bool hasNotchInScreen() const { return hasNotch_; }
    /// The notch size, as given.
    engine::Size getNotchSize() const { return notchSize_; }
    /// The console port.
    int getConsolePort() const { return consolePort_; }
    /// The upload port.
    int getUploadPort() const { return uploadPort_; }
    /// Number of named screen sizes.
    int getScreenSizeCount() const { return static_cast<int>(screenSizes_.size()); }
    /// A copy of one named screen size; std::out_of_range outside the list.
    _SimulatorScreenSize getScreenSize(int index) const;
    /// The file read ("config.json" found through the search paths, the writable path first).
    const std::string& getReadPath() const { return readPath_; }
    /// Why the file gave only defaults: "not found", "is empty", "does not parse: <reason>"
    /// or "is not a JSON object"; empty when it was read.
    const std::string& getReadProblem() const { return readProblem_; }
    /// The parsed document's root, valid until purge().
    rapidjson::Document& getConfigJsonRoot() { return document_; }

private:
    ConfigParser();
    ConfigParser(const ConfigParser&) = delete;
    ConfigParser& operator=(const ConfigParser&) = delete;

    void applyInitConfig(const rapidjson::Value& init);
    void applyScreenSizes(const rapidjson::Value& list);

    std::vector<_SimulatorScreenSize> screenSizes_;
    engine::Size initViewSize_{1334.0f, 750.0f};
    std::string viewName_ = "orvandel";
    std::string entryFile_ = "src/main.lua";
    bool isLandscape_ = true;
    bool isWindowTop_ = false;
    bool hasNotch_ = true;
    engine::Size notchSize_{100.0f, 750.0f};
    int consolePort_ = 6010;
    int uploadPort_ = 6020;
    rapidjson::Document document_;
    std::string readPath_;
    std::string readProblem_;

    static ConfigParser* instance_;
};
