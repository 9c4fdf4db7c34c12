// PopupFactory: the ready-made message popups with their fixed texts. Each opens on the parent
// given (normally the running scene's popup layer) and returns the popup, or null when its layout
// cannot be used. None sets buttonCallback.
#pragma once

#include "src/popups/normal_popup.h"

#include <string>
#include <vector>

namespace raro::app {

class PopupFactory {
public:
    // The layout files of the one- and two-button popups, in the pack folder.
    static constexpr const char* kSingleLayout = "NormalPopupSingle.csb";
    static constexpr const char* kDoubleLayout = "NormalPopupDouble.csb";
    static NormalPopup* createVersionUpdatePopup(Node* parent);
    static NormalPopup* createSharePopup(Node* parent);
    static NormalPopup* createRatePopup(Node* parent);
    static NormalPopup* createDownloadFailedPopup(Node* parent);
    static NormalPopup* createDownloadFailedRetryPopup(Node* parent);
    static NormalPopup* createInternetConnectionErrorPopup(Node* parent, const std::string& description);

    // Every factory by its name, for hosts that open popups by name; null for an unknown name.
    static NormalPopup* createByName(const std::string& name, Node* parent, const std::string& description);
    static std::vector<std::string> names();
};

}
