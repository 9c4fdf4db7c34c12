// The pack's property lists the app reads: the version file and the local placements.
#include "tools/pack/check_sections.h"

#include "engine/services/file_utils.h"
#include "engine/services/property_list.h"
#include "src/ads/placement_handler.h"
#include "src/delivery/pack_version.h"

#include <cstdlib>

namespace raro::pack {

namespace {

// The list's top dictionary; reports and returns false when it is missing or unreadable.
bool readList(PackCheck& check, const std::string& file, VariantMap& top, const std::string& consequence)
{
    // A missing file is reported before usedFiles is touched, so that set receives just the files
    // that exist.
    if (!check.exists(file)) {
        check.findings.error("missing-file", file, "", "missing: " + consequence);
        return false;
    }
    // Recorded before parsing, so a file that is present but malformed still counts as one the app
    // opens.
    check.usedFiles.insert(file);
    const Result<Variant> value = PropertyList::parse(FileUtils::shared().getStringFromFile(check.folder + file));
    // A failed parse stops the test before the value is read. Both failures share one rule, and
    // the message tells an unreadable file from one whose top is, say, an array.
    if (!value || value->getType() != Variant::Type::Map) {
        check.findings.error("bad-plist", file, "", std::string(value ? "no dictionary at its top" : "not a readable property list") + ": " + consequence);
        return false;
    }
    top = value->asMap();
    // top is already filled here, even when this test fails, so callers use it only after a true
    // return. True promises that "results" is an array, which checkPlacementFile relies on to walk
    // it without testing again.
    if (valueOf(top, "results").getType() != Variant::Type::Vector) {
        check.findings.error("missing-field", file, "", "no \"results\" array: " + consequence);
        return false;
    }
    return true;
}

void checkVersionFile(PackCheck& check)
{
    const std::string file = app::kPackVersionFile;
    VariantMap top;
    if (!readList(check, file, top, "the pack's extraction counts as failed"))
        return;
    std::string version;
    // Two failures are kept apart: a false return is reported as an empty "results", while true
    // with an empty version means no entry supplied one.
    if (!app::packVersionOf(top, version)) {
        check.findings.error("no-version", file, "results", "empty: the pack's extraction counts as failed");
        return;
    }
    // atof reads the leading number and gives 0 for text without one: "1.2.3" counts as 1.2 and
    // passes, "beta" counts as 0 and is warned about.
    if (version.empty())
        check.findings.error("no-version", file, "results",
                             "no \"android\" or \"all\" entry with a \"Version\": the pack's version is stored empty, so every content-version check downloads the pack again");
    else if (std::atof(version.c_str()) <= 0)
        check.findings.warning("bad-version", file, "results", "the version " + quote(version) + " reads as 0: every newer server version downloads again");
}

void checkPlacementFile(PackCheck& check)
{
    const std::string file = app::PlacementHandler::kLocalFile;
    VariantMap top;
    if (!readList(check, file, top, "no placement shows an ad until the server answers"))
        return;
    // Usable placement names with the index of the latest entry holding each. Entries rejected in
    // the loop are not added, so they neither collide with later ones nor count towards the
    // minimum.
    std::map<std::string, std::size_t> names;
    const VariantVector& results = valueOf(top, "results").vectorRef();
    for (std::size_t i = 0; i < results.size(); ++i) {
        std::string where = "results[" + std::to_string(i) + "]";
        if (results[i].getType() != Variant::Type::Map) {
            check.findings.error("wrong-type", file, where, "not a dictionary: no placement");
            continue;
        }
        const VariantMap& fields = results[i].mapRef();
        std::string name = app::PlacementHandler::configName(fields);
        if (name.empty()) {
            check.findings.error("missing-field", file, where, "no \"Placement\" name: no screen can show it");
            continue;
        }
        if (app::PlacementHandler::placementFromConfig(fields)->isUselessObject()) {
            check.findings.error("inactive-placement", file, where, "the placement " + quote(valueOf(fields, "Placement").asString())
                                                  + " shows no format on this platform: the app drops it");
            continue;
        }
        // The lookup must come before the assignment below, which would otherwise make each entry
        // its own duplicate. With one name at indexes 0, 2 and 5, entry 2 is said to replace
        // results[0] and entry 5 to replace results[2].
        auto earlier = names.find(name);
        if (earlier != names.end())
            check.findings.warning("duplicate-placement", file, where, "a second placement named " + quote(name) + ": it replaces results[" + std::to_string(earlier->second) + "]");
        names[name] = i;
    }
    // The size counts distinct names, not array entries: A, B, A gives 2. With no usable name this
    // warning stays silent.
    if (!names.empty() && names.size() < app::PlacementHandler::kMinimumNames)
        check.findings.warning("few-placements", file, "results",
                               "only " + std::to_string(names.size()) + " usable placements: none fires until the table holds "
                                   + std::to_string(app::PlacementHandler::kMinimumNames) + " names");
}

}

void checkPropertyLists(PackCheck& check)
{
    // The two checks are independent: a version file that cannot be read does not stop the
    // placements from being checked.
    checkVersionFile(check);
    checkPlacementFile(check);
}

}
