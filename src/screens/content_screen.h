// What the three code-built content screens share: the full-screen background picture, the back
// button (frames "Back.png", tag 999) and the title at the top, the back-key listener, the busy flag
// that lets one tap start one scene change, and the removal of all children on leaving.
#pragma once

#include "engine/scene/layer.h"
#include "engine/scene/scene.h"
#include "src/core/scene_factory.h"
#include "engine/ui/widget.h"

#include <string>

namespace raro::app {

class ContentScreen : public Layer {
public:
    static constexpr int kBackTag = 999;
    static constexpr const char* kBackFrame = "Back.png";
    static constexpr const char* kListBackground = "Mainmenu_BG.png"; // the category screen's and the list's

    void onKeyReleased(KeyCode code, Event& event) override;

protected:
    // The background file (in the pack folder) scaled to cover the visible area exactly.
    void addBackground(const std::string& file);
    void addBackButton(int localZOrder);
    void addTitle(const std::string& text);
    // Touch-ended taps while no scene change has started; onTap returns whether it started one.
    Widget::TouchCallback tapHandler();
    virtual bool onTap(Node* sender) = 0;
    virtual void goBack() = 0;
    // The ad placement shown when the screen enters the stage.
    virtual const char* placementName() const = 0;
    void onEnter() override;
    void onExit() override;

    bool m_isNavigating { false };
};

}
