// The three onboarding questions: their layouts, the answers they store and where they lead.
#include "engine/scene/scene_runner.h"
#include "src/core/utility.h"
#include "src/screens/gnder.h"
#include "src/screens/main_menu.h"
#include "src/screens/type.h"
#include "src/screens/yage.h"

namespace raro::app {

bool Gnder::init()
{
    return initWithLayout("GameScreen.csb", "gamebg", { { "btnMale", 1 }, { "btnFemale", kLayoutTag } },
                          BackKey::Listen);
}

bool Gnder::onAnswer(int tag)
{
    Utility::setInitialValueForKey(PrefKey::Gender, tag == 1 ? "Male" : "Female");
    SceneRunner::shared().replaceScene(Yage::createScene());
    return true;
}

bool Yage::init()
{
    return initWithLayout("MenuScreen.csb", "menubg", { { "btnTeenage", 1 }, { "btnAdult", 2 }, { "btnOldAge", 3 } },
                          BackKey::Listen);
}

bool Yage::onAnswer(int tag)
{
    if (tag == 3)
        Utility::setInitialValueForKey(PrefKey::Age, "Oldage");
    else if (tag == 2)
        Utility::setInitialValueForKey(PrefKey::Age, "Adult");
    else if (tag == 1)
        Utility::setInitialValueForKey(PrefKey::Age, "Teenage");
    SceneRunner::shared().replaceScene(Type::createScene());
    return true;
}

void Yage::onKeyReleased(KeyCode code, Event&)
{
    if (code == KeyCode::Back)
        SceneRunner::shared().replaceScene(Gnder::createScene());
}

bool Type::init()
{
    return initWithLayout("MFscence.csb", "bg", { { "btnBegineer", 1 }, { "btnIntermediate", 2 }, { "btnAdvanced", 3 } },
                          BackKey::Listen);
}

bool Type::onAnswer(int tag)
{
    Utility::setInitialValueForKey(PrefKey::XP, tag == 2 ? "Intermediate" : tag == 1 ? "Begineers" : "Advanced");
    Utility::setFirstRunKey(false);
    SceneRunner::shared().replaceScene(MainMenu::createScene());
    return true;
}

void Type::onKeyReleased(KeyCode code, Event&)
{
    if (code == KeyCode::Back)
        SceneRunner::shared().replaceScene(Yage::createScene());
}

}
