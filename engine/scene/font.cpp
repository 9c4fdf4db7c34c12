#include "engine/scene/font.h"

#include "engine/base/log.h"
#include "engine/services/file_utils.h"

#include <SDL2/SDL_ttf.h>

#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace raro {

namespace {
using Key = std::tuple<std::string, int, bool>;
constexpr std::size_t kRememberedWidths = 4096; // per font; all are forgotten when it is full

std::map<Key, std::unique_ptr<Font>>& fonts()
{
    static auto* cache = new std::map<Key, std::unique_ptr<Font>>();
    return *cache;
}

// A font file's bytes, read once for all its sizes and kept as long as its fonts: FreeType reads
// a face through many small seeks and reads, which from memory cost no system calls.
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

TTF_Font* openFont(const std::string& fullPath, int size)
{
    const std::string& bytes = fileBytes(fullPath);
    SDL_RWops* source = bytes.empty() ? nullptr : SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    return source ? TTF_OpenFontRW(source, 1, size) : nullptr;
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
    if (m_font)
        TTF_CloseFont(m_font);
}

Font* Font::get(const std::string& file, int size, bool bold)
{
    if (!TTF_WasInit() && TTF_Init() != 0) {
        Log::write(std::string("font: the font engine cannot start: ") + TTF_GetError());
        return nullptr;
    }
    size = std::max(1, size);
    std::string full = FileUtils::shared().fullPathForFilename(file);
    Key key { full.empty() ? file : full, size, bold };
    auto& cache = fonts();
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second.get();
    static std::set<std::string> reported;
    TTF_Font* handle = full.empty() ? nullptr : openFont(full, size);
    if (!handle) {
        if (reported.insert(file).second)
            Log::write("font: " + file + (full.empty() ? " not found" : " cannot be opened"));
        cache[key] = nullptr;
        return nullptr;
    }
    TTF_SetFontStyle(handle, bold ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
    TTF_SetFontHinting(handle, TTF_HINTING_LIGHT);
    auto* font = new Font(handle);
    cache[key].reset(font);
    return font;
}

int Font::lineHeight() const
{
    return TTF_FontLineSkip(m_font);
}

int Font::ascent() const
{
    return TTF_FontAscent(m_font);
}

int Font::widthOf(const std::string& utf8) const
{
    if (utf8.empty())
        return 0;
    auto known = m_widths.find(utf8);
    if (known != m_widths.end())
        return known->second;
    int width = 0, height = 0;
    TTF_SizeUTF8(m_font, utf8.c_str(), &width, &height);
    if (m_widths.size() >= kRememberedWidths)
        m_widths.clear();
    m_widths.emplace(utf8, width);
    return width;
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
