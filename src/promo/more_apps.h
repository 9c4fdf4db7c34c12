// MoreApps: the promoted apps of the catalogue as picture buttons; a tap hands the app's link to the
// platform as it stands (web and store links of every store, a link with no scheme too), except a
// link whose scheme runs or reads local content; back returns to the main menu. No screen of the
// app leads here.
#pragma once

#include "engine/scene/event_dispatcher.h"
#include "engine/scene/scene.h"
#include "engine/ui/list_view.h"
#include "engine/ui/widget.h"

namespace raro::app {

class MoreApps : public Scene {
public:
    static constexpr const char* kBackFrame = "back4.png";
    static constexpr const char* kBackground = "inner_bg.jpg"; // in the pack folder
    static constexpr int kBackTag = 999;
    static constexpr int kTitleTag = 10;

    static RefPtr<MoreApps> createScene(); // null when building fails
    bool init() override;
    const char* typeName() const override { return "MoreApps"; }
    ListView* getListView() const { return m_list; }
    // True for a link whose scheme (any letter case, blanks and control bytes not counted) is
    // javascript, file, content, intent or data: a tap never opens those.
    static bool isRefusedLink(const std::string& link);

protected:
    void onEnter() override;
    void onExit() override;

private:
    void onTouch(Node* sender, TouchEventType type);

    bool touchLocked { false };
    ListView* m_list { nullptr }; // owned by the scene graph
};

}
