// UpdateVersion: the version checks and pings of the app. This part reads the installed pack's
// version file and records the pack version.
#pragma once

namespace raro::app {

class UpdateVersion {
public:
    static UpdateVersion* getInstance();
    static void destroyInstance();
    virtual ~UpdateVersion() = default;

    // Reads pack folder + "UpdateVersion.plist" and stores the version for this platform under
    // "localVesrionNo": the first "android" entry, else the last "all" entry (platform names
    // compared ignoring case); empty text when neither is there. False, storing nothing, when the
    // file has no "results".
    bool updateResouceData();

    static constexpr const char* kVersionFile = "UpdateVersion.plist";
};

}
