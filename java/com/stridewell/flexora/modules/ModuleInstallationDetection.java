package com.stridewell.flexora.modules;

/**
 * The installed-app module's start. On the desktop there is nothing to prepare: the questions are
 * answered by {@link InstalledApps} through the ad module's receiver.
 */
public final class ModuleInstallationDetection {
    private ModuleInstallationDetection() {
    }

    public static void initialize() {
    }
}
