// Property lists (XML and binary) through the sprite-sheet reader, the placement file, the
// version file and the local ad lists.
#include "engine/scene/sprite_frame_cache.h"
#include "engine/services/property_list.h"
#include "fuzz/fuzz_support.h"
#include "src/ads/ads_handler.h"
#include "src/ads/placement_handler.h"
#include "src/core/utility.h"
#include "src/delivery/update_version.h"

using namespace raro;
using namespace raro::app;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string pack = raro::fuzz::world() + "Raro/";
    (void)PropertyList::parse(std::string(reinterpret_cast<const char*>(data), size));
    // The same bytes as each of the pack's lists.
    raro::fuzz::writeInput(pack + "INNER-0.plist", data, size);
    SpriteFrameCache::destroyInstance();
    SpriteFrameCache::shared().addSpriteFramesWithFile(pack + "INNER-0.plist");
    raro::fuzz::writeInput(pack + "PlacementConfig.plist", data, size);
    PlacementHandler::getInstance()->loadPlacementConfig();
    raro::fuzz::writeInput(pack + "UpdateVersion.plist", data, size);
    UpdateVersion::getInstance()->updateResouceData();
    raro::fuzz::writeInput(pack + "Ads.plist", data, size);
    AdsHandler::getInstance()->loadParseLocalConfiguration("Ads", pack + "Ads.plist");
    return 0;
}
