// Whether a text is an address the HTTP client can take as a server's base: parsed by libcurl's own
// URL parser, so that what is accepted here is what a transfer would accept.
#pragma once

#include <string>

namespace raro {

// "" for an http:// or https:// URL with a host that libcurl's URL parser accepts; otherwise why
// not ("takes an http:// or https:// address", or the parser's reason).
std::string httpAddressFault(const std::string& text);

}
