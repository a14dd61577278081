#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace tarvelle::http {

enum class DownloadProblem {
    None,
    Expired,       // 403 or 410: the signed address has expired
    HttpStatus,    // another non-2xx final status
    NotExpected,   // the body does not start as `accept` wants (not a video)
    SizeMismatch,  // the body's length differs from expectedSize
    TooLarge,      // more than maxBytes
    Network,       // connection, time-out, a server that stops half-way
    CannotWrite,   // the file cannot be created or written (see error)
    Cancelled,
};

struct DownloadOptions {
    std::int64_t expectedSize = 0;                  // 0: unknown
    std::int64_t maxBytes = std::int64_t{2} << 30;  // 2 GiB
    // Looks at the body's first bytes (at least 12, fewer only when the whole body is
    // shorter); false stops the download as NotExpected. Null: anything goes.
    std::function<bool(std::string_view firstBytes)> accept;
    const std::atomic<bool>* cancel = nullptr;  // as ReadOptions::cancel
    // Called from the downloading thread now and then (not more than ~20 times a second)
    // with the bytes written so far and the total (expectedSize, else Content-Length, else 0).
    std::function<void(std::int64_t done, std::int64_t total)> progress;
    std::string userAgent;  // empty: the tool's own
};

struct DownloadResult {
    DownloadProblem problem = DownloadProblem::None;
    int status = 0;          // of the final response
    std::int64_t bytes = 0;  // written
    std::error_code error;   // for CannotWrite (and Network when the OS says why)
};

// Streams the body of `url` (UTF-8) to `path` (a path in the OS's encoding): written to a
// temporary file beside it and renamed onto `path` only when whole and checked, so `path`
// is never partial; on any failure nothing is left on disk (and an earlier file at `path`
// stays as it was). Memory does not grow with the body's size.
DownloadResult DownloadToFile(const std::string& url, const std::string& path,
                              const DownloadOptions& options);

}  // namespace tarvelle::http
