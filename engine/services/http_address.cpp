/*
 * Runs the text through libcurl's URL parser, then checks the scheme it found, and returns the
 * reason for a refusal.
 */
#include "engine/services/http_address.h"

#include <curl/curl.h>

#include <memory>

namespace raro {

namespace {
struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextFree {
    void operator()(char* text) const { curl_free(text); }
};
}

std::string httpAddressFault(const std::string& text)
{
    const std::string wanted = "takes an http:// or https:// address";
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url)
        return "cannot be parsed: out of memory";
    // Without flags libcurl guesses no scheme, so "example.com" is refused here.
    CURLUcode parsed = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0);
    if (parsed == CURLUE_BAD_SCHEME || parsed == CURLUE_UNSUPPORTED_SCHEME)
        return wanted;
    if (parsed != CURLUE_OK)
        return std::string("is not a URL: ") + curl_url_strerror(parsed);
    char* schemeText = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &schemeText, 0) != CURLUE_OK)
        return wanted;
    // curl_url_get hands over a copy that curl_free must release.
    std::unique_ptr<char, TextFree> scheme(schemeText);
    const std::string name = scheme.get();
    if (name != "http" && name != "https")
        return wanted;
    return "";
}

}
