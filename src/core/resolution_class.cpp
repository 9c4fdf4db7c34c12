/*
 * Maps a frame height to a resolution class and a class name to its scale, both from one table.
 * The height lookup relies on the table's order, as it picks entries by index.
 */
#include "src/core/resolution_class.h"

namespace raro::app {

const ResolutionClass kResolutionClasses[3] = {
    { "HDR", Size(1152, 2048), 1.0f },
    { "HD", Size(576, 1024), 0.5f },
    { "SD", Size(288, 512), 0.25f },
};

const ResolutionClass& resolutionClassForFrameHeight(float frameHeight)
{
    // The limits belong to the lower class: 1280 gives "HD" and 640 gives "SD".
    if (frameHeight > 1280)
        return kResolutionClasses[0];
    if (frameHeight > 640)
        return kResolutionClasses[1];
    return kResolutionClasses[2];
}

float scaleForResolutionClass(const std::string& name)
{
    for (const ResolutionClass& resolution : kResolutionClasses) {
        if (name == resolution.name)
            return resolution.contentScaleFactor;
    }
    return 1.0f;
}

}
