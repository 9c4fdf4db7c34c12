/*
 * Keeps a label's text and style and turns them into lines, a line height and a content size.
 * Creation and the setters that affect layout store their values, then call relayout, which
 * measures with a font from Font's cache. Colour and alignment are only stored, as neither changes
 * the line breaks or the size.
 */
#include "engine/scene/label.h"

#include "engine/scene/font.h"

#include <algorithm>
#include <cmath>

namespace raro {

RefPtr<Label> Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment, bool bold)
{
    auto label = createInitialized<Label>();
    if (label)
        label->setUp(text, fontFile, fontSize, dimensions, hAlignment, vAlignment, bold);
    return label;
}

void Label::setUp(const std::string& text, const std::string& fontFile, float fontSize, const Size& dimensions,
                  TextHAlignment hAlignment, TextVAlignment vAlignment, bool bold)
{
    m_text = text;
    m_bold = bold;
    m_fontFile = fontFile;
    m_fontSize = fontSize;
    m_dimensions = dimensions;
    m_hAlignment = hAlignment;
    m_vAlignment = vAlignment;
    relayout();
}

RefPtr<Label> Label::createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                          const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    return createWithTTF(text, fontName, fontSize, dimensions, hAlignment, vAlignment);
}

bool Label::init()
{
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

void Label::setString(const std::string& text)
{
    // The same text again costs no layout.
    if (text == m_text)
        return;
    m_text = text;
    relayout();
}

void Label::setFontSize(float size)
{
    m_fontSize = size;
    relayout();
}

void Label::setTextColor(const Color4B& color)
{
    m_textColor = color;
}

void Label::enableBold()
{
    m_bold = true;
    relayout();
}

void Label::setDimensions(float width, float height)
{
    m_dimensions = Size(width, height);
    relayout();
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v)
{
    m_hAlignment = h;
    m_vAlignment = v;
}

void Label::relayout()
{
    // Fonts come in whole sizes: 17.5 is laid out at 18, and Font::get raises anything below 1 to
    // 1.
    Font* font = Font::get(m_fontFile, static_cast<int>(std::lround(m_fontSize)), m_bold);
    // With no font the text stays one unsplit line and the size is the dimensions as given, zeros
    // included.
    if (!font) {
        m_lines = { m_text };
        m_lineHeight = 0;
        setContentSize(m_dimensions);
        return;
    }
    m_lines = font->layoutLines(m_text, m_dimensions.width);
    m_lineHeight = static_cast<float>(font->lineHeight());
    float widest = 0;
    for (const auto& line : m_lines)
        widest = std::max(widest, static_cast<float>(font->widthOf(line)));
    // A dimension above 0 is kept and any other is fitted to the text: dimensions of 100 by 0 with
    // three lines of height 20 give 100 by 60.
    float width = m_dimensions.width > 0 ? m_dimensions.width : widest;
    float height = m_dimensions.height > 0 ? m_dimensions.height : m_lineHeight * static_cast<float>(m_lines.size());
    setContentSize(Size(width, height));
}

}
