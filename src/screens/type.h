// Type: the experience-level question. Tag 1 stores "Begineers", 2 "Intermediate", any other
// "Advanced"; the first-run mark becomes false and the main menu opens. Back returns to the age question.
#pragma once

#include "src/screens/onboarding_screen.h"

namespace raro::app {

class Type : public OnboardingScreen {
public:
    static const ScreenLayout kLayout;
    static const std::vector<Answer> kAnswers; // stored as "XP"
    static const char* const kOtherAnswer;     // for any other tag
    static RefPtr<Scene> createScene() { return sceneWithLayer<Type>(); }
    bool init() override;
    const char* typeName() const override { return "Type"; }
    void onKeyReleased(KeyCode code, Event& event) override;

protected:
    bool onAnswer(int tag) override;
};

}
