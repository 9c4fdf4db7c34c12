// GetstartedScence: the swipeable get-started pages of the page view "getstarted". "btnSkip"
// (tag 1) turns to the next page while the page index is below 3; on the last page, and
// "btnStart" (tag 2) on any page, the gender question opens. No back key.
#pragma once

#include "engine/ui/page_view.h"
#include "src/screens/onboarding_screen.h"

namespace raro::app {

class GetstartedScence : public OnboardingScreen {
public:
    static constexpr int kLastPageIndex = 3;
    static const ScreenLayout kLayout;
    static constexpr const char* kPageViewName = "getstarted";
    static constexpr const char* kPageNameFormat = "screen_%d"; // from 1

    static RefPtr<Scene> createScene() { return sceneWithLayer<GetstartedScence>(); }
    bool init() override;
    const char* typeName() const override { return "GetstartedScence"; }
    PageView* getPageView() const { return m_pageView; }

protected:
    bool onAnswer(int tag) override;

private:
    PageView* m_pageView { nullptr }; // owned by the layout below this layer
};

}
