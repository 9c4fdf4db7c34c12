// MainMenu: the hub after onboarding. Four category buttons on the "MainScene.csb" layout, the
// settings corner of "Settings.csb" with its panel (change profile, store pages, share), the
// popup layer, and the back key that ends the app on its second release. The menu is itself the
// scene. Every creation retries a failed server configuration; the first in a run also starts the
// store-version check.
#pragma once

#include "engine/scene/scene.h"
#include "engine/ui/action_timeline.h"
#include "engine/ui/button.h"

#include <array>

namespace raro::app {

class MainMenu : public Scene {
public:
    static constexpr int kSettingsCornerTag = 555;
    // What the menu looks up in its two layout files.
    static constexpr const char* kMainLayout = "MainScene.csb";
    static constexpr const char* kBackgroundName = "Mainmenu_BG_1"; // below "container_Node"
    static constexpr const char* kListName = "ListView_1";          // below "container_Node"
    struct NamedButton {
        const char* name;
        int tag;
    };
    struct CategoryButton {
        NamedButton button; // below "ListView_1"
        const char* category;
    };
    static constexpr CategoryButton kCategories[] = {
        { { "btn_Beauty", 1 }, "Beauty" }, { { "btn_Fitness", 2 }, "Fitness" }, { { "btn_Health", 3 }, "Health" },
        { { "btn_Meditation", 4 }, "Meditation" },
    };
    static constexpr const char* kSettingsLayout = "Settings.csb";
    static constexpr const char* kPanelName = "Panel_1";
    // The settings panel's buttons: the maker's store page, the app's store page, the profile
    // questions again, and sharing.
    static constexpr int kMoreTag = 5;
    static constexpr int kLikeTag = 6;
    static constexpr int kChangeTag = 7;
    static constexpr int kShareTag = 8;
    static constexpr NamedButton kPanelButtons[] = {
        { "btn_Change", kChangeTag }, { "btn_Like", kLikeTag }, { "btn_More", kMoreTag }, { "btn_Share", kShareTag },
    };
    static constexpr const char* kPanelAppear = "Appear";
    static constexpr const char* kPanelDisappear = "Disappear";

    static RefPtr<MainMenu> createScene(); // null when initialisation fails
    bool init() override;
    const char* typeName() const override { return "MainMenu"; }
    ~MainMenu() override;

    virtual void onKeyReleased(KeyCode code, Event& event);
    bool isPanelOpen() const { return m_panelOpen != 0; }

protected:
    void onEnter() override;
    void onExit() override;

private:
    void beaut(Node* sender, TouchEventType type);
    void buildCategories(const Size& visible);
    void buildSettings(const Size& visible);

    bool m_busy { false };
    int32_t m_panelOpen { 0 };
    int32_t m_keyCount { 0 };
    RefPtr<ActionTimeline> m_settingsTimeline;
    std::array<Button*, 4> m_categoryButtons {}; // owned by the layout below this scene
};

}
