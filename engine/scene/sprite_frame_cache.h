// The sprite-frame cache: the frames of sprite sheets, looked up by frame name.
//
// A sheet is a property list in the common sprite-sheet form: a "frames" dictionary keyed by frame
// name, and "metadata" naming the texture picture beside the list ("textureFileName", or
// "realTextureFileName"; the list's own name with ".png" when neither is given). A frame entry is
// read in either of its two usual spellings:
//   "frame" "{{x,y},{w,h}}", "offset" "{x,y}", "rotated", "sourceSize" "{w,h}"
//   "textureRect", "spriteOffset", "textureRotated", "spriteSourceSize"
// A sheet too large for one texture comes in parts: the first list's "metadata" gives "parts" N,
// and parts 2 to N are lists beside it named by partName ("INNER-0-part2.plist"), each with its
// own texture; reading the first reads them all, and a missing part fails the whole sheet.
// A sheet already added (by full path) is ignored. A missing or unreadable sheet, or a missing
// texture, is logged once per sheet; a later frame of the same name replaces an earlier one.
#pragma once

#include "engine/base/result.h"
#include "engine/scene/sprite_frame.h"

#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace raro {

class SpriteFrameCache {
public:
    static SpriteFrameCache& shared();
    static void destroyInstance();

    // One sheet as the cache reads it: the texture beside the list and the frames, by name order.
    struct Sheet {
        std::string texturePath;                // the first part's
        std::vector<std::string> partPaths;     // the lists of parts 2 to N, in order
        std::vector<std::string> texturePaths;  // every part's texture, the first part's first
        std::vector<RefPtr<SpriteFrame>> frames; // each naming its own part's texture
    };
    static constexpr int kMostParts = 64;
    // The name of part `part` (2 or more) of a sheet or its texture: "INNER-0.plist" gives
    // "INNER-0-part2.plist", "INNER-0.png" "INNER-0-part2.png".
    static std::string partName(const std::string& name, int part);
    // Reads the sheet at a full path without adding it or logging; the fault when it cannot be
    // read or has no "frames" dictionary.
    static Result<Sheet> readSheet(const std::string& fullPath);

    // Adds the frames of the sheet at path (resolved along the search paths); false when the sheet
    // could not be read (nothing is added then).
    bool addSpriteFramesWithFile(const std::string& path);
    bool isSheetLoaded(const std::string& path) const;
    // Adds one frame under a name, replacing a frame of the same name.
    void addSpriteFrame(const RefPtr<SpriteFrame>& frame, const std::string& name);
    SpriteFrame* getSpriteFrameByName(const std::string& name) const; // null when absent
    std::size_t frameCount() const { return m_frames.size(); }
    // The frames named folder + "/" + N + ".png" with N a positive decimal written as "%d" writes
    // it, by N ascending; empty when the folder holds none. One lookup for a whole animation, and
    // its frames side by side in memory.
    using NumberedFrames = std::vector<std::pair<int, RefPtr<SpriteFrame>>>;
    const NumberedFrames& numberedFrames(const std::string& folder) const;

private:
    SpriteFrameCache() = default;
    void store(const std::string& name, RefPtr<SpriteFrame> frame);

    std::unordered_map<std::string, RefPtr<SpriteFrame>> m_frames;
    std::unordered_map<std::string, NumberedFrames> m_numberedFrames; // by folder, the same frames as m_frames
    std::set<std::string> m_loadedSheets;
    std::set<std::string> m_reportedSheets;
};

}
