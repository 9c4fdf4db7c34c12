// Gnder: the gender question. Tag 1 stores "Male", any other "Female"; then the age question.
// The back key does nothing here.
#pragma once

#include "src/screens/onboarding_screen.h"

namespace raro::app {

class Gnder : public OnboardingScreen {
public:
    static const ScreenLayout kLayout;
    static const std::vector<Answer> kAnswers; // stored as "Gender"
    static const char* const kOtherAnswer;     // for any other tag
    static RefPtr<Scene> createScene() { return sceneWithLayer<Gnder>(); }
    bool init() override;
    const char* typeName() const override { return "Gnder"; }

protected:
    bool onAnswer(int tag) override;
};

}
