// TrueType fonts. Text is measured with FreeType and HarfBuzz directly, exactly as SDL2_ttf
// measures what it draws (same shaping, same hinted glyph boxes), so a label's size is the size of
// what is drawn while a run that draws nothing never loads SDL2. Drawing opens the same font in
// SDL2_ttf on first use. Sizes are in design points.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _TTF_Font TTF_Font;
typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_font_t hb_font_t;
typedef struct hb_buffer_t hb_buffer_t;
typedef struct hb_font_funcs_t hb_font_funcs_t;

namespace raro {

class Font {
public:
    // The font file (resolved along the search paths) at a size, optionally bold; null (logged
    // once per file) when it cannot be opened. Fonts are cached and live until the process ends.
    static Font* get(const std::string& file, int size, bool bold);

    int lineHeight() const { return m_lineSkip; } // distance between two baselines
    int ascent() const { return m_ascent; }
    // The width of a text as drawn. Shaping is the dear part of a label, so each font remembers
    // the widths of the last few thousand texts it measured (a list rebuilt measures the same ones).
    int widthOf(const std::string& utf8) const;
    // Closes every font, and so forgets every width, as in a process that has opened none; no
    // caller keeps a font between two get() calls.
    static void closeAll();
    // Lines of text as drawn: split at '\n', then, with a wrap width above 0, broken between words
    // (a word wider than the width is broken between characters).
    std::vector<std::string> layoutLines(const std::string& utf8, float wrapWidth) const;
    // The same font in SDL2_ttf, for drawing: opened on the first call; null (logged) when SDL2 or
    // the font cannot be opened there.
    TTF_Font* drawable() const;

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

private:
    struct Glyph {
        int left { 0 }, width { 0 };
        bool loaded { false };
    };
    Font(const std::string& bytes, int size, bool bold) : m_bytes(bytes), m_size(size), m_bold(bold) {}
    bool open();
    const Glyph* glyph(unsigned index) const; // null when it cannot be loaded
    int measure(const std::string& utf8) const;
    // The glyph of a character as the drawing font finds it (false when it has none), remembered.
    bool nominalGlyph(unsigned codepoint, unsigned& glyph) const;
    static hb_font_funcs_t* rememberingFuncs();

    const std::string& m_bytes; // the file's bytes, kept for the process
    int m_size;
    bool m_bold;
    FT_Face m_face { nullptr };
    hb_font_t* m_measured { nullptr }; // FreeType's view of the face, as the drawing library shapes with
    // Shapes with m_measured but remembers the glyph of each character: finding it in the
    // character map is a large part of shaping a short text.
    hb_font_t* m_shaper { nullptr };
    hb_buffer_t* m_buffer { nullptr }; // reused by every measure()
    int m_ascent { 0 };
    int m_lineSkip { 0 };
    int m_overhang { 0 }; // the width bold adds to each glyph, when the face itself is not bold
    // By glyph index, loaded on first use.
    mutable std::vector<Glyph> m_glyphs;
    mutable Glyph m_outsideGlyph;
    // Glyph of each character below kDirectCharacters by code point (kUnknownGlyph while not yet
    // looked up, kNoGlyph when the font has none), the others in the map.
    mutable std::vector<unsigned> m_characterGlyphs;
    mutable std::unordered_map<unsigned, unsigned> m_otherCharacterGlyphs;
    mutable std::unordered_map<std::string, int> m_widths;
    mutable TTF_Font* m_drawable { nullptr };
    mutable bool m_drawableTried { false };
};

}
