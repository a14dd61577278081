#pragma once

#include <atomic>
#include <string>

#include "text/text.h"

namespace tarvelle::http {

struct ReadOptions {
    // Empty: the tool's own agent.
    std::string userAgent;
    // Set from another thread to give the read up; it then fails within a
    // fraction of a second.
    const std::atomic<bool>* cancel = nullptr;
};

struct UrlRead {
    text::Bytes body;  // whatever the status; empty on any failure
    int status = 0;    // of the final response; 0 when there was none
};

// An HTTP(S) GET of the address. Follows redirects, uses the shared cookie
// store, never a proxy.
UrlRead ReadUrl(const text::Text& address, const ReadOptions& options = {});

// The body of ReadUrl with the tool's own agent.
text::Bytes ReadUrlBytes(const text::Text& address);

}  // namespace tarvelle::http
