package com.stridewell.flexora.desktop;

import com.stridewell.flexora.modules.InstalledApps;
import com.stridewell.flexora.modules.ModuleAds;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.HashSet;

/** What the desktop host sets up before the core starts: the modules' snapshots and receivers. */
public final class DesktopHost {
    private DesktopHost() {
    }

    /**
     * readiness: the ad module's snapshot (JSON text); installed: the installed packages, one per
     * line; both UTF-8.
     */
    static void start(byte[] readiness, byte[] installed) {
        ModuleAds.setReadiness(new String(readiness, StandardCharsets.UTF_8));
        String lines = new String(installed, StandardCharsets.UTF_8);
        InstalledApps.setInstalled(new HashSet<>(Arrays.asList(lines.isEmpty() ? new String[0] : lines.split("\n", -1))));
        ModuleAds.listen();
    }
}
