#pragma once

#include <string>

#include "engine/core/RefCounted.h"

struct lua_State;

namespace zelframe {

/// The map and location service, on the Java side (com.tarnwell.zel.map.AMapHelper). Every
/// operation is one synchronous Java call; the service reports later results as
/// TYPE_AMAP_RESULT texts through the dispatcher.
class AMapManager : public engine::RefCounted {
public:
    /// The Java class every call goes to.
    static constexpr const char* kJavaClass = "com/tarnwell/zel/map/AMapHelper";

    /// The process's one instance, created on first use (safe from any thread).
    static AMapManager* getInstance();
    /// Nothing to set up: never false.
    bool Init() { return true; }
    /// Does nothing.
    void UnInit() {}

    /// `initLocation`().
    void initLocation();
    /// `showMapView`(mode).
    void show(int mode);
    /// `hideMapView`().
    void hide();
    /// `removeMapView`().
    void remove();
    /// `getMyLocationInfo`(): pushes its text, or nil for null; pushes nothing when the
    /// method is missing. Returns the number of values pushed.
    int getMyLocationInfo(lua_State* L);
    /// `moveCamera`(a, b, c, d, e).
    void moveCamera(double a, double b, float c, float d, float e);
    /// `setData`(kind, data).
    void setData(int kind, const std::string& data);
    /// `getMapScreenShot`(tag).
    void getMapScreenShot(int tag);
    /// `getActivityMode`(): pushes its boolean; nothing when the method is missing.
    /// Returns the number of values pushed.
    int getActivityMode(lua_State* L);
    /// `setActivityMode`(on).
    void setActivityMode(bool on);
    /// `locationUser`(user).
    void locationUser(int user);
    /// `locationSelf`().
    void locationSelf();
    /// `showToastInfo`(text).
    void showToastInfo(const std::string& text);

    /// Call ids 1301 to 1313 (id at stack index 2, arguments from 3 on); the number of
    /// values pushed.
    int callfunc(lua_State* L);

private:
    AMapManager() = default;
};

}  // namespace zelframe
