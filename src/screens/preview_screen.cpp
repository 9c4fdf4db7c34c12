/*
 * Shows one exercise described by shared Utility values and steps through the list they hold.
 * init() reads prewvalue and imgsnumber, builds the looping figure and the paragraph column, then
 * hides an arrow that has nowhere to go. An arrow tap does not update this screen: nextAction()
 * rewrites the shared values and replaces the scene with a new one, whose init() reads them. They
 * must therefore be set before a screen is created.
 */
#include "src/screens/preview_screen.h"

#include "engine/scene/action.h"
#include "engine/scene/scene_runner.h"
#include "src/core/assets.h"
#include "src/core/screens_by_name.h"
#include "src/core/utility.h"
#include "src/screens/content_pack.h"

#include <algorithm>

namespace raro::app {

namespace {
// The position of the current exercise in the list: the one handed over while it still names this
// exercise (a title can be listed twice), else the first equal entry; -1 when it is not there.
int positionOfCurrent()
{
    const auto& list = Utility::_eximgString;
    const int handed = Utility::previewPosition;
    // With the list A, B, A and a handed position of 2, this returns 2 where the search below
    // would return 0. A stale or out-of-range position fails the test and falls through to the
    // search.
    if (handed >= 0 && handed < static_cast<int>(list.size()) && list[static_cast<std::size_t>(handed)] == Utility::prewvalue)
        return handed;
    auto found = std::find(list.begin(), list.end(), Utility::prewvalue);
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}
}

bool PreviewScreen::init()
{
    if (!Layer::init())
        return false;
    m_isNavigating = false;
    Size visible = SceneRunner::shared().getVisibleSize();
    std::string title = Utility::prewvalue;
    addBackButton(1);
    addTitle(ContentPack::toDisplayForm(title));
    title = ContentPack::toFileForm(title);
    addBackground(kBackground);

    // A count below zero (a row that had none) shows as no pictures: picture 1 stands still.
    int pictures = std::max(0, static_cast<int>(Utility::imgsnumber));
    auto figure = Sprite::createWithSpriteFrameName(ContentPack::framePictureName(title, 1));
    figure->setPosition(0.5f * visible.width, 0.7f * visible.height);
    addChild(figure);
    m_figure = figure.get();
    std::vector<RefPtr<SpriteFrame>> frames = ContentPack::framePictures(title, pictures);
    // Five pictures at 0.8 seconds each make a loop of 4 seconds. Without frames the sprite keeps
    // picture 1.
    if (!frames.empty())
        figure->runAction(RepeatForever::create(Animate::create(Animation::create(frames, kSecondsPerPicture))));
    figure->setScale(1.4f);

    auto scroll = ScrollView::create();
    scroll->setPosition(0, 0.075f * visible.height);
    scroll->setBounceEnabled(true);
    addChild(scroll);
    // Must be set before addParagraphs(), because addParagraph() takes its viewport from this
    // size.
    scroll->setContentSize(Size(visible.width, 0.37f * visible.height));
    bodyScrollView = scroll.get();
    addParagraphs(visible);

    previousButton = Assets::buttonCreate(kArrowFrame, kArrowFrame, Vec2(0.1f * visible.width, 0.7f * visible.height), kPreviousTag, tapHandler(), this);
    nextButton = Assets::buttonCreate(kArrowFrame, kArrowFrame, Vec2(0.9f * visible.width, 0.7f * visible.height), kNextTag, tapHandler(), this);
    nextButton->setFlippedX(true);
    showArrows();
    Utility::setBackKeyboardEnabled(this);
    return true;
}

// The column grows downwards while y counts upwards, so each new label makes the content taller
// and moves the earlier ones up. With a viewport 400 high and a gap of 60, a first label of 500
// gives a body of 560 and sits centred at 310. A second of 200 gives 820, and the labels move to
// 570 and 160.
void PreviewScreen::addParagraph(const RefPtr<Label>& label, std::vector<Label*>& recordLabels, float x)
{
    const Size viewport = bodyScrollView->getContentSize();
    bodyLabel = label.get();
    bodyScrollView->addChild(label);
    float y = bodyHeight + paragraphGap;
    float h = label->getContentSize().height;
    // This y is provisional, as the loop below sets it again; the x is what the loop keeps.
    label->setPosition(x, y - h / 2 - paragraphGap);
    bodyHeight = std::max(viewport.height, bodyHeight + h + paragraphGap);
    recordLabels.push_back(label.get());
    bodyScrollView->setInnerContainerSize(Size(viewport.width, bodyHeight));
    // Starting one gap above the body cancels the gap subtracted for the first label, so its top
    // meets the top of the content.
    y = bodyHeight + paragraphGap;
    for (Label* placed : recordLabels) {
        float height = placed->getContentSize().height;
        placed->setPosition(placed->getPosition().x, y - height / 2 - paragraphGap);
        y = placed->getPosition().y - height / 2;
    }
}

void PreviewScreen::addParagraphs(const Size& visible)
{
    auto previews = ContentPack::PreviewList::read(Utility::getCachepath() + ContentPack::kPreviewFile);
    const float x = 0.5f * visible.width;
    for (const auto& record : previews.records()) {
        // The converted title is written back to the shared value, so showArrows() and
        // nextAction() then look it up in file form.
        Utility::prewvalue = ContentPack::toFileForm(Utility::prewvalue);
        std::vector<Label*> recordLabels;
        if (record.title != Utility::prewvalue)
            continue;
        for (const std::string& paragraph : record.body) {
            auto label = Label::createWithSystemFont(paragraph, "fonts/arial.ttf", 55, Size(0.9f * visible.width, 0));
            label->setTextColor({ 255, 255, 255, 255 });
            addParagraph(label, recordLabels, x);
        }
    }
}

void PreviewScreen::showArrows()
{
    int position = positionOfCurrent();
    // An exercise that is not in the list leaves both arrows visible. In a list of one, both tests
    // below hold and both arrows disappear.
    if (position < 0)
        return;
    if (position == 0)
        previousButton->setVisible(false);
    if (position >= static_cast<int>(Utility::_eximgString.size()) - 1)
        nextButton->setVisible(false);
}

bool PreviewScreen::onTap(Node* sender)
{
    if (sender->getTag() == kBackTag) {
        openScreen(ScreenName::LoadFloders);
        return true;
    }
    nextAction(sender->getTag());
    return false;
}

void PreviewScreen::nextAction(int32_t tag)
{
    int position = positionOfCurrent();
    // A position found means the list is not empty, so last is at least 0 and the clamped index is
    // valid. In a list of five, next from 4 stays at 4. When nothing is found, the shared values
    // stay and the same exercise is built again.
    if (position >= 0) {
        int last = static_cast<int>(Utility::_eximgString.size()) - 1;
        position = tag == kPreviousTag ? std::max(0, position - 1) : std::min(last, position + 1);
        Utility::previewPosition = position;
        Utility::prewvalue = Utility::_eximgString[static_cast<std::size_t>(position)];
        // actionid may be shorter than the list; a missing count becomes 0, which init() shows as
        // a still picture.
        Utility::imgsnumber = position < static_cast<int>(Utility::actionid.size()) ? Utility::actionid[static_cast<std::size_t>(position)] : 0;
    }
    SceneRunner::shared().replaceScene(PreviewScreen::createScene());
}

void PreviewScreen::goBack()
{
    openScreen(ScreenName::LoadFloders);
}

}
