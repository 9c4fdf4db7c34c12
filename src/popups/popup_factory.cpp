/*
 * Opens message popups with preset texts by handing them to NormalPopup's one-button or two-button
 * creator. Callers use a factory directly or go through createByName, which searches kEntries.
 * names lists the same table, so each listed name can be opened; a new factory needs a row there
 * to be reachable by name.
 */
#include "src/popups/popup_factory.h"

namespace raro::app {

namespace {
// Bare file names, since NormalPopup's creators put the cache path in front of them.
constexpr const char* kSingle = PopupFactory::kSingleLayout;
constexpr const char* kDouble = PopupFactory::kDoubleLayout;
}

NormalPopup* PopupFactory::createVersionUpdatePopup(Node* parent)
{
    return NormalPopup::createSingleButtonPopup(parent, "UPDATE AVAILABLE", "Do you want to get our new version?", "UPDATE", kSingle);
}

NormalPopup* PopupFactory::createSharePopup(Node* parent)
{
    return NormalPopup::createDoubleButtonPopup(parent, "special_offer_share_msg_title", "special_offer_share_msg_desc",
                                                "special_offer_share_btn_share", "special_offer_share_btn_close", kDouble);
}

NormalPopup* PopupFactory::createRatePopup(Node* parent)
{
    return NormalPopup::createDoubleButtonPopup(parent, "rate_title", "rate_desc", "Yes_button", "No_button", kDouble);
}

NormalPopup* PopupFactory::createDownloadFailedPopup(Node* parent)
{
    // "Close_button" is the text of the single answer button, so tapping it reports Positive; the
    // layout's separate close button leaves None.
    return NormalPopup::createSingleButtonPopup(parent, "Download_fail_title", "Download_fail_desc", "Close_button", kSingle);
}

NormalPopup* PopupFactory::createDownloadFailedRetryPopup(Node* parent)
{
    return NormalPopup::createSingleButtonPopup(parent, "Download_fail_title", "Download_fail_desc_retry", "Ok_button", kSingle);
}

NormalPopup* PopupFactory::createInternetConnectionErrorPopup(Node* parent, const std::string& description)
{
    return NormalPopup::createSingleButtonPopup(parent, "Internet_error", description, "Ok_button", kSingle);
}

namespace {
// One function signature for all rows: the lambdas capture nothing, so they convert to plain
// function pointers, and they drop the description that their factories do not take.
struct Entry {
    const char* name;
    NormalPopup* (*create)(Node*, const std::string&);
};
const Entry kEntries[] = {
    { "createVersionUpdatePopup", [](Node* p, const std::string&) { return PopupFactory::createVersionUpdatePopup(p); } },
    { "createSharePopup", [](Node* p, const std::string&) { return PopupFactory::createSharePopup(p); } },
    { "createRatePopup", [](Node* p, const std::string&) { return PopupFactory::createRatePopup(p); } },
    { "createDownloadFailedPopup", [](Node* p, const std::string&) { return PopupFactory::createDownloadFailedPopup(p); } },
    { "createDownloadFailedRetryPopup", [](Node* p, const std::string&) { return PopupFactory::createDownloadFailedRetryPopup(p); } },
    { "createInternetConnectionErrorPopup", &PopupFactory::createInternetConnectionErrorPopup },
};
}

// The name must match exactly, including case: "createRatePopup" opens the two-button popup,
// "RatePopup" gives null. A popup that cannot be built also gives null, so the result alone does
// not tell the two cases apart.
NormalPopup* PopupFactory::createByName(const std::string& name, Node* parent, const std::string& description)
{
    for (const auto& entry : kEntries) {
        if (name == entry.name)
            return entry.create(parent, description);
    }
    return nullptr;
}

std::vector<std::string> PopupFactory::names()
{
    std::vector<std::string> list;
    for (const auto& entry : kEntries)
        list.push_back(entry.name);
    return list;
}

}
