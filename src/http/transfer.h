#pragma once

// What every request of this library shares: one libcurl easy handle per
// call, the limits, http and https only, verified certificates.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "http/limits.h"
#include "text/text.h"

namespace tarvelle::http::detail {

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

struct SlistCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistCleanup>;

// The agent of the tool's own requests when the caller names none.
inline constexpr std::string_view kToolAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// Null when libcurl cannot be set up.
Easy newEasy();

bool append(Slist& list, const std::string& line);

struct Transfer {
    CURL* easy = nullptr;  // set by prepare()
    text::Bytes body;
    std::int64_t maxBody = 0;
    // When set, the body goes here instead of into `body`, and its size is
    // the sink's business; false gives the transfer up.
    std::function<bool(std::string_view chunk)> sink;
    // Raw header block of the last response, lines ended by "\r\n", the
    // block by an empty line. Not kept beyond maxHeaderBlock bytes.
    std::string headerBlock;
    std::size_t maxHeaderBlock = 0;
    bool headerBlockTooLong = false;
    bool headerBlockDone = false;
    // For a request whose answer has no body to read although the request
    // is not a plain HEAD: stop once the final response's headers are in.
    bool stopAfterHeaders = false;
    bool followsRedirects = false;
    bool stoppedAfterHeaders = false;
    int status = 0;
    bool hasLocation = false;
    // Checked every few tens of milliseconds while the transfer runs; when it
    // turns true the transfer is given up.
    const std::atomic<bool>* cancel = nullptr;
};

// Limits, protocols, certificate checks, no proxy, and the callbacks filling
// `transfer`. `redirectProtocols` as CURLOPT_REDIR_PROTOCOLS_STR takes it.
void prepare(CURL* easy, Transfer& transfer, const Limits& limits, const char* redirectProtocols);

// Percent-escapes the bytes that may not stand in a URL as they are: controls,
// the space, and the bytes of double-byte characters (as a browser escapes a
// GBK page's links).
std::string escapeForUrl(std::string_view address);

// Runs the transfer; with `useSharedCookies` on the process-wide cookie store,
// whose listener then hears of what the responses changed.
CURLcode performResult(CURL* easy, const Transfer& transfer, bool useSharedCookies);
// performResult, true when it succeeded (or stopped after the headers as asked).
bool perform(CURL* easy, const Transfer& transfer, bool useSharedCookies);

// For tests: called with the length of each wait between two looks at a
// transfer's cancel flag, before the wait. Null: nothing is called.
using PollObserver = void (*)(std::chrono::milliseconds wait);
void setPollObserver(PollObserver observer);

}  // namespace tarvelle::http::detail
