// Beauty: the one category screen. It lists the sub-categories that "menu.json" gives the chosen
// category (Utility::CateName); a row stores its name in Utility::subCateName and opens the
// exercise list. Back (button 999 or key) returns to the main menu.
#pragma once

#include "src/screens/content_screen.h"

namespace raro::app {

class Beauty : public ContentScreen {
public:
    static constexpr const char* kRowFrame = "ui_button_1.png";
    static RefPtr<Scene> createScene() { return sceneWithLayer<Beauty>(); }
    bool init() override;
    const char* typeName() const override { return "Beauty"; }

protected:
    bool onTap(Node* sender) override;
    void goBack() override;
    const char* placementName() const override { return "GameScene"; }
};

}
