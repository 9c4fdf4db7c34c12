// CommonUtility: fitting a caption into the box its layout marks for it, and press feedback by scale.
#pragma once

#include "engine/ui/bitmap_text.h"
#include "engine/ui/button.h"

#include <string>

namespace raro::app {

class CommonUtility {
public:
    // Beside a fitted text named N its parent holds the box N + kBoundsSuffix; a button's caption
    // is its child kButtonLabel.
    static constexpr const char* kBoundsSuffix = "Bounds";
    static constexpr const char* kButtonLabel = "label";

    // Began: the sender's scale times factor; ended or cancelled: divided by it; moved: nothing.
    static void applyTouchEventScale(Node* sender, TouchEventType type, float factor);
    // Sets the text and shrinks the widget (never grows it) until its width fits the bounds that
    // its parent holds under its name + "Bounds"; without that box the scale stays as it is. With
    // centre set, the text is centred both ways.
    static void setCaptionAndFitBounds(BitmapText* text, const std::string& caption, bool centre);
    // The button's child "label", captioned and fitted, centred.
    static void setButtonLabel(Button* button, const std::string& caption);
    // The content size of the sibling named the widget's name + "Bounds"; zero, with one log line
    // naming the missing node, when there is none.
    static Size getTextBounds(const BitmapText* text);
};

}
