/*
 * Checks the small helpers that build and adjust widgets: fitting a caption into its bounds, press
 * feedback, child lookup by name and the Assets factories. The caption tests share
 * captionWithBounds, which builds the pair of siblings the fitting code looks for. Several helpers
 * hand back raw pointers, so a parent or a RefPtr has to hold the node while a test uses it.
 */
#include "src/core/assets.h"
#include "src/core/common_utility.h"
#include "src/core/ui_child_caster.h"
#include "tests/support/content_world.h"

#include <gtest/gtest.h>

using namespace raro;
using namespace raro::app;

namespace {

// A text widget named "caption" beside its bounds box "captionBounds" of the given width.
RefPtr<Node> captionWithBounds(float boundsWidth, BitmapText*& text)
{
    auto parent = Node::create();
    auto widget = BitmapText::create("", "fonts/arial.ttf", 40);
    widget->setName("caption");
    auto bounds = Node::create();
    // The fitting code finds the box by the widget's own name plus "Bounds", among the children of
    // the same parent.
    bounds->setName("captionBounds");
    bounds->setContentSize(Size(boundsWidth, 50));
    parent->addChild(widget);
    parent->addChild(bounds);
    // A plain pointer into the tree: it stays valid only while the caller keeps the returned
    // parent.
    text = widget.get();
    return parent;
}

TEST(CommonUtilityTest, ACaptionShrinksToItsBoundsAndNeverGrows)
{
    test::ContentWorld world;
    BitmapText* text = nullptr;
    // The variable keeps the measured widget alive, since text alone does not own it.
    auto measured = captionWithBounds(10000, text);
    text->setString("Do you want to get our new version?");
    // The natural width of this text in this font. The rows below are fractions of it, so they
    // hold whatever the font measures.
    const float width = text->getContentSize().width;

    struct Case {
        float boundsWidth;
        float scaleBefore;
        float scaleAfter;
    };
    // In the last row the caption at scale 0.5 is width / 2 wide, twice the box of width / 4, so
    // its scale is halved again to 0.25.
    const Case cases[] = {
        { width / 2, 1.0f, 0.5f },      // twice too wide at scale 1 ends at 0.5
        { width * 2, 1.0f, 1.0f },      // a fitting caption keeps its scale
        { width * 2, 0.6f, 0.6f },      // even when it had been scaled down before
        { width / 4, 0.5f, 0.25f },     // measured with the current scale
    };
    for (const auto& row : cases) {
        // A new pair for each row, so no scale carries over from the row before.
        auto parent = captionWithBounds(row.boundsWidth, text);
        text->setScale(row.scaleBefore);
        CommonUtility::setCaptionAndFitBounds(text, "Do you want to get our new version?", true);
        EXPECT_NEAR(text->getScaleX(), row.scaleAfter, 1e-4) << row.boundsWidth << " " << row.scaleBefore;
        EXPECT_EQ(text->getHorizontalAlignment(), TextHAlignment::Center);
        EXPECT_EQ(text->getVerticalAlignment(), TextVAlignment::Center);
    }
}

TEST(CommonUtilityTest, ACaptionWithoutItsBoundsKeepsItsScaleAndOneLogLineNamesTheMissingNode)
{
    test::ContentWorld world;
    for (float scaleBefore : { 1.0f, 0.6f }) {
        BitmapText* text = nullptr;
        // A box of 10 would force a strong shrink if it were found, so an unchanged scale shows
        // that it was not used.
        auto parent = captionWithBounds(10, text);
        parent->getChildByName("captionBounds")->setName("somethingElse");
        text->setScale(scaleBefore);
        // Starts after the setup, so the single log line counted below comes from the fitting
        // call.
        test::EventRecorder events;
        CommonUtility::setCaptionAndFitBounds(text, "Do you want to get our new version?", false);
        EXPECT_FLOAT_EQ(text->getScaleX(), scaleBefore);
        // The text is set even when the fitting cannot be done.
        EXPECT_EQ(*text->displayedText(), "Do you want to get our new version?");
        ASSERT_EQ(events.named("log").size(), 1u);
        EXPECT_NE(events.named("log")[0].fields.at("text").asString().find("'captionBounds'"), std::string::npos);
    }
    auto alone = BitmapText::create("", "fonts/arial.ttf", 40); // no parent, so no bounds either
    alone->setName("caption");
    CommonUtility::setCaptionAndFitBounds(alone.get(), "Do you want to get our new version?", true);
    EXPECT_FLOAT_EQ(alone->getScaleX(), 1.0f);
}

TEST(CommonUtilityTest, PressFeedbackScalesOnBeganAndComesBackExactly)
{
    auto node = Node::create();
    node->setScale(0.8f);
    // Began multiplies the current scale: 0.8 * 0.9 = 0.72. Moved must not multiply again, which
    // would give 0.648, and Canceled has to lead back to 0.8 on both axes.
    CommonUtility::applyTouchEventScale(node.get(), TouchEventType::Began, 0.9f);
    EXPECT_FLOAT_EQ(node->getScaleX(), 0.72f);
    CommonUtility::applyTouchEventScale(node.get(), TouchEventType::Moved, 0.9f);
    EXPECT_FLOAT_EQ(node->getScaleX(), 0.72f);
    CommonUtility::applyTouchEventScale(node.get(), TouchEventType::Canceled, 0.9f);
    EXPECT_FLOAT_EQ(node->getScaleX(), 0.8f);
    EXPECT_FLOAT_EQ(node->getScaleY(), 0.8f);
}

TEST(UIChildCasterTest, FindsDirectChildrenFirstThenTheFirstSubtreeInOrder)
{
    auto named = [](const char* name) {
        auto node = Node::create();
        node->setName(name);
        return node;
    };
    auto root = named("root");
    auto a = named("a"), b = named("b"), deepInA = named("target"), direct = named("target"), inB = named("only");
    a->addChild(deepInA);
    b->addChild(inB);
    root->addChild(a);
    root->addChild(b);
    // No direct child has this name yet, so the search goes down into a and finds the nested node.
    EXPECT_EQ(UIChildCaster::_findChildByNameRecursively(root.get(), "target"), deepInA.get());
    // Added last, yet it wins over the nested node of the same name, because direct children are
    // checked before any subtree.
    root->addChild(direct);
    EXPECT_EQ(UIChildCaster::_findChildByNameRecursively(root.get(), "target"), direct.get());
    EXPECT_EQ(UIChildCaster::_findChildByNameRecursively(root.get(), "only"), inB.get());
    EXPECT_EQ(UIChildCaster::_findChildByNameRecursively(root.get(), "nowhere"), nullptr);
    // The name exists, but a node of another type counts as not found.
    EXPECT_EQ(UIChildCaster::find<Button>(root.get(), "only"), nullptr); // not a button
}

TEST(AssetsTest, FactoriesConfigureTheirWidgetsAndNeverHandBackNull)
{
    test::ContentWorld world;
    auto parent = Node::create();
    // The parent given here holds the new label, which is why the returned raw pointer can be used
    // without a RefPtr.
    Label* label = Assets::labelCr("Hello", "fonts/arial.ttf", 45, Vec2(10, 20), 12, Color3B { 27, 43, 58 }, parent.get());
    EXPECT_EQ(label->getParent(), parent.get());
    EXPECT_EQ(label->getTag(), 12);
    EXPECT_TRUE(label->isBold());
    EXPECT_EQ(label->getHorizontalAlignment(), TextHAlignment::Left);
    EXPECT_EQ(label->getVerticalAlignment(), TextVAlignment::Top);
    EXPECT_EQ(label->getTextColor().g, 43);
    EXPECT_EQ(label->getPosition(), Vec2(10, 20));

    ListView* list = Assets::listviewCreate(Size(300, 400), parent.get());
    EXPECT_FLOAT_EQ(list->getItemsMargin(), 10);
    EXPECT_FALSE(list->isClippingEnabled());
    EXPECT_EQ(list->getContentSize(), Size(300, 400));

    int touched = 0;
    Button* button = Assets::buttonCreate("Back.png", "Next.png", Vec2(5, 5), 999, [&](Node*, TouchEventType) { ++touched; }, parent.get());
    EXPECT_EQ(button->getTag(), 999);
    // Disabling is the simplest way to see the second picture without simulating a touch.
    button->setEnabled(false);
    EXPECT_EQ(button->getCurrentFrame()->getName(), "Next.png"); // the disabled look is the pressed one

    Sprite* sprite = Assets::spriteCreate("Back.png", Vec2(1, 2), 77, parent.get());
    // The 77 passed in does not become the tag, unlike the numbers given to the label and the
    // button.
    EXPECT_EQ(sprite->getTag(), Node::kInvalidTag);

    // Begins only now, so the two log lines counted at the end belong to the two widgets with
    // missing pictures.
    test::EventRecorder events;
    // Without a parent nothing else holds the button, so the RefPtr takes it. A missing picture
    // gives an empty button of zero size, not null.
    RefPtr<Button> missing = Assets::buttonCreate("Nothing.png", "Nothing.png", Vec2(), 1, nullptr);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->getContentSize(), Size());
    Sprite* noFile = Assets::spriteCre("nothing.png", Vec2(), 0, parent.get());
    ASSERT_NE(noFile, nullptr);
    EXPECT_EQ(events.named("log").size(), 2u);
}

}
