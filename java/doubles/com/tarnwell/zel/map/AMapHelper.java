package com.tarnwell.zel.map;

import org.zel.testing.Recorder;

/** Test double of the map service; answers under "AMapHelper.<method>". */
public final class AMapHelper {
    private AMapHelper() {
    }

    public static void initLocation() { Recorder.record("AMapHelper.initLocation"); }
    public static void hideMapView() { Recorder.record("AMapHelper.hideMapView"); }
    public static void removeMapView() { Recorder.record("AMapHelper.removeMapView"); }
    public static void locationSelf() { Recorder.record("AMapHelper.locationSelf"); }
    public static void showMapView(int a) { Recorder.record("AMapHelper.showMapView", a); }
    public static void getMapScreenShot(int a) { Recorder.record("AMapHelper.getMapScreenShot", a); }
    public static void locationUser(int a) { Recorder.record("AMapHelper.locationUser", a); }
    public static void setActivityMode(boolean a) { Recorder.record("AMapHelper.setActivityMode", a); }
    public static void setData(int a, String b) { Recorder.record("AMapHelper.setData", a, b); }
    public static void showToastInfo(String a) { Recorder.record("AMapHelper.showToastInfo", a); }

    public static void moveCamera(double a, double b, float c, float d, float e) {
        Recorder.record("AMapHelper.moveCamera", a, b, c, d, e);
    }

    /** Default false. */
    public static boolean getActivityMode() {
        Recorder.record("AMapHelper.getActivityMode");
        return Recorder.answer("AMapHelper.getActivityMode", Boolean.FALSE);
    }

    /** Default "{}"; may be set to null. */
    public static String getMyLocationInfo() {
        Recorder.record("AMapHelper.getMyLocationInfo");
        return Recorder.answer("AMapHelper.getMyLocationInfo", "{}");
    }
}
