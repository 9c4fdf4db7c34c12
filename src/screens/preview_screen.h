// PreviewScreen: one exercise, its frame pictures played as a looping animation, its description
// paragraphs in a scrolling column, and arrows to the previous and next exercise of the list the
// user came from (Utility::_eximgString and actionid). Back returns to that list.
#pragma once

#include "engine/scene/label.h"
#include "engine/scene/sprite.h"
#include "engine/ui/button.h"
#include "engine/ui/scroll_view.h"
#include "src/screens/content_screen.h"

namespace raro::app {

class PreviewScreen : public ContentScreen {
public:
    static constexpr const char* kArrowFrame = "Next.png";
    static constexpr const char* kBackground = "Preview.png";
    static constexpr int kPreviousTag = 997;
    static constexpr int kNextTag = 998;
    static constexpr float kSecondsPerPicture = 0.8f;

    static RefPtr<Scene> createScene() { return sceneWithLayer<PreviewScreen>(); }
    bool init() override;
    const char* typeName() const override { return "PreviewScreen"; }

    // Moves to the previous (997) or next (any other tag) exercise of the list and shows it.
    void nextAction(int32_t tag);

    Button* getPreviousButton() const { return previousButton; }
    Button* getNextButton() const { return nextButton; }
    ScrollView* getBodyScrollView() const { return bodyScrollView; }
    float getBodyHeight() const { return bodyHeight; }
    Sprite* getFigure() const { return m_figure; }

    // Adds one paragraph label to the column and lays the record's labels out again from the top.
    void addParagraph(const RefPtr<Label>& label, std::vector<Label*>& recordLabels, float x);

protected:
    bool onTap(Node* sender) override;
    void goBack() override;
    const char* placementName() const override { return "GameOver"; }

private:
    void addParagraphs(const Size& visible);
    void showArrows();

    Button* previousButton { nullptr };      // owned by the scene graph
    Button* nextButton { nullptr };
    ScrollView* bodyScrollView { nullptr };
    Label* bodyLabel { nullptr };
    float paragraphGap { 60 };
    float bodyHeight { 0 };
    Sprite* m_figure { nullptr };
};

}
