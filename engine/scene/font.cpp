#include "engine/scene/font.h"

#include "engine/base/log.h"
#include "engine/scene/sdl_library.h"
#include "engine/services/file_utils.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace raro {

namespace {
using Key = std::tuple<std::string, int, bool>;
constexpr unsigned kDirectCharacters = 0x800; // every Latin, Greek, Cyrillic, Hebrew and Arabic letter
constexpr unsigned kUnknownGlyph = ~0u;
constexpr unsigned kNoGlyph = ~0u - 1;
constexpr std::size_t kRememberedWidths = 4096; // per font; all are forgotten when it is full
// Light hinting, as the fonts are drawn.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;

// 26.6 fixed point to whole pixels, rounded down and up.
int floorPixels(FT_Pos value)
{
    return static_cast<int>((value & -64) / 64);
}
int ceilPixels(FT_Pos value)
{
    return floorPixels(value + 63);
}

// Found without building a key: the path, size and style compare as the key's.
std::map<Key, std::unique_ptr<Font>, std::less<>>& fonts()
{
    static auto* cache = new std::map<Key, std::unique_ptr<Font>, std::less<>>();
    return *cache;
}

// The FreeType instance every font is measured with; null when it cannot start.
FT_Library fontEngine()
{
    static FT_Library engine = [] {
        FT_Library started = nullptr;
        return FT_Init_FreeType(&started) == 0 ? started : nullptr;
    }();
    return engine;
}

// A font file's bytes, read once for all its sizes and kept for the process: FreeType reads a
// face through many small reads, which from memory cost no system calls.
const std::string& fileBytes(const std::string& fullPath)
{
    static auto* files = new std::map<std::string, std::string>();
    auto found = files->find(fullPath);
    if (found != files->end())
        return found->second;
    std::string bytes = FileUtils::shared().getStringFromFile(fullPath);
    static const std::string unreadable;
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return unreadable; // not kept: the next size tries the file again
    return files->emplace(fullPath, std::move(bytes)).first->second;
}

// The Unicode character map SDL2_ttf picks: full Unicode first, then the 16-bit ones.
void chooseCharacterMap(FT_Face face)
{
    auto pick = [face](auto wanted) {
        for (int i = 0; i < face->num_charmaps; ++i) {
            if (wanted(face->charmaps[i])) {
                FT_Set_Charmap(face, face->charmaps[i]);
                return true;
            }
        }
        return false;
    };
    if (pick([](FT_CharMap map) { return map->platform_id == 3 && map->encoding_id == 10; }))
        return;
    pick([](FT_CharMap map) {
        return (map->platform_id == 3 && (map->encoding_id == 1 || map->encoding_id == 0)) || (map->platform_id == 2 && map->encoding_id == 1)
               || map->platform_id == 0;
    });
}

// Byte length of the UTF-8 sequence that starts with this byte.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead >> 5) == 0x6)
        return 2;
    if ((lead >> 4) == 0xe)
        return 3;
    if ((lead >> 3) == 0x1e)
        return 4;
    return 1;
}
}

Font::~Font()
{
    if (m_drawable)
        sdl()->TTF_CloseFont(m_drawable);
    if (m_buffer)
        hb_buffer_destroy(m_buffer);
    if (m_shaper)
        hb_font_destroy(m_shaper);
    if (m_measured)
        hb_font_destroy(m_measured);
    if (m_face)
        FT_Done_Face(m_face);
}

// The steps and their order are SDL2_ttf's when it opens a font and is given its style and
// hinting, so that shaping and glyph boxes come out the same.
bool Font::open()
{
    if (FT_New_Memory_Face(fontEngine(), reinterpret_cast<const FT_Byte*>(m_bytes.data()), static_cast<FT_Long>(m_bytes.size()), 0, &m_face) != 0) {
        m_face = nullptr;
        return false;
    }
    chooseCharacterMap(m_face);
    m_measured = hb_ft_font_create(m_face, nullptr);
    m_buffer = hb_buffer_create();
    if (!m_measured || !hb_buffer_allocation_successful(m_buffer))
        return false;
    if (FT_IS_SCALABLE(m_face)) {
        if (FT_Set_Char_Size(m_face, 0, static_cast<FT_F26Dot6>(m_size) * 64, 0, 0) != 0)
            return false;
        FT_Fixed scale = m_face->size->metrics.y_scale;
        m_ascent = ceilPixels(FT_MulFix(m_face->ascender, scale));
        m_lineSkip = ceilPixels(FT_MulFix(m_face->height, scale));
    } else {
        if (m_face->num_fixed_sizes <= 0 || FT_Select_Size(m_face, std::min(m_size, m_face->num_fixed_sizes - 1)) != 0)
            return false;
        m_ascent = ceilPixels(m_face->size->metrics.ascender);
        m_lineSkip = ceilPixels(m_face->size->metrics.height);
    }
    hb_ft_font_changed(m_measured);
    // A face that is bold already is not made bolder.
    if (m_bold && !(m_face->style_flags & FT_STYLE_FLAG_BOLD))
        m_overhang = m_face->size->metrics.y_ppem / 10;
    hb_ft_font_set_load_flags(m_measured, kLoadFlags);
    // Made once the size is set, so it takes the same scale; all it does not answer itself it asks
    // m_measured.
    m_shaper = hb_font_create_sub_font(m_measured);
    hb_font_set_funcs(m_shaper, rememberingFuncs(), const_cast<Font*>(this), nullptr);
    m_glyphs.resize(static_cast<std::size_t>(std::max<FT_Long>(m_face->num_glyphs, 0)));
    m_characterGlyphs.assign(kDirectCharacters, kUnknownGlyph);
    return true;
}

bool Font::nominalGlyph(unsigned codepoint, unsigned& glyph) const
{
    unsigned* known = nullptr;
    if (codepoint < kDirectCharacters) {
        known = &m_characterGlyphs[codepoint];
    } else {
        auto found = m_otherCharacterGlyphs.find(codepoint);
        known = found == m_otherCharacterGlyphs.end() ? nullptr : &found->second;
    }
    if (!known || *known == kUnknownGlyph) {
        hb_codepoint_t found = 0;
        unsigned result = hb_font_get_nominal_glyph(m_measured, codepoint, &found) ? found : kNoGlyph;
        if (known)
            *known = result;
        else
            known = &m_otherCharacterGlyphs.emplace(codepoint, result).first->second;
    }
    if (*known == kNoGlyph)
        return false;
    glyph = *known;
    return true;
}

hb_font_funcs_t* Font::rememberingFuncs()
{
    static hb_font_funcs_t* funcs = [] {
        hb_font_funcs_t* made = hb_font_funcs_create();
        hb_font_funcs_set_nominal_glyph_func(
            made,
            [](hb_font_t*, void* font, hb_codepoint_t codepoint, hb_codepoint_t* glyph, void*) -> hb_bool_t {
                return static_cast<const Font*>(font)->nominalGlyph(codepoint, *glyph);
            },
            nullptr, nullptr);
        // As many characters as have a glyph, from the first on.
        hb_font_funcs_set_nominal_glyphs_func(
            made,
            [](hb_font_t*, void* font, unsigned count, const hb_codepoint_t* codepoint, unsigned codepointStride,
               hb_codepoint_t* glyph, unsigned glyphStride, void*) -> unsigned {
                unsigned done = 0;
                for (; done < count && static_cast<const Font*>(font)->nominalGlyph(*codepoint, *glyph); ++done) {
                    codepoint = reinterpret_cast<const hb_codepoint_t*>(reinterpret_cast<const char*>(codepoint) + codepointStride);
                    glyph = reinterpret_cast<hb_codepoint_t*>(reinterpret_cast<char*>(glyph) + glyphStride);
                }
                return done;
            },
            nullptr, nullptr);
        hb_font_funcs_make_immutable(made);
        return made;
    }();
    return funcs;
}

Font* Font::get(const std::string& file, int size, bool bold)
{
    if (!fontEngine()) {
        Log::write("font: the font engine cannot start: FreeType did not initialise");
        return nullptr;
    }
    size = std::max(1, size);
    std::string full = FileUtils::shared().fullPathForFilename(file);
    const std::string& path = full.empty() ? file : full;
    auto& cache = fonts();
    auto found = cache.find(std::tie(path, size, bold));
    if (found != cache.end())
        return found->second.get();
    Key key { path, size, bold };
    static std::set<std::string> reported;
    std::unique_ptr<Font> font;
    const std::string* bytes = full.empty() ? nullptr : &fileBytes(full);
    if (bytes && !bytes->empty()) {
        font.reset(new Font(*bytes, size, bold));
        if (!font->open())
            font.reset();
    }
    if (!font) {
        if (reported.insert(file).second)
            Log::write("font: " + file + (full.empty() ? " not found" : " cannot be opened"));
        cache[key] = nullptr;
        return nullptr;
    }
    return (cache[key] = std::move(font)).get();
}

const Font::Glyph* Font::glyph(unsigned index) const
{
    // An index beyond the face's count is loaded (or refused) on each use, valid until the next call.
    Glyph& known = index < m_glyphs.size() ? m_glyphs[index] : (m_outsideGlyph = Glyph());
    if (known.loaded)
        return &known;
    if (FT_Load_Glyph(m_face, index, kLoadFlags) != 0)
        return nullptr;
    FT_GlyphSlot slot = m_face->glyph;
    Glyph box { slot->bitmap_left, static_cast<int>(slot->bitmap.width), true };
    // A FreeType that gives no bitmap box for an unrendered outline: the box from its metrics.
    if (slot->bitmap_left == 0 && slot->bitmap_top == 0 && slot->bitmap.rows == 0 && slot->bitmap.width == 0) {
        box.left = floorPixels(slot->metrics.horiBearingX);
        box.width = ceilPixels(slot->metrics.horiBearingX + slot->metrics.width) - box.left;
    }
    box.width += m_overhang;
    return &(known = box);
}

// The horizontal extent of the shaped text's glyph boxes and pen advance, in whole pixels.
int Font::measure(const std::string& utf8) const
{
    // One buffer a font, emptied for each text: its room is kept from text to text.
    hb_buffer_t* buffer = m_buffer;
    hb_buffer_reset(buffer);
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, HB_SCRIPT_UNKNOWN);
    hb_buffer_add_utf8(buffer, utf8.c_str(), -1, 0, -1);
    hb_shape(m_shaper, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    int pen = 0, minX = 0, maxX = 0;
    bool measured = true;
    for (unsigned i = 0; i < count && measured; ++i) {
        const Glyph* box = glyph(infos[i].codepoint);
        measured = box != nullptr;
        if (!measured)
            break;
        int left = floorPixels(pen + positions[i].x_offset) + box->left;
        pen += positions[i].x_advance;
        minX = std::min(minX, left);
        maxX = std::max(maxX, left + box->width);
    }
    if (!measured)
        return 0;
    maxX = std::max(maxX, floorPixels(pen));
    return maxX - minX;
}

int Font::widthOf(const std::string& utf8) const
{
    if (utf8.empty())
        return 0;
    auto known = m_widths.find(utf8);
    if (known != m_widths.end())
        return known->second;
    int width = measure(utf8);
    if (m_widths.size() >= kRememberedWidths)
        m_widths.clear();
    m_widths.emplace(utf8, width);
    return width;
}

TTF_Font* Font::drawable() const
{
    if (m_drawableTried)
        return m_drawable;
    m_drawableTried = true;
    const SdlLibrary* library = sdl();
    if (!library)
        return nullptr;
    if (!library->TTF_WasInit() && library->TTF_Init() != 0) {
        Log::write(std::string("font: the font engine cannot start: ") + library->SDL_GetError());
        return nullptr;
    }
    SDL_RWops* source = library->SDL_RWFromConstMem(m_bytes.data(), static_cast<int>(m_bytes.size()));
    m_drawable = source ? library->TTF_OpenFontRW(source, 1, m_size) : nullptr;
    if (!m_drawable) {
        Log::write(std::string("font: a font cannot be opened for drawing: ") + library->SDL_GetError());
        return nullptr;
    }
    library->TTF_SetFontStyle(m_drawable, m_bold ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
    library->TTF_SetFontHinting(m_drawable, TTF_HINTING_LIGHT);
    return m_drawable;
}

void Font::closeAll()
{
    fonts().clear();
}

std::vector<std::string> Font::layoutLines(const std::string& utf8, float wrapWidth) const
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t end = utf8.find('\n', start);
        std::string paragraph = utf8.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (wrapWidth <= 0) {
            lines.push_back(paragraph);
        } else {
            std::string line;
            std::size_t i = 0;
            while (i < paragraph.size()) {
                std::size_t wordEnd = paragraph.find(' ', i);
                std::string word = paragraph.substr(i, wordEnd == std::string::npos ? std::string::npos : wordEnd - i);
                i = wordEnd == std::string::npos ? paragraph.size() : wordEnd + 1;
                std::string candidate = line.empty() ? word : line + " " + word;
                if (widthOf(candidate) <= wrapWidth) {
                    line = candidate;
                    continue;
                }
                if (!line.empty())
                    lines.push_back(line);
                line.clear();
                // Break a word that does not fit a line on its own between characters.
                std::string piece;
                for (std::size_t c = 0; c < word.size();) {
                    std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(word[c])), word.size() - c);
                    std::string next = piece + word.substr(c, length);
                    if (!piece.empty() && widthOf(next) > wrapWidth) {
                        lines.push_back(piece);
                        piece = word.substr(c, length);
                    } else {
                        piece = next;
                    }
                    c += length;
                }
                line = piece;
            }
            lines.push_back(line);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

}
