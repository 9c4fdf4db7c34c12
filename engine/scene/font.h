// TrueType fonts through SDL2_ttf (FreeType): the one font engine that both measures and draws
// text, so a label's size is the size of what is drawn. Sizes are in design points.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace raro {

class Font {
public:
    // The font file (resolved along the search paths) at a size, optionally bold; null (logged
    // once per file) when it cannot be opened. Fonts are cached and live until the process ends.
    static Font* get(const std::string& file, int size, bool bold);

    int lineHeight() const;                    // distance between two baselines
    int ascent() const;
    // The width of a text as drawn. Shaping is the dear part of a label, so each font remembers
    // the widths of the last few thousand texts it measured (a list rebuilt measures the same ones).
    int widthOf(const std::string& utf8) const;
    // Closes every font, and so forgets every width, as in a process that has opened none; no
    // caller keeps a font between two get() calls.
    static void closeAll();
    // Lines of text as drawn: split at '\n', then, with a wrap width above 0, broken between words
    // (a word wider than the width is broken between characters).
    std::vector<std::string> layoutLines(const std::string& utf8, float wrapWidth) const;
    TTF_Font* handle() const { return m_font; }

    ~Font();

private:
    explicit Font(TTF_Font* font) : m_font(font) {}
    TTF_Font* m_font;
    mutable std::unordered_map<std::string, int> m_widths;
};

}
