#include "src/core/common_utility.h"

#include "engine/base/log.h"

namespace raro::app {

void CommonUtility::applyTouchEventScale(Node* sender, TouchEventType type, float factor)
{
    if (!sender || factor == 0)
        return;
    if (type == TouchEventType::Began) {
        sender->setScaleX(sender->getScaleX() * factor);
        sender->setScaleY(sender->getScaleY() * factor);
    } else if (type == TouchEventType::Ended || type == TouchEventType::Canceled) {
        sender->setScaleX(sender->getScaleX() / factor);
        sender->setScaleY(sender->getScaleY() / factor);
    }
}

Size CommonUtility::getTextBounds(const BitmapText* text)
{
    if (!text || !text->getParent())
        return {};
    Node* bounds = text->getParent()->getChildByName(text->getName() + kBoundsSuffix);
    if (!bounds) {
        Log::write("caption: no bounds box '" + text->getName() + kBoundsSuffix + "' beside the text");
        return {};
    }
    return bounds->getContentSize();
}

void CommonUtility::setCaptionAndFitBounds(BitmapText* text, const std::string& caption, bool centre)
{
    if (!text)
        return;
    if (centre)
        text->setAlignment(TextHAlignment::Center, TextVAlignment::Center);
    text->setString(caption);
    Size bounds = getTextBounds(text);
    float scale = text->getScaleX();
    float width = text->getContentSize().width * scale;
    if (width > bounds.width && width > 0) {
        float fitted = scale * (bounds.width / width);
        if (fitted < scale)
            text->setScale(fitted);
    }
}

void CommonUtility::setButtonLabel(Button* button, const std::string& caption)
{
    if (!button)
        return;
    setCaptionAndFitBounds(dynamic_cast<BitmapText*>(button->getChildByName(kButtonLabel)), caption, true);
}

}
