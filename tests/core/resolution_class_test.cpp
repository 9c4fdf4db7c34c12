/*
 * Checks that an exact class name gives its own scale, while other text, even "hd" or "SD " with a
 * trailing space, falls back to 1.0.
 */
#include "src/core/resolution_class.h"

#include <gtest/gtest.h>

using namespace raro::app;

namespace {

TEST(ResolutionClassTest, EachClassNameGivesItsScaleAndAnyOtherNameTheFullOne)
{
    struct Case {
        const char* name;
        float scale;
    };
    const Case cases[] = {
        { "SD", 0.25f }, { "HD", 0.5f }, { "HDR", 1.0f }, { "", 1.0f }, { "hd", 1.0f }, { "SD ", 1.0f }, { "XHDR", 1.0f },
    };
    for (const Case& row : cases)
        EXPECT_FLOAT_EQ(scaleForResolutionClass(row.name), row.scale) << '"' << row.name << '"';
    // The table agrees with itself: a class's pictures cover the 2048-point design height at its scale.
    for (const ResolutionClass& resolution : kResolutionClasses) {
        EXPECT_FLOAT_EQ(scaleForResolutionClass(resolution.name), resolution.contentScaleFactor);
        // For example, SD needs 2048 * 0.25 = 512 and HD 2048 * 0.5 = 1024.
        EXPECT_FLOAT_EQ(resolution.resourceSize.height, 2048 * resolution.contentScaleFactor) << resolution.name;
    }
}

}
