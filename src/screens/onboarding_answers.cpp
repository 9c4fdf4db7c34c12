// The three onboarding questions: their layouts, the answers they store and where they lead.
#include "engine/scene/scene_runner.h"
#include "src/core/screens_by_name.h"
#include "src/core/utility.h"
#include "src/screens/gnder.h"
#include "src/screens/type.h"
#include "src/screens/yage.h"

namespace raro::app {

// btnFemale keeps the tag written in the layout file, so its number is not known here.
// Gnder::kAnswers lists only tag 1, and every other tag is stored as kOtherAnswer.
const OnboardingScreen::ScreenLayout Gnder::kLayout { "GameScreen.csb", "gamebg", { { "btnMale", 1 }, { "btnFemale", kLayoutTag } } };
const std::vector<OnboardingScreen::Answer> Gnder::kAnswers { { 1, "Male" } };
const char* const Gnder::kOtherAnswer = "Female";

const OnboardingScreen::ScreenLayout Yage::kLayout { "MenuScreen.csb", "menubg", { { "btnTeenage", 1 }, { "btnAdult", 2 }, { "btnOldAge", 3 } } };
const std::vector<OnboardingScreen::Answer> Yage::kAnswers { { 1, "Teenage" }, { 2, "Adult" }, { 3, "Oldage" } };

const OnboardingScreen::ScreenLayout Type::kLayout { "MFscence.csb", "bg", { { "btnBegineer", 1 }, { "btnIntermediate", 2 }, { "btnAdvanced", 3 } } };
// Tag 3 has no entry and so falls to kOtherAnswer. These strings are stored exactly as spelled, so
// changing one stops it matching values already saved.
const std::vector<OnboardingScreen::Answer> Type::kAnswers { { 1, "Begineers" }, { 2, "Intermediate" } };
const char* const Type::kOtherAnswer = "Advanced";

bool Gnder::init()
{
    return initWithLayout(kLayout, BackKey::Listen);
}

// The answer is stored before the next question opens. Returning true makes the base class ignore
// further taps, so one visit stores one answer.
bool Gnder::onAnswer(int tag)
{
    const char* answer = answerFor(kAnswers, tag);
    Utility::setInitialValueForKey(PrefKey::Gender, answer ? answer : kOtherAnswer);
    openScreen(ScreenName::Yage);
    return true;
}

bool Yage::init()
{
    return initWithLayout(kLayout, BackKey::Listen);
}

bool Yage::onAnswer(int tag)
{
    // All three buttons have an entry, so there is no fallback value: an unlisted tag would leave
    // the stored age alone and still move on.
    if (const char* answer = answerFor(kAnswers, tag))
        Utility::setInitialValueForKey(PrefKey::Age, answer);
    openScreen(ScreenName::Type);
    return true;
}

void Yage::onKeyReleased(KeyCode code, Event&)
{
    // Only Back leads to the previous question; other keys are ignored, and nothing stored is
    // undone.
    if (code == KeyCode::Back)
        openScreen(ScreenName::Gnder);
}

bool Type::init()
{
    return initWithLayout(kLayout, BackKey::Listen);
}

bool Type::onAnswer(int tag)
{
    const char* answer = answerFor(kAnswers, tag);
    Utility::setInitialValueForKey(PrefKey::XP, answer ? answer : kOtherAnswer);
    // Cleared only after the last answer, so leaving at an earlier question does not mark the
    // first run as done.
    Utility::setFirstRunKey(false);
    openScreen(ScreenName::MainMenu);
    return true;
}

void Type::onKeyReleased(KeyCode code, Event&)
{
    if (code == KeyCode::Back)
        openScreen(ScreenName::Yage);
}

}
