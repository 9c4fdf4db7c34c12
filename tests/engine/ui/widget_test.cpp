/*
 * Exercises the widgets, labels and fonts against real pictures and fonts from a test content
 * folder. The touch tests share one path: build a widget, put it on a running scene with stage(),
 * queue touches, then step a frame so that they are delivered, and compare what a Recorder
 * collected. A touch queued without a following frame() changes nothing yet, so each check on
 * events or looks comes after one. Layout, percent and text measurements are read straight from
 * the objects and need no scene.
 */
#include "engine/scene/font.h"
#include "engine/scene/label.h"
#include "engine/scene/scene_runner.h"
#include "engine/ui/button.h"
#include "engine/ui/list_view.h"
#include "engine/ui/loading_bar.h"
#include "engine/ui/page_view.h"
#include "tests/support/content_world.h"

#include <gtest/gtest.h>

#include <SDL2/SDL_ttf.h>

#include <string>
#include <vector>

using namespace raro;

namespace {

// Collects the touch events a widget reports, in order. The callback holds a pointer to this
// recorder, so the recorder must stay at its address and stay alive for as long as the widget can
// still report.
struct Recorder {
    std::vector<TouchEventType> events;
    Widget::TouchCallback callback()
    {
        return [this](Node*, TouchEventType type) { events.push_back(type); };
    }
};

// Only queues the touch. Several may be queued before one frame(), which then delivers them in the
// order they were added.
void touch(TouchPhase phase, Vec2 point)
{
    EventDispatcher::shared().queueTouch(phase, 0, point);
}

void frame()
{
    SceneRunner::shared().stepFrame(1.0f / 60);
}

// Steps one frame after handing over the scene, so that the content is on a running scene before
// the caller queues its first touch.
RefPtr<Scene> stage(const RefPtr<Node>& content)
{
    auto scene = Scene::create();
    scene->addChild(content);
    SceneRunner::shared().runWithScene(scene);
    frame();
    return scene;
}

TEST(ButtonTest, ReportsEachPhaseAndShowsItsPressedLookWhileDownInside)
{
    test::ContentWorld world;
    auto button = Button::create("ui_button_1.png", "Back.png", "Next.png", TextureResType::Plist);
    EXPECT_EQ(button->getContentSize(), Size(1000, 200)); // points: pixels over the 0.5 content scale
    button->setPosition(500, 500);
    Recorder recorder;
    button->addTouchEventListener(recorder.callback());
    auto scene = stage(button);

    touch(TouchPhase::Began, Vec2(500, 500));
    frame();
    EXPECT_EQ(button->getCurrentFrame()->getName(), "Back.png");
    touch(TouchPhase::Moved, Vec2(510, 505));
    touch(TouchPhase::Ended, Vec2(510, 505));
    touch(TouchPhase::Began, Vec2(500, 500));
    // The button is 200 points high and placed at y 500, so y 900 is outside it wherever its
    // anchor lies. The press then ends in Canceled in place of Ended, and without a Moved since
    // none was queued.
    touch(TouchPhase::Ended, Vec2(500, 900)); // released outside
    frame();
    EXPECT_EQ(recorder.events, (std::vector<TouchEventType> { TouchEventType::Began, TouchEventType::Moved, TouchEventType::Ended,
                                                              TouchEventType::Began, TouchEventType::Canceled }));
    EXPECT_EQ(button->getCurrentFrame()->getName(), "ui_button_1.png");
    button->setEnabled(false);
    // The disabled look is there at once, without a frame in between.
    EXPECT_EQ(button->getCurrentFrame()->getName(), "Next.png");
    touch(TouchPhase::Began, Vec2(500, 500));
    frame();
    // Still the five events from before: a disabled button reports nothing, not even Began.
    EXPECT_EQ(recorder.events.size(), 5u);
}

TEST(ButtonTest, ATouchReachesOnlyAShownButtonInsideItsBoxAndItsClippingView)
{
    test::ContentWorld world;
    auto list = ListView::create();
    list->setClippingEnabled(true);
    list->setContentSize(Size(1152, 400));
    list->setPosition(0, 100);
    Recorder first, hidden;
    for (int i = 0; i < 4; ++i) {
        auto row = Button::create("ui_button_1.png", "", "", TextureResType::Plist);
        row->setName("row" + std::to_string(i));
        // The rows other than the first share one recorder, so a touch that wrongly reaches any of
        // them shows up in the same place.
        row->addTouchEventListener(i == 0 ? first.callback() : hidden.callback());
        list->pushBackCustomItem(row);
    }
    auto scene = stage(list);
    // Row 0 fills 300..500; row 2 lies at -100..100, below the view's bottom edge at 100.
    touch(TouchPhase::Began, Vec2(576, 60));
    touch(TouchPhase::Ended, Vec2(576, 60));
    touch(TouchPhase::Began, Vec2(576, 400));
    touch(TouchPhase::Ended, Vec2(576, 400));
    frame();
    // The view spans y 100 to 500. The touch at y 60 lies inside row 2's own box but outside the
    // view, so clipping must keep it away; the touch at y 400 gives row 0 its Began and Ended.
    EXPECT_TRUE(hidden.events.empty());
    EXPECT_EQ(first.events.size(), 2u);
    // It is the list that is hidden, not the button: a button under an invisible parent must not
    // get the touch either.
    list->setVisible(false);
    touch(TouchPhase::Began, Vec2(576, 400));
    frame();
    EXPECT_EQ(first.events.size(), 2u);
}

TEST(ListViewTest, StacksItemsFromTheTopWithTheMarginAndGrowsItsInnerContainer)
{
    test::ContentWorld world;
    auto list = ListView::create();
    list->setContentSize(Size(1152, 300));
    list->setItemsMargin(10);
    std::vector<Node*> rows;
    for (int i = 0; i < 3; ++i) {
        auto row = Button::create("ui_button_1.png", "", "", TextureResType::Plist);
        list->pushBackCustomItem(row);
        // The plain pointers stay valid because the list keeps its items after the local reference
        // ends with each pass.
        rows.push_back(row.get());
    }
    // Three rows of 200 points and two gaps of 10 make 620; the margin goes between items, not
    // after the last.
    EXPECT_EQ(list->getInnerContainerSize(), Size(1152, 620));
    // World boxes: the first row's top at the view's top, each next one 10 points lower.
    EXPECT_FLOAT_EQ(rows[0]->getWorldBoundingBox().maxY(), 300);
    // Row 0 takes 100 to 300, so row 1 starts at 100 - 10 = 90 and ends at -110. Row 2 then runs
    // from -120 down to -320, which is the view's top less the 620 of the container.
    EXPECT_FLOAT_EQ(rows[1]->getWorldBoundingBox().maxY(), 90);
    EXPECT_FLOAT_EQ(rows[2]->getWorldBoundingBox().minY(), -320);
    EXPECT_FLOAT_EQ(rows[0]->getWorldBoundingBox().center().x, 576);
    EXPECT_FLOAT_EQ(list->getScrollOffset(), 0);
    // A new margin lays out the items again immediately, with no frame needed: the height drops to
    // 600 and the last row's bottom rises to -300.
    list->setItemsMargin(0);
    EXPECT_EQ(list->getInnerContainerSize(), Size(1152, 600));
    EXPECT_FLOAT_EQ(rows[2]->getWorldBoundingBox().minY(), -300);
}

TEST(ScrollViewTest, ADragThatStartsOnAButtonScrollsAndCancelsTheButton)
{
    test::ContentWorld world;
    auto list = ListView::create();
    list->setContentSize(Size(1152, 400));
    Recorder row;
    for (int i = 0; i < 5; ++i) {
        auto button = Button::create("ui_button_1.png", "", "", TextureResType::Plist);
        if (i == 0)
            button->addTouchEventListener(row.callback());
        list->pushBackCustomItem(button);
    }
    auto scene = stage(list);
    // Row 0 covers y 200 to 400 here, so the press lands on its button.
    touch(TouchPhase::Began, Vec2(576, 300));
    frame();
    // Ten moves of 20 points, each delivered in its own frame, lead from 300 to 500. The drag of
    // 200 points is what the scroll offset is compared with below.
    for (float y = 320; y <= 500; y += 20) {
        touch(TouchPhase::Moved, Vec2(576, y));
        frame();
    }
    touch(TouchPhase::Ended, Vec2(576, 500));
    frame();
    EXPECT_EQ(row.events.front(), TouchEventType::Began);
    EXPECT_EQ(row.events.back(), TouchEventType::Canceled);
    // Once the drag has become a scroll, letting go must not count as a click, so no Ended may
    // appear anywhere in the list.
    EXPECT_EQ(std::count(row.events.begin(), row.events.end(), TouchEventType::Ended), 0);
    EXPECT_NEAR(list->getScrollOffset(), 200, 1);

    list->scrollBy(10000); // never past the end
    // Five rows of 200 points make 1000, less the 400 of the view: the offset stops at 600.
    EXPECT_FLOAT_EQ(list->getScrollOffset(), list->getInnerContainerSize().height - 400);
}

TEST(PageViewTest, TurnsPagesBySwipeAndByIndexWithinItsPages)
{
    test::ContentWorld world;
    auto pages = PageView::create();
    pages->setContentSize(Size(1152, 2048));
    for (int i = 0; i < 3; ++i) {
        auto page = Node::create();
        page->setContentSize(Size(1152, 2048));
        pages->addPage(page);
    }
    auto scene = stage(pages);
    pages->scrollToPage(1);
    // The index changes with the call, while the offset moves over the following frames; thirty of
    // them are enough to arrive at one page width, 1152.
    EXPECT_EQ(pages->getCurrentPageIndex(), 1);
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_FLOAT_EQ(pages->getOffset(), 1152);

    touch(TouchPhase::Began, Vec2(900, 1000));
    frame();
    // The finger moves 400 points to the left, which turns to the next page, from 1 to 2.
    touch(TouchPhase::Moved, Vec2(500, 1000));
    frame();
    touch(TouchPhase::Ended, Vec2(500, 1000));
    frame();
    EXPECT_EQ(pages->getCurrentPageIndex(), 2);
    // Indexes out of range go to the nearest page: 7 becomes 2, the last of three, and -1 becomes
    // 0.
    pages->scrollToPage(7);
    EXPECT_EQ(pages->getCurrentPageIndex(), 2);
    pages->scrollToPage(-1);
    EXPECT_EQ(pages->getCurrentPageIndex(), 0);
}

TEST(LoadingBarTest, KeepsItsPercentWithinRange)
{
    test::ContentWorld world;
    auto bar = LoadingBar::create("LoadingBar.png", 42);
    EXPECT_FLOAT_EQ(bar->getPercent(), 42);
    EXPECT_EQ(bar->getContentSize(), Size(1800, 120)); // a 900x60 picture at content scale 0.5
    bar->setPercent(140);
    EXPECT_FLOAT_EQ(bar->getPercent(), 100);
    bar->setPercent(-3);
    EXPECT_FLOAT_EQ(bar->getPercent(), 0);
}

TEST(LabelTest, MeasuresItsTextWithTheFontAndWrapsAtItsWidth)
{
    test::ContentWorld world;
    auto shortLabel = Label::createWithTTF("Yoga", "fonts/arial.ttf", 60);
    auto longLabel = Label::createWithTTF("Yoga for body and mind", "fonts/arial.ttf", 60);
    EXPECT_GT(shortLabel->getContentSize().width, 60);
    // Both texts take a single line, so they differ in width while their heights must be equal.
    EXPECT_GT(longLabel->getContentSize().width, 3 * shortLabel->getContentSize().width);
    EXPECT_FLOAT_EQ(shortLabel->getContentSize().height, longLabel->getContentSize().height);

    auto wrapped = Label::createWithSystemFont("Yoga for body and mind, every single day", "fonts/arial.ttf", 60, Size(400, 0));
    // A width of 400 with a height of 0 fixes the width and leaves the height to the text: the
    // number of wrapped lines times the line height.
    EXPECT_FLOAT_EQ(wrapped->getContentSize().width, 400);
    EXPECT_GE(wrapped->getLines().size(), 3u);
    EXPECT_FLOAT_EQ(wrapped->getContentSize().height, wrapped->getLineHeight() * static_cast<float>(wrapped->getLines().size()));

    test::EventRecorder events;
    auto missing = Label::createWithTTF("text", "fonts/none.ttf", 60);
    // A font that cannot be found leaves an empty size and one log line, but still a label object
    // to call.
    EXPECT_EQ(missing->getContentSize(), Size());
    EXPECT_EQ(events.named("log").size(), 1u);
}

TEST(FontTest, RemembersWidthsExactlyAsItMeasuresThem)
{
    test::ContentWorld world;
    // Measures through SDL_ttf directly, past the widths the font keeps, and so serves as the
    // reference for widthOf().
    auto shaped = [](Font* font, const std::string& text) {
        int width = 0, height = 0;
        TTF_SizeUTF8(font->drawable(), text.c_str(), &width, &height);
        return width;
    };
    // Texts of one length and different widths, and one measured once per font of the name.
    const std::vector<std::string> texts = { "iiii", "WWWW", "Yoga", "Yoga for body", "\xC3\xA9t\xC3\xA9" };
    for (int round = 0; round < 2; ++round) {
        for (bool bold : { false, true }) {
            // The font is fetched again in each pass, so no pointer from before closeAll() is
            // used. Regular and bold share a name and a size, which would expose widths kept
            // without regard to the style.
            Font* font = Font::get("fonts/arial.ttf", 60, bold);
            ASSERT_NE(font, nullptr);
            for (const auto& text : texts) {
                EXPECT_EQ(font->widthOf(text), shaped(font, text)) << text << " bold " << bold;
                EXPECT_EQ(font->widthOf(text), shaped(font, text)) << text << " remembered, bold " << bold;
            }
        }
        Font::closeAll(); // the second round opens the fonts again
    }
    // Both texts have four letters, so the differing widths show that the comparison above could
    // not pass by going by length alone.
    EXPECT_LT(Font::get("fonts/arial.ttf", 60, false)->widthOf("iiii"), Font::get("fonts/arial.ttf", 60, false)->widthOf("WWWW"));

    // More texts than a font remembers: the widths stay right.
    Font* font = Font::get("fonts/arial.ttf", 45, true);
    for (int i = 0; i < 5000; ++i)
        font->widthOf("Exercise " + std::to_string(i));
    // Samples 0, 997, 1994 and so on up to 4985, so both early and late texts are asked for again.
    for (int i = 0; i < 5000; i += 997)
        EXPECT_EQ(font->widthOf("Exercise " + std::to_string(i)), shaped(font, "Exercise " + std::to_string(i)));
    for (const auto& text : texts)
        EXPECT_EQ(font->widthOf(text), shaped(font, text));
}

}
