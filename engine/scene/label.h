// A line or block of TrueType text. With no dimensions the label is as large as its text; with a
// width the text wraps at it and the height grows with the text (or stays at a given height).
// The font file is resolved along the search paths; a font that cannot be opened gives a label of
// size zero and one log line.
#pragma once

#include "engine/scene/node.h"

#include <string>
#include <vector>

namespace raro {

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

struct Color4B {
    unsigned char r { 255 }, g { 255 }, b { 255 }, a { 255 };
};

class Label : public Node {
public:
    // A TrueType label; dimensions (0, 0) size it to its text. A label made bold here is measured
    // once, where enableBold() measures it again.
    static RefPtr<Label> createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                       const Size& dimensions = Size(), TextHAlignment hAlignment = TextHAlignment::Left,
                                       TextVAlignment vAlignment = TextVAlignment::Top, bool bold = false);
    // The platform's system-font style: the font name is resolved like a font file.
    static RefPtr<Label> createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                              const Size& dimensions = Size(), TextHAlignment hAlignment = TextHAlignment::Left,
                                              TextVAlignment vAlignment = TextVAlignment::Top);
    bool init() override;
    const char* typeName() const override { return "Label"; }
    const std::string* displayedText() const override { return &m_text; }

    void setString(const std::string& text);
    const std::string& getString() const { return m_text; }
    void setFontSize(float size);
    float getFontSize() const { return m_fontSize; }
    const std::string& getFontFile() const { return m_fontFile; }
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return m_textColor; }
    void enableBold();
    bool isBold() const { return m_bold; }
    void setDimensions(float width, float height);
    void setWidth(float width) { setDimensions(width, m_dimensions.height); }
    const Size& getDimensions() const { return m_dimensions; }
    void setAlignment(TextHAlignment h, TextVAlignment v);
    TextHAlignment getHorizontalAlignment() const { return m_hAlignment; }
    TextVAlignment getVerticalAlignment() const { return m_vAlignment; }

    // The text as laid out: its lines and the height of one line, in points.
    const std::vector<std::string>& getLines() const { return m_lines; }
    float getLineHeight() const { return m_lineHeight; }

protected:
    void setUp(const std::string& text, const std::string& fontFile, float fontSize, const Size& dimensions,
               TextHAlignment hAlignment, TextVAlignment vAlignment, bool bold = false);

private:
    void relayout();

    std::string m_text;
    std::string m_fontFile;
    float m_fontSize { 12 };
    Color4B m_textColor;
    bool m_bold { false };
    Size m_dimensions;
    TextHAlignment m_hAlignment { TextHAlignment::Left };
    TextVAlignment m_vAlignment { TextVAlignment::Top };
    std::vector<std::string> m_lines;
    float m_lineHeight { 0 };
};

}
