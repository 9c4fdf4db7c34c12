// The sections of `raro-pack check` and what they share while one pack is checked.
#pragma once

#include "tools/pack/findings.h"

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace raro::pack {

struct PackCheck {
    std::string folder; // ends with '/'
    Findings findings;

    struct Frame {
        std::string sheet;   // the sheet that holds it (the last, when several do)
        bool usable { true };// its texture decodes and its rectangle lies inside it
    };
    std::map<std::string, Frame> frames;     // every frame of the twelve sheets
    std::set<std::string> usedFrames;        // frames something asks for
    std::set<std::string> usedFiles;         // pack files the app opens, relative

    // The kinds of file other checks build on. One that is missing or does not read makes the
    // checks built on it meaningless (with no menu, every record matches no sub-category), so
    // they are skipped and said to be, instead of reporting each follow-on fault.
    enum class Source { Menu, Catalogue, Previews, Sheet, Layout };
    struct Unread {
        Source source;
        std::vector<std::string> skipped; // the checks it stopped, in the order met
    };
    std::map<std::string, Unread> unread; // by file
    void markUnread(Source source, const std::string& file);
    // True when every file of the kinds a check needs was read; otherwise the check is noted as
    // skipped under each unread one.
    bool canCheck(std::initializer_list<Source> needs, const std::string& check);
    // One note for each unread file that stopped a check, naming them.
    void noteSkipped();

    // A frame asked for by file at where; an error there when no sheet holds it. True when held,
    // or when a sheet did not read, so that it may be in that one.
    bool requireFrame(const std::string& file, const std::string& where, const std::string& frame);
    // The frame pictures "FOLDER/1.png" ... "FOLDER/N.png" asked for at one place; the missing
    // ones in one error.
    void requireFramePictures(const std::string& file, const std::string& where, const std::string& folder, int count,
                              const std::string& purpose);
    // A picture file of the pack opened by name; an error there when it is missing or does not decode.
    bool requirePicture(const std::string& file, const std::string& where, const std::string& picture);
    bool exists(const std::string& relative) const;
};

void checkSpriteSheets(PackCheck& check);
void checkLayouts(PackCheck& check);
void checkCodeNeeds(PackCheck& check);
void checkContent(PackCheck& check);       // menu, catalogues, previews
void checkPropertyLists(PackCheck& check);
void checkUnused(PackCheck& check);        // after every other section

// The near miss that makes two names differ for the app ("differs only in letter case", ...);
// empty when they are not near.
std::string nearMiss(const std::string& wanted, const std::string& found);
std::string quote(const std::string& text); // 'text'
// A reader's "at byte N" or "at offset N" in fault as the line and column a person finds in an
// editor, both from 1, counted in text, the bytes it read; fault as it is without either.
std::string withLineAndColumn(const std::string& fault, const std::string& text);

}
