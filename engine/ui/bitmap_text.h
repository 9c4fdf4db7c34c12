// The text widget of editor-made layouts: a TrueType label whose font the layout names. It is as
// large as its text unless the layout fixes its size; its alignment places the text inside.
#pragma once

#include "engine/scene/label.h"

namespace raro {

class BitmapText : public Label {
public:
    static RefPtr<BitmapText> create(const std::string& text, const std::string& fontFile, float fontSize);
    const char* typeName() const override { return "BitmapText"; }

    void setTextHorizontalAlignment(TextHAlignment alignment) { setAlignment(alignment, getVerticalAlignment()); }
    void setTextVerticalAlignment(TextVAlignment alignment) { setAlignment(getHorizontalAlignment(), alignment); }
};

}
