package com.tarnwell.zel.map;

import com.tarnwell.zel.JsonText;
import com.tarnwell.zel.SdkHelper;

/**
 * The map and location service on the desktop: a fixed location and a map view that
 * exists only as state. Results go back as map results (handler type 3).
 */
public final class AMapHelper {
    private static final int TYPE_AMAP_RESULT = 3;
    private static final double LATITUDE = 31.2304;
    private static final double LONGITUDE = 121.4737;

    private static boolean located;
    private static boolean shown;
    private static int mode;
    private static boolean activityMode;

    private AMapHelper() {
    }

    private static void answer(Object... members) {
        try {
            SdkHelper.onExcuteHandlerResult(TYPE_AMAP_RESULT, JsonText.object(members));
        } catch (UnsatisfiedLinkError ignored) {
            // no dispatcher in this library
        }
    }

    public static synchronized void initLocation() {
        located = true;
        answer("method", "initLocation", "code", 0, "latitude", LATITUDE, "longitude", LONGITUDE);
    }

    public static synchronized void showMapView(int viewMode) {
        shown = true;
        mode = viewMode;
    }

    public static synchronized void hideMapView() {
        shown = false;
    }

    public static synchronized void removeMapView() {
        shown = false;
        mode = 0;
    }

    public static synchronized void locationSelf() {
        answer("method", "locationSelf", "code", located ? 0 : 1, "latitude", LATITUDE, "longitude", LONGITUDE);
    }

    public static synchronized void locationUser(int user) {
        answer("method", "locationUser", "code", shown ? 0 : 1, "user", user);
    }

    public static synchronized void getMapScreenShot(int tag) {
        answer("method", "getMapScreenShot", "code", shown ? 0 : 1, "tag", tag, "mode", mode);
    }

    public static synchronized void setActivityMode(boolean on) {
        activityMode = on;
    }

    public static synchronized boolean getActivityMode() {
        return activityMode;
    }

    public static synchronized void setData(int kind, String data) {
        answer("method", "setData", "code", 0, "kind", kind, "length", data == null ? 0 : data.length());
    }

    public static synchronized void moveCamera(double latitude, double longitude, float zoom, float tilt,
            float bearing) {
        answer("method", "moveCamera", "code", shown ? 0 : 1, "latitude", latitude, "longitude", longitude,
                "zoom", zoom);
    }

    public static void showToastInfo(String text) {
        System.out.println("[toast] " + (text == null ? "" : text));
    }

    /** The device's location as JSON. */
    public static String getMyLocationInfo() {
        return JsonText.object("latitude", LATITUDE, "longitude", LONGITUDE, "city", "Shanghai",
                "address", "People's Square", "accuracy", 30);
    }
}
