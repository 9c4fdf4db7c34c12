/*
 * Saves the starting values of the app's globals and puts them back when the app is ended inside a
 * running process. One tuple of references serves both directions, so a global takes part in the
 * reset only if it is listed there.
 */
#include "src/app/process_state.h"

#include "engine/base/instance_slot.h"

#include "src/core/utility.h"

#include <tuple>

namespace raro::app {

namespace {

auto utilityGlobals()
{
    return std::tie(Utility::isAppInForeGround, Utility::m_isfirstload, Utility::ServerPrority, Utility::isInternetConnected,
                    Utility::isNetActive, Utility::isZipError, Utility::isSpriteSheetsLoaded, Utility::MoreApps,
                    Utility::screensChangedCount, Utility::popupLayerName, Utility::resourceTYPE, Utility::CateName,
                    Utility::subCateName, Utility::ineerCateName, Utility::btncount, Utility::boolcond, Utility::_eximgString,
                    Utility::actionid, Utility::prewvalue, Utility::imgsnumber, Utility::previewPosition);
}

auto utilityValues()
{
    // make_tuple copies what the references point to, so later changes to the globals do not reach
    // the saved values.
    return std::apply([](auto&... value) { return std::make_tuple(value...); }, utilityGlobals());
}

const decltype(utilityValues())& firstUtilityValues()
{
    // Filled on the first call and unchanged afterwards. Were endProcessState the first caller, it
    // would save the values current at that moment and the reset would change nothing.
    static const auto values = utilityValues();
    return values;
}

}

void rememberFirstProcessState()
{
    firstUtilityValues();
}

void endProcessState()
{
    endProcessInstances();
    // Assigning to the tuple of references writes into the globals themselves. It comes after the
    // instances have ended, so whatever their destructors leave in the globals is overwritten too.
    utilityGlobals() = firstUtilityValues();
}

}
