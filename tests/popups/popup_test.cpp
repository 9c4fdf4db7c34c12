/*
 * Puts popups over a running main menu, drives them with queued touches, key releases and stepped
 * frames, and checks the answer that comes back and what stays in the popup layer. A popup plays
 * "Appear", accepts input while it is shown, then plays "Disappear"; its callback runs at the end
 * of that, while it is still on its parent, and only then is it removed. Frames must be stepped
 * for any of this to move on, except for a popup without animations. The remaining cases cover
 * layouts with missing pieces and the scaling of the centre container.
 */
#include "engine/scene/scene_runner.h"
#include "src/core/ui_child_caster.h"
#include "src/core/utility.h"
#include "src/popups/popup_factory.h"
#include "src/screens/main_menu.h"
#include "tests/support/content_world.h"

#include <gtest/gtest.h>

using namespace raro;
using namespace raro::app;

namespace {

using Answer = NormalPopup::PressedButtonType;

class PopupTest : public ::testing::Test {
protected:
    // The pack is installed before the menu is created, and one frame runs before the test body,
    // so popupLayer() has a running scene to search.
    PopupTest()
    {
        world.installDemoPack();
        SceneRunner::shared().runWithScene(MainMenu::createScene());
        world.frames(1);
    }

    Node* popupLayer() const { return SceneRunner::shared().getRunningScene()->getChildByName("PopupLayer"); }

    // Touch began and ended at the centre of the node named so inside the popup.
    void press(NormalPopup* popup, const std::string& name, bool releaseInside = true)
    {
        // The result of the search is used unchecked, so the name must exist inside the popup.
        Vec2 centre = UIChildCaster::_findChildByNameRecursively(popup, name)->getWorldBoundingBox().center();
        // Both phases are queued before the single frame, so one call handles a whole tap. With
        // releaseInside false the touch ends at (5, 5), away from the button, which cancels it.
        EventDispatcher::shared().queueTouch(TouchPhase::Began, 0, centre);
        EventDispatcher::shared().queueTouch(TouchPhase::Ended, 0, releaseInside ? centre : Vec2(5, 5));
        world.frames(1);
    }

    // Queues the release alone, with no press before it, as the popup acts on the release.
    void releaseBack()
    {
        EventDispatcher::shared().queueKey(KeyCode::Back, false);
        world.frames(1);
    }

    // Members are built before the constructor body, so the world is ready when the pack is
    // installed. Each test gets a new fixture and with it a new world.
    test::ContentWorld world;
};

TEST_F(PopupTest, TheVersionPopupShowsItsTextsUnchanged)
{
    NormalPopup* popup = PopupFactory::createVersionUpdatePopup(popupLayer());
    ASSERT_NE(popup, nullptr);
    auto text = [&](const std::string& name) { return *UIChildCaster::_findChildByNameRecursively(popup, name)->displayedText(); };
    EXPECT_EQ(text("txtTitle"), "UPDATE AVAILABLE");
    EXPECT_EQ(text("txtDescription"), "Do you want to get our new version?");
    EXPECT_EQ(*UIChildCaster::_findChildByNameRecursively(popup, "btnOK")->getChildByName("label")->displayedText(), "UPDATE");
    // A missing btnYes shows that the one-button layout was used.
    EXPECT_EQ(UIChildCaster::_findChildByNameRecursively(popup, "btnYes"), nullptr);

    NormalPopup* error = PopupFactory::createInternetConnectionErrorPopup(popupLayer(), "No connection right now");
    // The underscores in this text and in "No_button" belong to what is shown on screen.
    EXPECT_EQ(*UIChildCaster::_findChildByNameRecursively(error, "txtTitle")->displayedText(), "Internet_error");
    EXPECT_EQ(*UIChildCaster::_findChildByNameRecursively(error, "txtDescription")->displayedText(), "No connection right now");
    NormalPopup* rate = PopupFactory::createRatePopup(popupLayer());
    EXPECT_EQ(*UIChildCaster::_findChildByNameRecursively(rate, "btnNo")->getChildByName("label")->displayedText(), "No_button");
}

TEST_F(PopupTest, ATitleWhoseLayoutLacksItsBoundsKeepsItsScale)
{
    std::string layout = test::readFile(Utility::getCachepath() + "NormalPopupSingle.csb");
    const std::string boundsName = "\"txtTitleBounds\"";
    // Must hold before the replace below, which would throw if the name were not found.
    ASSERT_NE(layout.find(boundsName), std::string::npos);
    layout.replace(layout.find(boundsName), boundsName.size(), "\"txtTitleBox\"");
    // The layout is read when the popup is created, so the altered file has to be in place first.
    world.writePackFile("NormalPopupSingle.csb", layout);
    test::EventRecorder events;
    NormalPopup* popup = PopupFactory::createVersionUpdatePopup(popupLayer());
    ASSERT_NE(popup, nullptr);
    Node* title = UIChildCaster::_findChildByNameRecursively(popup, "txtTitle");
    EXPECT_FLOAT_EQ(title->getScaleX(), 1.0f);
    EXPECT_EQ(*title->displayedText(), "UPDATE AVAILABLE");
    // Missing bounds are tolerated: the popup is still made, the title keeps scale 1, and exactly
    // one log line names the node. Missing buttons, by contrast, make creation fail, as a later
    // test shows.
    ASSERT_EQ(events.named("log").size(), 1u);
    EXPECT_NE(events.named("log")[0].fields.at("text").asString().find("'txtTitleBounds'"), std::string::npos);
}

TEST_F(PopupTest, ButtonsAnswerOnlyBetweenTheShowAndTheHideAndTheAnswerComesOnceAfterDisappear)
{
    NormalPopup* popup = PopupFactory::createVersionUpdatePopup(popupLayer());
    std::vector<std::string> answers;
    popup->buttonCallback = [&](Answer answer) {
        answers.push_back(std::to_string(static_cast<int>(answer)));
        EXPECT_NE(popup->getParent(), nullptr); // still on its parent while it answers
        EXPECT_EQ(popup->getAnimationTimeline()->getCurrentFrame(), 100); // the last frame of "Disappear"
    };
    press(popup, "btnOK"); // during "Appear": swallowed
    EXPECT_FALSE(popup->getIsInteractive());
    world.frames(30);
    ASSERT_TRUE(popup->getIsInteractive());
    press(popup, "btnOK", false); // cancelled: feedback only
    EXPECT_TRUE(popup->getIsInteractive());
    // The button is back at its normal size, so a cancelled touch leaves no press effect behind.
    EXPECT_FLOAT_EQ(UIChildCaster::_findChildByNameRecursively(popup, "btnOK")->getScaleX(), 1.0f);
    press(popup, "btnOK");
    EXPECT_FALSE(popup->getIsInteractive());
    // The answer is stored at the press, but the callback has to wait for "Disappear" to finish.
    EXPECT_EQ(popup->pressedButtonType, Answer::Positive);
    press(popup, "btnClose"); // during "Disappear": swallowed
    EXPECT_TRUE(answers.empty());
    // Leaving the parent may drop the last reference, and the checks below still use the popup, so
    // the test holds one of its own.
    RefPtr<Node> keep(popup);
    world.frames(30);
    // One entry only: the cancelled press and the two swallowed ones added nothing.
    EXPECT_EQ(answers, std::vector<std::string> { "0" });
    EXPECT_EQ(popup->getParent(), nullptr);
    // More frames after the removal, to show that the callback does not fire a second time.
    world.frames(30);
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(PopupTest, NoAndTheCloseButtonAndTheBackKeyAnswerAsTheyShould)
{
    struct Case {
        const char* control;
        Answer answer;
    };
    // The close button and the back key both answer None, which sets closing a popup apart from
    // pressing its No button.
    for (const Case& row : { Case { "btnNo", Answer::Negative }, Case { "btnYes", Answer::Positive },
                             Case { "btnClose", Answer::None }, Case { "back", Answer::None } }) {
        NormalPopup* popup = PopupFactory::createSharePopup(popupLayer());
        std::vector<Answer> answers;
        popup->buttonCallback = [&](Answer answer) { answers.push_back(answer); };
        world.frames(25);
        // Made a std::string so that the text is compared and not the pointers.
        if (std::string(row.control) == "back")
            releaseBack();
        else
            press(popup, row.control);
        world.frames(30);
        ASSERT_EQ(answers.size(), 1u) << row.control;
        EXPECT_EQ(answers[0], row.answer) << row.control;
        // The layer must be empty again, also because the next row puts its own popup there.
        EXPECT_EQ(popupLayer()->getChildrenCount(), 0u);
    }
}

TEST_F(PopupTest, TheBackKeyIsSwallowedWhileAppearingAndClosesOnceShown)
{
    NormalPopup* popup = PopupFactory::createDownloadFailedPopup(popupLayer());
    int answered = 0;
    popup->buttonCallback = [&](Answer) { ++answered; };
    releaseBack(); // the menu must not hear it either: its second back would end the app
    releaseBack();
    EXPECT_FALSE(SceneRunner::shared().hasEnded());
    world.frames(25);
    // The two earlier releases were dropped, not kept for later: otherwise the popup would have
    // answered by now.
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(popupLayer()->getChildrenCount(), 1u);
    releaseBack();
    world.frames(30);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(popupLayer()->getChildrenCount(), 0u);
    EXPECT_FALSE(SceneRunner::shared().hasEnded());
}

TEST_F(PopupTest, TouchesNeverReachTheSceneBehindAShownPopup)
{
    PopupFactory::createRatePopup(popupLayer());
    world.frames(30);
    ASSERT_TRUE(world.tap("btn_Beauty")); // the front-most node of that name is behind the popup
    world.frames(1);
    EXPECT_EQ(world.runningScreen(), "MainMenu");
    world.tapTag(MainMenu::kSettingsCornerTag);
    // Gives the settings panel time to open, had the touch got through to the menu.
    world.frames(30);
    EXPECT_FALSE(dynamic_cast<MainMenu*>(SceneRunner::shared().getRunningScene())->isPanelOpen());
}

// A popup with no animations that writes down its hooks.
class JournalPopup : public BasicPopup {
public:
    std::vector<std::string> journal;
    // Notes the keyboard state at the moment of the call, which lets the test tell whether the
    // listener was removed before this hook or after it.
    void onHideFinished() override { journal.push_back(std::string("hide finished, keyboard ") + (hasKeyboardListener() ? "on" : "off")); }
};

TEST_F(PopupTest, WithoutAnimationsTheHideRunsItsStepsInOrderAtOnce)
{
    RefPtr<JournalPopup> popup(new JournalPopup());
    ASSERT_TRUE(popup->init(Utility::getCachepath() + "NormalPopupSingle.csb"));
    // With no clip names there is nothing to wait for: show and hide finish inside their own
    // calls, and the test steps no frames.
    popup->initDefaultAnimations("", "", "");
    popup->showPopup(popupLayer());
    EXPECT_TRUE(popup->getIsInteractive());
    EXPECT_TRUE(popup->hasKeyboardListener());
    popup->hide([&] {
        popup->journal.push_back(std::string("callback, keyboard ") + (popup->hasKeyboardListener() ? "on" : "off"));
        EXPECT_NE(popup->getParent(), nullptr);
    });
    // The order is fixed: the callback comes first, with the popup on its parent and still
    // listening to keys; then the listener goes, and after that onHideFinished runs.
    EXPECT_EQ(popup->journal, (std::vector<std::string> { "callback, keyboard on", "hide finished, keyboard off" }));
    EXPECT_EQ(popup->getParent(), nullptr);
    EXPECT_EQ(popupLayer()->getChildrenCount(), 0u);
}

TEST_F(PopupTest, AMissingLayoutNodeOrClipMakesCreateFailWithOneLine)
{
    struct Case {
        const char* file;
        std::string contents;
        const char* piece;
    };
    const std::string twoButtons = test::readFile(Utility::getCachepath() + "NormalPopupDouble.csb");
    // Renames a piece and does not cut it out, so the layout stays well formed and only the lookup
    // of that name fails. The text searched for must occur in the layout, or replace throws.
    auto without = [&](const std::string& from, const std::string& to) {
        std::string text = twoButtons;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const Case cases[] = {
        { "Gone.csb", "", "Gone.csb not found" },
        { "NoContent.csb", without("\"popupContent\"", "\"somethingElse\""), "'popupContent'" },
        { "NoNo.csb", without("\"btnNo\"", "\"btnMaybe\""), "'btnNo'" },
        { "NoIdle.csb", without("\"Idle\"", "\"Rest\""), "'Idle'" },
        { "NoClose.csb", without("\"btnClose\"", "\"btnShut\""), "'btnClose'" },
    };
    for (const auto& row : cases) {
        // Empty contents mean that the file is never written, which is how the "not found" row
        // comes about.
        if (!row.contents.empty())
            world.writePackFile(row.file, row.contents);
        // A new recorder for each row, so the count of one covers that row's log lines alone.
        test::EventRecorder events;
        EXPECT_EQ(NormalPopup::createDoubleButtonPopup(popupLayer(), "t", "d", "y", "n", row.file), nullptr) << row.file;
        auto lines = events.named("log");
        ASSERT_EQ(lines.size(), 1u) << row.file;
        EXPECT_NE(lines[0].fields.at("text").asString().find(row.piece), std::string::npos) << lines[0].fields.at("text").asString();
    }
    // A failed create must leave nothing behind in the layer, checked once for all the rows.
    EXPECT_EQ(popupLayer()->getChildrenCount(), 0u);
}

// Stands outside the fixture because it needs its own view of 800 x 900. The smaller of the two
// ratios wins, capped at 1: for 1600 x 1200 they are 0.5 and 0.75, giving 0.5; for 400 x 300 they
// are 2 and 3, giving 1.
TEST(PopupScaleTest, TheCentreContainerShrinksToFitAndNeverGrows)
{
    test::ContentWorld world;
    auto view = View::createWithFrameSize("small", Size(800, 900));
    view->setDesignResolutionSize(800, 900, ResolutionPolicy::FixedWidth);
    SceneRunner::shared().setView(view);
    for (const auto& [size, scale] : { std::pair<Size, float> { Size(1600, 1200), 0.5f }, { Size(400, 300), 1.0f } }) {
        // std::to_string writes a float as "1600.000000", which is still a valid JSON number.
        std::string layout = R"({"type":"raro-layout","version":1,"root":{"type":"Node","children":[{"type":"Node","name":"centerContainer","size":[)"
            + std::to_string(size.width) + "," + std::to_string(size.height) + R"(]}]},"timeline":{"duration":1}})";
        world.writePackFile("scale.csb", layout);
        RefPtr<JournalPopup> popup(new JournalPopup());
        ASSERT_TRUE(popup->init(world.dir().path() + "Raro/scale.csb"));
        // Called directly, since the popup is never shown in this test.
        ASSERT_TRUE(popup->adjustPopupScale());
        EXPECT_FLOAT_EQ(UIChildCaster::_findChildByNameRecursively(popup.get(), "centerContainer")->getScaleX(), scale);
    }
}

}
