// AppHost: the app's application object. The platform creates exactly one and calls its hooks:
// context attributes before the surface exists, launch once it exists, background and foreground
// when the operating system pauses and resumes the app. Creating it hands the app's upward calls
// down to its lower folders (src/app/app_wiring.h).
#pragma once

#include "engine/app/application.h"
#include "engine/base/geometry.h"
#include "engine/scene/view.h"
#include "src/core/resolution_class.h"

namespace raro::app {

class AppHost : public Application {
public:
    static constexpr float kDesignWidth = 1152;
    static constexpr float kDesignHeight = 2048;
    static constexpr const char* kViewName = "Raro";

    // What a launch sets for the view's frame size: the design resolution, the resolution class's
    // content scale factor and resource type, and the search paths (pack, fonts, promoted
    // pictures, bundle).
    static ResolutionClass applyResolutionClass(View& view);

    AppHost();
    ~AppHost() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void initContextAttributes() override;
};

}
