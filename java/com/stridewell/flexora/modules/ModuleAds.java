package com.stridewell.flexora.modules;

import com.stridewell.flexora.bridge.NativeBridge;

import org.json.JSONObject;

/**
 * The ad module, as the desktop stands it in: it reports which ad networks are ready, from a
 * snapshot the host gives it, after "initialize", after every show message and on
 * "updateAdsCacheStatus"; it also takes "share" and the installed-app question.
 *
 * The core calls {@link #initialize} on an object it allocates without running a constructor, so
 * this class, like every module the core reaches that way, must not rely on field initialisers or
 * constructors: its state is static and set before the core starts.
 */
public final class ModuleAds {
    public static final String RECEIVER = "ndk-receiver-ads-module";

    private static String readiness;

    /** The readiness snapshot (the status map of "setAdsCacheStatus", as JSON text). */
    public static synchronized void setReadiness(String snapshotJson) {
        readiness = snapshotJson;
    }

    private static synchronized String readiness() {
        return readiness == null ? "{}" : readiness;
    }

    /** Takes the messages sent to this module's receiver. */
    public static void listen() {
        NativeBridge.register(RECEIVER, ModuleAds::onMessage);
    }

    public void initialize() {
        reportReadiness();
    }

    private static void reportReadiness() {
        NativeBridge.sendParamsText("setAdsCacheStatus", readiness());
    }

    private static void onMessage(String method, JSONObject params) {
        switch (method) {
        case "showInterstitialAd":
        case "showVideoAd":
        case "showBannerAd":
        case "updateAdsCacheStatus":
            reportReadiness();
            break;
        case "isGameInstalled":
            InstalledApps.answer(params.optString("packageName"));
            break;
        default:
            // "hideBannerAd" and "share" need no answer on the desktop.
            break;
        }
    }
}
