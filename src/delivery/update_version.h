// UpdateVersion: keeps the app and its content pack current and tells the maker's server who uses
// the app: a store-version check that may offer an app update, a content-version check that may
// download a newer pack, a new-user registration, active and inactive pings, and the reading of
// a freshly unpacked pack's version file. Answers arrive later, on the main thread; they touch
// only global state, and one that arrives after destroyInstance does nothing.
#pragma once

#include "engine/base/variant.h"
#include "engine/base/weak_ptr.h"
#include "engine/services/http_client.h"

namespace raro::app {

class UpdateVersion {
public:
    static constexpr const char* kUserName = "Somatia";
    static constexpr const char* kGender = "unKnown";
    static constexpr int kLevelNumber = 1;

    static UpdateVersion* getInstance();
    static void destroyInstance();
    virtual ~UpdateVersion() = default;

    // The three checks send nothing and return false while the app is in the background.
    bool checkStoreUpdateNeeded();
    bool checkLevelUpdateNeeded();
    bool userupdate();
    void useractive();
    void userinactive();
    // Offers the app update on the main menu's popup layer; asks again at the next main menu
    // when the main menu is not the running scene.
    void showUpdateAlert();
    // Reads pack folder + "UpdateVersion.plist" and stores the version for this platform under
    // "localVesrionNo": the first "android" entry, else the last "all" entry (platform names
    // compared ignoring case); empty text when neither is there. False, storing nothing, when the
    // file has no "results".
    bool updateResouceData();

    // The answers' handlers, called with the finished request.
    void onStoreVersion(HttpClient* client, HttpResponse* response);
    void onLevelVersion(HttpClient* client, HttpResponse* response);
    void onUserInsert(HttpClient* client, HttpResponse* response);
    void onUserActive(HttpClient* client, HttpResponse* response);
    void onUserInactive(HttpClient* client, HttpResponse* response);

private:
    using AnswerHandler = void (UpdateVersion::*)(HttpClient*, HttpResponse*);
    // Posts body to the server path; the answer goes to handler while this instance lives.
    void post(const char* path, const std::string& body, AnswerHandler handler);

    // Its requests still under way when it goes are cancelled.
    HttpClient::Owned m_transfers;
    WeakPtrFactory<UpdateVersion> m_weakFactory { this }; // last member
};

}
