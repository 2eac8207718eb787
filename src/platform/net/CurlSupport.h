#pragma once

// libcurl plumbing shared by the asynchronous and the synchronous requests. Nothing outside this
// folder includes it.

#include "Request.h"
#include "Response.h"

#include <curl/curl.h>

namespace Net::Detail {

void ensureCurlInitialised();

// Holds what libcurl keeps pointers to while a handle runs.
struct EasySetup {
    curl_slist* headers { nullptr };
    std::string range;
    // A file:// request: read by LocalFile, so no option is set on the handle.
    bool isFile { false };
    EasySetup() = default;
    EasySetup(EasySetup const&) = delete;
    EasySetup& operator=(EasySetup const&) = delete;
    ~EasySetup();
};

// Collects the header block of the latest response: an authentication challenge or a redirect is
// followed by a fresh block, which replaces the earlier one.
struct HeaderState {
    Response response;
    bool complete { false };
};

// Sets every option of a request on the handle; header lines go to `headerState`. Fails for a
// scheme the request may not use. A file:// request is only checked (setup.isFile).
std::optional<Error> configureEasy(CURL* easy, Request const& request, EasySetup& setup, HeaderState& headerState);

// The response as the caller sees it, once the first body byte or the end has come.
Response finalResponse(CURL* easy, HeaderState const& headerState);

Error errorFromCurl(CURLcode code, char const* detail);

}
