/*
 * Fills the catalogue of promoted apps in a chain of server requests. The switch answer decides
 * whether to go on; a "1" starts the pictures download and the catalogue request side by side, and
 * neither waits for the other, so an entry can be listed before its picture is unpacked. Catalogue
 * entries are stored first, then checked for being installed, and sorted at the end. Answers
 * dropped in the background leave a flag that askAgainWhatWasDropped turns into a new request.
 */
#include "src/promo/more_apps_handler.h"

#include "engine/base/console.h"
#include "engine/base/format.h"
#include "engine/base/instance_slot.h"
#include "engine/base/log.h"
#include "engine/base/text.h"
#include "engine/services/archive_extractor.h"
#include "engine/services/zip_archive.h"
#include "engine/services/file_utils.h"
#include "src/core/app_config.h"
#include "src/core/utility.h"
#include "src/delivery/http_downloader.h"
#include "src/delivery/server_answer_reading.h"
#include "src/delivery/server_contract.h"
#include "src/promo/installation_detection_handler.h"

#include <algorithm>
#include <utility>

namespace raro::app {

namespace {
constexpr const char* kSwitchPath = ServerContract::Path::moreAppsSwitch;
constexpr const char* kCataloguePath = ServerContract::Path::moreAppsCatalogue;

}

MoreAppsHandler* MoreAppsHandler::getInstance()
{
    return &sharedInstance<MoreAppsHandler>(
        [] {
            auto* handler = new MoreAppsHandler();
            handler->retain();
            return handler;
        },
        [](MoreAppsHandler* handler) { handler->release(); });
}

void MoreAppsHandler::destroyInstance()
{
    endInstance<MoreAppsHandler>();
}

void MoreAppsHandler::initializeMoreapps()
{
    // In the background nothing is sent and no flag is set, so askAgainWhatWasDropped does not
    // make up for this call.
    if (Utility::isAppInForeGround)
        moreappsenabled();
}

void MoreAppsHandler::moreappsenabled()
{
    m_transfers.add(httpDownloader::getInstance()->post(kSwitchPath, httpDownloader::gameIdBody(), bindWeak(m_weakFactory, &MoreAppsHandler::onmoreappsRequestCompleted)));
}

void MoreAppsHandler::askAgainWhatWasDropped()
{
    if (!Utility::isAppInForeGround)
        return;
    // The flag is cleared before the request goes out, so one dropped answer leads to one new
    // request; if that answer is dropped too, its handler sets the flag again.
    if (std::exchange(switchAnswerDropped, false))
        moreappsenabled();
    if (std::exchange(catalogueAnswerDropped, false))
        requestCatalogue();
}

void MoreAppsHandler::onmoreappsRequestCompleted(HttpClient*, HttpResponse* response)
{
    // Acted on in the background, a "1" could not fetch the catalogue; asked again on return.
    if (!Utility::isAppInForeGround) {
        switchAnswerDropped = true;
        return;
    }
    if (response->getResponseCode() != 200) {
        Utility::MoreApps = false;
        Console::print("Buffer error on store update without Response");
        return;
    }
    std::string body = httpDownloader::responseText(*response);
    if (body.empty())
        return;
    // The first character alone decides, so "1" followed by a line break still switches promotion
    // on. An empty body or another first character leaves the setting as it was.
    if (body.front() == '0') {
        Utility::MoreApps = false;
    } else if (body.front() == '1') {
        Utility::MoreApps = true;
        loadServerData();
    }
}

void MoreAppsHandler::loadServerData()
{
    if (!Utility::isAppInForeGround)
        return;
    loadImagezip(httpDownloader::serverUrl(format(kPicturesPathFormat, Utility::kFolderName)));
    requestCatalogue();
}

void MoreAppsHandler::requestCatalogue()
{
    m_transfers.add(httpDownloader::getInstance()->post(kCataloguePath, httpDownloader::gameIdBody(), bindWeak(m_weakFactory, &MoreAppsHandler::onHttpRequestCompleted)));
}

void MoreAppsHandler::onHttpRequestCompleted(HttpClient*, HttpResponse* response)
{
    // A failed answer leaves the catalogue unchanged; one dropped in the background is asked again.
    const std::optional<ServerAnswer> read = readServerAnswer(*response, {
        "Moreapps Response Failed",
        [] { Utility::MoreApps = false; },
        [this] { catalogueAnswerDropped = true; },
    });
    if (!read)
        return;
    const ServerAnswer& answer = *read;
    std::size_t members = answer.memberCount();
    if (members <= 4) {
        Utility::MoreApps = false;
    } else {
        // The order must match the field names passed to findNumberedStrings below: a Field value
        // is the index into that list.
        enum Field { Enable, AndPack, Priority, IosPack, AppName, Path, OneLink };
        // If an answer holds seven members for each of 5 apps, 35 / 5 gives 7 slots; slots 6 and 7
        // find no fields and are skipped as disabled.
        const std::size_t slots = members / 5;
        const ServerAnswer::NumberedStrings fields = answer.findNumberedStrings(
            { ServerContract::Field::enable, ServerContract::Field::androidPackage, ServerContract::Field::priority, ServerContract::Field::iosPackage, ServerContract::Field::appName, ServerContract::Field::picturePath, ServerContract::Field::link }, slots);
        for (std::size_t slot = 1; slot <= slots; ++slot) {
            // The answer's own text, not a copy: the entry copies what it keeps.
            auto read = [&](Field field) -> std::string_view { return fields.find(field, slot).value_or(" "); };
            int enable = leadingInt(read(Enable));
            // updateMoreapps keeps nothing of a disabled slot, and reading has no effect: a slot
            // past the answer's apps (members / 5 counts more) is passed over.
            if (enable == 0)
                continue;
            const std::string_view andPack = read(AndPack);
            int priority = leadingInt(read(Priority));
            // The entry is stored before the question is sent, so a "yes" finds it to remove.
            // Removal goes by package name, so the sorting below does not disturb answers still to
            // come.
            if (updateMoreapps(andPack, read(IosPack), read(AppName), read(Path), read(OneLink), priority, enable))
                InstallationDetectionHandler::getInstance()->checkIsGameInstalled(andPack);
        }
    }
    // The whole catalogue is sorted, with entries from an earlier answer included. std::sort is
    // not stable: entries of equal priority may end up in either order.
    std::sort(catalogue.begin(), catalogue.end(), comesBefore);
    // Reached after an answer too short for one app as well, so this records that an answer was
    // read, not that it held apps.
    Utility::setboolDefaults(PrefKey::isMoresuccess, true);
}

bool MoreAppsHandler::updateMoreapps(std::string_view andPack, std::string_view iosPack, std::string_view appName, std::string_view imagePath,
                                     std::string_view oneLink, int priority, int enable)
{
    if (enable == 0)
        return false;
    RefPtr<MoreAppsModel> entry(new MoreAppsModel());
    entry->andPack = andPack;
    entry->iosPack = iosPack;
    entry->appName = appName;
    // Looked up along the app's folders: a picture name from the server must stay inside them.
    entry->imagePath = insideName(std::string(imagePath), "more apps: picture");
    entry->oneLink = oneLink;
    entry->priority = priority;
    // Another non-zero value, such as 2, is kept in the catalogue but not marked enabled.
    entry->enabled = enable == 1;
    // Nothing is compared with the entries already there: the same app sent twice is listed twice.
    catalogue.push_back(entry);
    return true;
}

bool MoreAppsHandler::comesBefore(const RefPtr<MoreAppsModel>& a, const RefPtr<MoreAppsModel>& b)
{
    // Priorities 3, 0, 1 sort as 1, 3, 0. Two zeros, or two equal values, give false both ways
    // round, which std::sort requires of its comparison.
    return a->priority != 0 && (b->priority == 0 || a->priority < b->priority);
}

void MoreAppsHandler::removeEntriesWithPackage(const std::string& andPack)
{
    // remove_if moves the kept entries forward in their order and erase cuts off what is left
    // behind them; entries sharing the package all go.
    catalogue.erase(std::remove_if(catalogue.begin(), catalogue.end(), [&](const auto& entry) { return entry->andPack == andPack; }),
                    catalogue.end());
}

void MoreAppsHandler::loadImagezip(const std::string& url)
{
    HttpClient::DownloadCallbacks callbacks;
    // No failure callback is set, so a failed download does not reach the unpacking and the old
    // pictures stay.
    callbacks.onSuccess = [weak = m_weakFactory.getWeakPtr()] {
        if (weak)
            readZipandExtract();
    };
    m_transfers.add(HttpClient::shared().download(url, FileUtils::shared().getWritablePath() + kPicturesArchive, std::move(callbacks)));
}

void MoreAppsHandler::readZipandExtract()
{
    const std::string archivePath = FileUtils::shared().getWritablePath() + kPicturesArchive;
    const std::string folder = Utility::getCachepath() + "MoreApps/";
    // Opened and checked before the old pictures go, so an unreadable archive keeps them.
    const Result<ZipArchive> archive = ZipArchive::open(archivePath);
    if (!archive) {
        Log::write("zip file corrupt");
        return;
    }
    // Pictures sit at the top level: nothing inside a folder is written and no folder is made.
    InspectOptions options;
    options.topLevelOnly = true;
    // The old pictures count as free space because their folder is emptied before unpacking: 10 MB
    // free and 4 MB of old pictures allow 14 MB.
    options.freeBytes = freeBytesAt(FileUtils::shared().getWritablePath()) + bytesUnder(folder);
    ArchiveInspection inspection = inspectArchive(*archive, options);
    // An archive with nothing to unpack is passed over without a log line, and the old pictures
    // stay.
    if (inspection.refusal == ArchiveInspection::Refusal::Empty)
        return;
    if (inspection.refusal != ArchiveInspection::Refusal::None) {
        Log::write(inspection.log);
        return;
    }
    // The old pictures are given up here, so the checks that can refuse the archive must come
    // before this step.
    if (!replaceWithEmptyFolder(FileUtils::shared().getWritablePath(), folder))
        return;
    ExtractionResult result = extractInspected(*archive, inspection, folder);
    if (result.status != ExtractionResult::Status::Done)
        Log::write("more apps: the pictures could not be unpacked: " + result.error);
    // Also done when unpacking failed, so another try needs a new download. The early returns
    // above leave the archive where it is.
    FileUtils::shared().removeFile(archivePath);
}

}
