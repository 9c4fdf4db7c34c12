// The maker's server as the app talks to it, in one place: the form endpoints' paths, the paths of
// the content packs and of the promoted apps' pictures, and the numbered field names of the
// answers. The handlers, the demo server (tools/devserver) and the tests name them from here.
#pragma once

namespace raro::app::ServerContract {

// The form endpoints, each POSTed "gameId=...".
namespace Path {
constexpr const char* downloadsNotice = "/newparse/andgamedownloads.php";
constexpr const char* storeVersion = "/newparse/andversion.php";
constexpr const char* levelUpdate = "/newparse/andlevelupdate.php";
constexpr const char* userInsert = "/newparse/userinsert.php";
constexpr const char* activeUsers = "/newparse/andactiveusers.php";
constexpr const char* inactiveUser = "/newparse/anduserinactive.php";
constexpr const char* ads = "/newparse/ads.php";
constexpr const char* placements = "/newparse/placements.php";
constexpr const char* moreAppsSwitch = "/newparse/moreapps.php";
constexpr const char* moreAppsCatalogue = "/newparse/moreappsdata.php";
}

constexpr const char* kFormPaths[] = { Path::downloadsNotice, Path::storeVersion, Path::levelUpdate, Path::userInsert,
                                       Path::activeUsers,     Path::inactiveUser, Path::ads,         Path::placements,
                                       Path::moreAppsSwitch,  Path::moreAppsCatalogue };

// A content pack: the app's folder name, its platform and its resolution class.
constexpr const char* kPackPathFormat = "/vantorweb/%s/new/%s/%s/data.zip";
// The promoted apps' pictures: the app's folder name.
constexpr const char* kPicturesPathFormat = "/vantorweb/%s/MOREAPPS/data.zip";

// The answers' fields, numbered from 1 (format(Field::network, i)).
namespace Field {
constexpr const char* network = "network_%d";
constexpr const char* android = "android_%d";
constexpr const char* placement = "Placement_%d";
constexpr const char* interstitial = "Interstitial_%d";
constexpr const char* banner = "Banner_%d";
constexpr const char* videoAd = "VideoAd_%d";
constexpr const char* screenCount = "ScreenCount_%d";
constexpr const char* enable = "Enable_%d";
constexpr const char* androidPackage = "Andpack_%d";
constexpr const char* priority = "Prority_%d";
constexpr const char* iosPackage = "Iospack_%d";
constexpr const char* appName = "Appname_%d";
constexpr const char* picturePath = "Path_%d";
constexpr const char* link = "Onelink_%d";
}

}
