// A program that only starts libcurl (and with it OpenSSL), as raro-sim must before its first
// request: the floor under raro-sim's start beside the empty program.
#include <curl/curl.h>

int main()
{
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return 1;
    curl_global_cleanup();
    return 0;
}
