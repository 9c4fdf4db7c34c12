package com.stridewell.flexora.modules;

import com.stridewell.flexora.bridge.NativeBridge;

import java.util.HashSet;
import java.util.Set;

import org.json.JSONException;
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
        JSONObject status = new JSONObject();
        try {
            status.put("isInstalled", isInstalled(packageName));
            status.put("packageName", packageName);
        } catch (JSONException cannotHappen) {
            // put throws only for a null name or a number that is not finite.
            throw new IllegalStateException(cannotHappen);
        }
        NativeBridge.send("isGameInstalledStatus", status);
    }
}
