/*
 * Holds the libcurl plumbing the requests share. prepare sets protocols, limits, certificate
 * checks and a direct connection on an easy handle, and points the body and header callbacks at a
 * Transfer, which they fill. perform then runs the handle, polling a private multi handle every 50
 * ms when a cancel flag is given, optionally inside the shared cookie store. A requested stop
 * after the headers counts as success. prepare must come first, and the Transfer must outlive the
 * run because libcurl holds its address.
 */
#include "http/transfer.h"

#include <algorithm>
#include <cstdio>

#include "http/cookie_store_access.h"

namespace tarvelle::http::detail {

namespace {

// Returning fewer bytes than given makes libcurl fail the transfer with a write error; that is how
// a refused sink chunk or a body past maxBody ends it.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer.sink) return transfer.sink(std::string_view(data, length)) ? length : 0;
    if (static_cast<std::int64_t>(transfer.body.size() + length) > transfer.maxBody) return 0;
    if (transfer.body.empty()) {
        // Room for the whole body at once: a page of a few MB grown piece by
        // piece would be copied over and over.
        curl_off_t announced = 0;
        // Reserved on the first chunk only, capped at maxBody: an announced 3 MB with maxBody 2 MB
        // reserves 2 MB; an unknown length, not above zero, reserves nothing.
        if (curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                CURLE_OK &&
            announced > 0) {
            transfer.body.reserve(
                static_cast<std::size_t>(std::min<std::int64_t>(announced, transfer.maxBody)));
        }
    }
    transfer.body.append(data, length);
    return length;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    // Each response of a redirect chain (and a proxy's answer to CONNECT)
    // starts a block of its own; only the last one is kept.
    if (line.starts_with("HTTP/")) {
        transfer.headerBlock.clear();
        transfer.headerBlockTooLong = false;
        transfer.headerBlockDone = false;
        transfer.hasLocation = false;
        const size_t space = line.find(' ');
        transfer.status = 0;
        // Digits after the first space make the status, so "HTTP/1.1 302 Found" gives 302; the
        // 1000 cap stops overflow on a long digit run, and a line without a space leaves 0.
        for (size_t i = space == std::string_view::npos ? line.size() : space + 1;
             i < line.size() && line[i] >= '0' && line[i] <= '9' && transfer.status < 1000; ++i)
            transfer.status = transfer.status * 10 + (line[i] - '0');
    }
    if (transfer.headerBlockDone) return length;  // trailers
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.size() >= 9 && curl_strnequal(line.data(), "Location:", 9))
        transfer.hasLocation = true;
    if (line.empty()) transfer.headerBlockDone = true;
    if (!transfer.headerBlockTooLong) {
        // The +2 counts the appended "\r\n"; once over the bound the block is dropped whole rather
        // than kept cut short, until the next status line resets it.
        if (transfer.headerBlock.size() + line.size() + 2 > transfer.maxHeaderBlock) {
            transfer.headerBlockTooLong = true;
            transfer.headerBlock.clear();
        } else {
            transfer.headerBlock.append(line).append("\r\n");
        }
    }
    // Checking for 200 or above skips interim 1xx blocks. At the blank line of a final response,
    // returning 0 aborts with a write error that perform treats as success through
    // stoppedAfterHeaders; a redirect that will be followed passes on so the next response's
    // headers arrive.
    if (line.empty() && transfer.stopAfterHeaders && transfer.status >= 200) {
        const bool redirect = transfer.status == 301 || transfer.status == 302 ||
                              transfer.status == 303 || transfer.status == 307 ||
                              transfer.status == 308;
        if (!(redirect && transfer.followsRedirects && transfer.hasLocation)) {
            transfer.stoppedAfterHeaders = true;
            return 0;
        }
    }
    return length;
}

// Atomic, so setting it on one thread while a transfer loads it on another is not a data race.
std::atomic<PollObserver> g_pollObserver{nullptr};

// Short enough that a given-up transfer ends within a fraction of a second.
CURLMcode waitBriefly(CURLM* multi) {
    constexpr std::chrono::milliseconds wait{50};
    if (const PollObserver observe = g_pollObserver.load()) observe(wait);
    return curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
}

struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// curl_easy_perform on a multi handle of its own, so that a waiting transfer
// can look at `cancel` between short polls instead of sleeping up to a second.
CURLcode performCancellable(CURL* easy, const std::atomic<bool>& cancel) {
    const std::unique_ptr<CURLM, MultiCleanup> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    // Stays ABORTED_BY_CALLBACK when the loop ends because cancel was set, so a cancelled run
    // reports failure.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    for (int running = 1; running && !cancel.load();) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK ||
            (running && waitBriefly(multi.get()) != CURLM_OK)) {
            result = CURLE_RECV_ERROR;
            break;
        }
        if (!running) {
            int queued = 0;
            const CURLMsg* message = curl_multi_info_read(multi.get(), &queued);
            result =
                message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_RECV_ERROR;
        }
    }
    curl_multi_remove_handle(multi.get(), easy);
    return result;
}

}  // namespace

Easy newEasy() {
    // The function-local static runs curl_global_init once, thread-safely by C++ rules, and
    // remembers a failure for every later call.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK) return nullptr;
    return Easy(curl_easy_init());
}

bool append(Slist& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
    // curl_slist_append returns the same head for a non-empty list and a new one for an empty
    // list; releasing first keeps reset from freeing the list grown now heads.
    list.release();
    list.reset(grown);
    return true;
}

void prepare(CURL* easy, Transfer& transfer, const Limits& limits, const char* redirectProtocols) {
    transfer.easy = easy;
    transfer.maxBody = limits.maxBodyBytes;
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocols);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(limits.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits.stallBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stallTime.count()));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!limits.caFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, limits.caFile.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    // Direct unless a caller names a proxy: the environment's proxy
    // variables are not ours to follow.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    // Reads larger than libcurl's 16 KB, as curl's own tool makes them: a page
    // of a few MB comes in far fewer reads and callbacks.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 100L * 1024);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
}

std::string escapeForUrl(std::string_view address) {
    std::string out;
    out.reserve(address.size());
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f) {
            char escaped[4];
            // A space becomes %20 and byte 0xB0 becomes %B0; the buffer holds '%', two hex digits
            // and the terminator.
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

CURLcode performResult(CURL* easy, const Transfer& transfer, bool useSharedCookies) {
    auto run = [&] {
        return transfer.cancel ? performCancellable(easy, *transfer.cancel)
                               : curl_easy_perform(easy);
    };
    if (!useSharedCookies) return run();
    CookieStore& store = CookieStore::shared();
    StoreAccess::attach(store, easy);
    // The snapshot is taken only when the store has a listener; reportChanges compares the store
    // against it after the run.
    const auto before = StoreAccess::snapshotIfListened(store);
    const CURLcode result = run();
    if (before) StoreAccess::reportChanges(store, *before);
    return result;
}

bool perform(CURL* easy, const Transfer& transfer, bool useSharedCookies) {
    const CURLcode result = performResult(easy, transfer, useSharedCookies);
    // A stop after the headers reaches here as CURLE_WRITE_ERROR; only when stoppedAfterHeaders
    // marks it is that error turned into success.
    return result == CURLE_OK || (result == CURLE_WRITE_ERROR && transfer.stoppedAfterHeaders);
}

void setPollObserver(PollObserver observer) { g_pollObserver = observer; }

}  // namespace tarvelle::http::detail
