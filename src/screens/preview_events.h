// The preview list's records straight from the parser's events, without a document.
#pragma once

#include "src/screens/preview_record.h"

#include <cstddef>
#include <string>
#include <vector>

namespace raro::app::ContentPack {

// The zero bytes readPreviewRecords appends to the text it parses: a text with that much room to
// spare is not copied again.
constexpr std::size_t kPreviewTextPadding = 16;

// Every element of the text's top-level array is a record (of a record object only the first
// "title", "frames" and "body" count, as a document's member lookup finds them; a member of another
// kind reads as empty), bodies only when asked for. The text is parsed in place, so overwritten, up
// to its first zero byte, passing over the leading bytes of a byte-order mark each on its own.
// False, with no records, when it does not parse or its top is not an array; a text nested too
// deeply is logged as the catalogue reader logs it.
bool readPreviewRecords(const std::string& path, std::string& text, bool bodies, std::vector<PreviewRecord>& records);

}
