package raro.boundary;

import com.stridewell.flexora.bridge.NativeBridge;

/** A module first looked up from a thread the core attached: its "initialize" says it ran. */
public final class LateModule {
    private LateModule() {
    }

    public static void initialize() {
        NativeBridge.sendParamsText("lateModuleRan", "{}");
    }
}
