/*
 * Makes a label with no fixed size and top-left alignment; a failed creation is returned as null.
 */
#include "engine/ui/bitmap_text.h"

namespace raro {

RefPtr<BitmapText> BitmapText::create(const std::string& text, const std::string& fontFile, float fontSize)
{
    auto widget = createInitialized<BitmapText>();
    if (widget)
        widget->setUp(text, fontFile, fontSize, Size(), TextHAlignment::Left, TextVAlignment::Top);
    return widget;
}

}
