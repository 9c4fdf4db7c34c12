// The content pack's catalogue readers, through the screens' own reading and matching rules.
#include "fuzz/fuzz_support.h"
#include "src/core/utility.h"
#include "src/screens/content_pack.h"

using namespace raro::app;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // The readers below all open this one file, so each input is tried as a menu, a catalogue and
    // a preview list in turn.
    const std::string path = raro::fuzz::writeInput(raro::fuzz::world() + "Raro/input.json", data, size);
    for (const auto& record : ContentPack::readMenu(path))
        (void)ContentPack::toFileForm(record.name);
    for (const auto& element : ContentPack::readCatalogue(path)) {
        for (const auto& record : element.records) {
            (void)(ContentPack::toDisplayForm(record.title) == "Glow Face");
            for (const auto& entry : record.entries)
                (void)ContentPack::framePictureName(entry.title, entry.userId);
        }
    }
    auto previews = ContentPack::PreviewList::read(path);
    // The titles looked up come from the list itself, so the search runs on names it holds,
    // repeated ones included.
    for (const auto& record : previews.records())
        (void)previews.positionsOf(record.title);
    return 0;
}
