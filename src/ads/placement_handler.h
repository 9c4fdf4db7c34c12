// PlacementHandler: the named moments at which an ad may appear, from the pack's
// "PlacementConfig.plist" and updated by the maker's server. Every counted hit advances one shared
// counter; a placement fires its full-screen formats once the counter has reached its screen count,
// and shows or hides the banner on every counted hit.
#pragma once

#include "engine/base/variant.h"
#include "engine/base/weak_ptr.h"
#include "engine/services/http_client.h"
#include "src/ads/placement_model.h"

#include <map>
#include <string>

namespace raro::app {

class PlacementHandler {
public:
    static constexpr std::size_t kMinimumNames = 6;
    static constexpr const char* kLocalFile = "PlacementConfig.plist";

    static PlacementHandler* getInstance();
    static void destroyInstance();
    virtual ~PlacementHandler() = default;

    bool init() { return true; }
    void initializePlacement();
    void loadPlacementConfig();
    void parsePlacementConfig(VariantMap& root);
    // One element of the local file's "results" as a placement (useless when no flag is active),
    // and the table name it is stored under.
    static RefPtr<PlacementModel> placementFromConfig(const VariantMap& fields);
    static std::string configName(const VariantMap& fields);
    void loadServerData();
    void onHttpRequestCompleted(HttpClient* client, HttpResponse* response);
    bool updatePlacements(const std::string& name, const std::string& interstitial, const std::string& banner,
                          const std::string& video, int32_t screenCount);

    // The entry point the screens call; names are lower-cased inside.
    static void showPlacementAt(const std::string& name);
    void _showPlacementAt(const std::string& name);
    void _checkAndShowPlacementAt(const std::string& name);
    bool canRunPlacement(const std::string& name);
    void increaseScreenCount();

    // The table: lower-case name to placement, null where a name was only looked up.
    const std::map<std::string, RefPtr<PlacementModel>>& placements() const { return m_placements; }

private:
    PlacementModel* lookUp(const std::string& name); // adds the name with no placement when absent

    std::map<std::string, RefPtr<PlacementModel>> m_placements;
    // Its requests still under way when it goes are cancelled.
    HttpClient::Owned m_transfers;
    // Answers that arrive after destroyInstance find no handler.
    WeakPtrFactory<PlacementHandler> m_weakFactory { this }; // last member
};

}
