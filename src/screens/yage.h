// Yage: the age-group question. Tags 1, 2, 3 store "Teenage", "Adult", "Oldage" (another tag stores
// nothing); then the experience question. Back returns to the gender question.
#pragma once

#include "src/screens/onboarding_screen.h"

namespace raro::app {

class Yage : public OnboardingScreen {
public:
    static const ScreenLayout kLayout;
    static const std::vector<Answer> kAnswers; // stored as "Age"; another tag stores nothing
    static RefPtr<Scene> createScene() { return sceneWithLayer<Yage>(); }
    bool init() override;
    const char* typeName() const override { return "Yage"; }
    void onKeyReleased(KeyCode code, Event& event) override;

protected:
    bool onAnswer(int tag) override;
};

}
