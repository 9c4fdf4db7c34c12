/*
 * Gives touch feedback by scaling a node, and fits bitmap captions into a box that stands beside
 * them in the layout. The box is found by name through the text's parent, so the fitting depends
 * on the layout's naming and on the text already being in the tree.
 */
#include "src/core/common_utility.h"

#include "engine/base/log.h"

namespace raro::app {

void CommonUtility::applyTouchEventScale(Node* sender, TouchEventType type, float factor)
{
    // A zero factor would flatten the node on press and divide by zero on release.
    if (!sender || factor == 0)
        return;
    if (type == TouchEventType::Began) {
        sender->setScaleX(sender->getScaleX() * factor);
        sender->setScaleY(sender->getScaleY() * factor);
    } else if (type == TouchEventType::Ended || type == TouchEventType::Canceled) {
        // Undoes the press by division, so each press needs one release with the same factor: 1.0
        // times 0.9 gives 0.9, and dividing by 0.9 restores 1.0.
        sender->setScaleX(sender->getScaleX() / factor);
        sender->setScaleY(sender->getScaleY() / factor);
    }
}

namespace {
// The sibling box the text must fit in; null, with one log line naming it, when there is none.
const Node* boundsBeside(const BitmapText* text)
{
    const std::string name = text->getName() + CommonUtility::kBoundsSuffix;
    const Node* bounds = text->getParent() ? text->getParent()->getChildByName(name) : nullptr;
    if (!bounds)
        Log::write("caption: no bounds box '" + name + "' beside the text");
    return bounds;
}
}

Size CommonUtility::getTextBounds(const BitmapText* text)
{
    const Node* bounds = text ? boundsBeside(text) : nullptr;
    return bounds ? bounds->getContentSize() : Size();
}

void CommonUtility::setCaptionAndFitBounds(BitmapText* text, const std::string& caption, bool centre)
{
    if (!text)
        return;
    if (centre)
        text->setAlignment(TextHAlignment::Center, TextVAlignment::Center);
    // The caption must be set before measuring, because the width read below is that of the new
    // text.
    text->setString(caption);
    // Without its box the caption keeps its scale rather than shrinking to nothing.
    const Node* box = boundsBeside(text);
    if (!box)
        return;
    Size bounds = box->getContentSize();
    float scale = text->getScaleX();
    float width = text->getContentSize().width * scale;
    if (width > bounds.width && width > 0) {
        // A text 400 wide at scale 0.5 shows 200 wide; in a box of 150 it gets 0.5 * 150 / 200 =
        // 0.375. The horizontal scale is then applied to both axes.
        float fitted = scale * (bounds.width / width);
        if (fitted < scale)
            text->setScale(fitted);
    }
}

void CommonUtility::setButtonLabel(Button* button, const std::string& caption)
{
    if (!button)
        return;
    // A child that is absent or not a BitmapText casts to null, which the callee ignores.
    setCaptionAndFitBounds(dynamic_cast<BitmapText*>(button->getChildByName(kButtonLabel)), caption, true);
}

}
