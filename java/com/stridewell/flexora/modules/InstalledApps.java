package com.stridewell.flexora.modules;

import com.stridewell.flexora.bridge.NativeBridge;

import java.util.HashSet;
import java.util.Set;

import org.json.JSONObject;

/** The installed-app query: the desktop reports installed the packages the host names. */
public final class InstalledApps {
    private static Set<String> installed;

    private InstalledApps() {
    }

    public static synchronized void setInstalled(Set<String> packages) {
        installed = new HashSet<>(packages);
    }

    static synchronized boolean isInstalled(String packageName) {
        return installed != null && installed.contains(packageName);
    }

    /** Answers "isGameInstalledStatus" with the package that was asked about. */
    static void answer(String packageName) {
        // Written directly: a catalogue asks about every app it keeps, thousands in one frame.
        NativeBridge.sendParamsText("isGameInstalledStatus",
                "{\"isInstalled\":" + isInstalled(packageName) + ",\"packageName\":" + JSONObject.quote(packageName) + "}");
    }
}
