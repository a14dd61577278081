#include "http/download.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <utility>

#include "http/transfer.h"

namespace tarvelle::http {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What `accept` is shown at least, unless the whole body is shorter.
constexpr std::size_t kFirstBytes = 12;
constexpr auto kProgressInterval = std::chrono::milliseconds(50);
// Larger reads than libcurl's 16 KB default: fewer callbacks and writes.
constexpr long kReadBuffer = 256 * 1024;

std::error_code lastError() { return {errno, std::generic_category()}; }

// The file the body is written to until it is whole: beside the target, so
// that the rename stays on one file system, and removed unless kept.
class PartFile {
public:
    PartFile() = default;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile() { discard(); }

    std::error_code create(const fs::path& target) {
        if (target.empty() || !target.has_filename())
            return std::make_error_code(std::errc::invalid_argument);
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 8; ++attempt) {
            char suffix[24];
            std::snprintf(suffix, sizeof suffix, ".%016llx.part",
                          static_cast<unsigned long long>(random()));
            // Appended piece by piece: GCC 12 at -O3 warns falsely on "." + name + suffix.
            std::string name(1, '.');
            name += target.filename().string();
            name += suffix;
            fs::path candidate = target;
            candidate.replace_filename(name);
            errno = 0;
            // "x": never open a file someone else made under that name.
            m_file = std::fopen(candidate.c_str(), "wbx");
            if (m_file) {
                m_path = std::move(candidate);
                return {};
            }
            if (errno != EEXIST) return lastError();
        }
        return std::make_error_code(std::errc::file_exists);
    }

    bool write(std::string_view bytes) {
        return std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size();
    }

    std::error_code keepAs(const fs::path& target) {
        std::FILE* file = std::exchange(m_file, nullptr);
        if (std::fclose(file) != 0) return lastError();
        std::error_code error;
        fs::rename(m_path, target, error);
        if (!error) m_path.clear();
        return error;
    }

    void discard() {
        if (m_file) std::fclose(std::exchange(m_file, nullptr));
        if (!m_path.empty()) {
            std::error_code ignored;
            fs::remove(m_path, ignored);
            m_path.clear();
        }
    }

private:
    std::FILE* m_file = nullptr;
    fs::path m_path;
};

DownloadProblem problemOfStatus(int status) {
    return status == 403 || status == 410 ? DownloadProblem::Expired : DownloadProblem::HttpStatus;
}

bool isSuccess(int status) { return status >= 200 && status < 300; }

// The body on its way to the part file, checked as it comes.
class Receiver {
public:
    Receiver(CURL* easy, const detail::Transfer& transfer, const DownloadOptions& options,
             PartFile& file)
        : m_easy(easy),
          m_transfer(transfer),
          m_options(options),
          m_file(file),
          m_checked(!options.accept),
          m_lastProgress(Clock::now()) {}

    // The final response's body, chunk by chunk; false stops the transfer
    // (problem() says why).
    bool take(std::string_view chunk) {
        if (!m_started && !start()) return false;
        m_received += static_cast<std::int64_t>(chunk.size());
        if (m_received > m_options.maxBytes) return fail(DownloadProblem::TooLarge);
        if (m_options.expectedSize > 0 && m_received > m_options.expectedSize)
            return fail(DownloadProblem::SizeMismatch);
        if (!m_checked) {
            m_head.append(chunk);
            if (m_head.size() < kFirstBytes) return true;
            if (!check()) return false;
            chunk = m_head;
        }
        if (!m_file.write(chunk)) {
            m_error = lastError();
            return fail(DownloadProblem::CannotWrite);
        }
        m_written += static_cast<std::int64_t>(chunk.size());
        if (m_options.progress && Clock::now() - m_lastProgress >= kProgressInterval) {
            m_lastProgress = Clock::now();
            m_options.progress(m_written, m_total);
        }
        return true;
    }

    // After a transfer that ran to its end: the checks a short body has not
    // had yet. False when it fails them.
    bool finish() {
        if (!isSuccess(m_transfer.status)) return fail(problemOfStatus(m_transfer.status));
        if (!m_started && !start()) return false;
        if (!m_checked) {
            if (!check()) return false;
            if (!m_file.write(m_head)) {
                m_error = lastError();
                return fail(DownloadProblem::CannotWrite);
            }
            m_written += static_cast<std::int64_t>(m_head.size());
        }
        if (m_options.expectedSize > 0 && m_written != m_options.expectedSize)
            return fail(DownloadProblem::SizeMismatch);
        return true;
    }

    void reportDone() const {
        if (m_options.progress) m_options.progress(m_written, m_total);
    }

    DownloadProblem problem() const { return m_problem; }
    std::error_code error() const { return m_error; }
    std::int64_t written() const { return m_written; }

private:
    // At the first byte of the body the final response's head is in: its
    // status and length decide before anything is written.
    bool start() {
        m_started = true;
        if (!isSuccess(m_transfer.status)) return fail(problemOfStatus(m_transfer.status));
        curl_off_t length = -1;
        if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
            length = -1;
        if (m_options.expectedSize > 0 && length >= 0 && length != m_options.expectedSize)
            return fail(DownloadProblem::SizeMismatch);
        m_total =
            m_options.expectedSize > 0 ? m_options.expectedSize : std::max<curl_off_t>(0, length);
        return true;
    }

    bool check() {
        m_checked = true;
        return m_options.accept(m_head) || fail(DownloadProblem::NotExpected);
    }

    bool fail(DownloadProblem problem) {
        m_problem = problem;
        return false;
    }

    CURL* m_easy;
    const detail::Transfer& m_transfer;
    const DownloadOptions& m_options;
    PartFile& m_file;
    bool m_started = false;
    bool m_checked;
    std::string m_head;  // the first bytes, held until `accept` has seen them
    std::int64_t m_received = 0;
    std::int64_t m_written = 0;
    std::int64_t m_total = 0;
    Clock::time_point m_lastProgress;
    DownloadProblem m_problem = DownloadProblem::None;
    std::error_code m_error;
};

}  // namespace

DownloadResult DownloadToFile(const std::string& url, const std::string& path,
                              const DownloadOptions& options) {
    DownloadResult result;
    const auto failed = [&result](DownloadProblem problem, std::error_code error = {}) {
        result.problem = problem;
        result.error = error;
        return result;
    };
    const auto cancelled = [&options] { return options.cancel && options.cancel->load(); };
    if (cancelled()) return failed(DownloadProblem::Cancelled);
    if (options.expectedSize > options.maxBytes) return failed(DownloadProblem::TooLarge);

    const fs::path target(path);
    PartFile file;
    if (const std::error_code error = file.create(target))
        return failed(DownloadProblem::CannotWrite, error);

    const detail::Easy easy = detail::newEasy();
    if (!easy) return failed(DownloadProblem::Network);
    CURL* e = easy.get();

    detail::Transfer transfer;
    transfer.cancel = options.cancel;
    Receiver receiver(e, transfer, options, file);
    transfer.sink = [&receiver](std::string_view chunk) { return receiver.take(chunk); };

    Limits bounds = limits();
    bounds.maxBodyBytes = options.maxBytes;
    // A video takes the time it takes; one that stalls is given up all the same.
    bounds.totalTimeout = std::chrono::milliseconds(0);
    detail::prepare(e, transfer, bounds, "http,https");
    const std::string address = detail::escapeForUrl(url);
    const std::string agent =
        options.userAgent.empty() ? std::string(detail::kToolAgent) : options.userAgent;
    curl_easy_setopt(e, CURLOPT_URL, address.c_str());
    curl_easy_setopt(e, CURLOPT_DEFAULT_PROTOCOL, "http");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReadBuffer);

    const CURLcode code = detail::performResult(e, transfer, true);
    result.status = transfer.status;
    result.bytes = receiver.written();

    if (cancelled()) return failed(DownloadProblem::Cancelled);
    if (code == CURLE_WRITE_ERROR && receiver.problem() != DownloadProblem::None)
        return failed(receiver.problem(), receiver.error());
    if (code != CURLE_OK) {
        // An error answer that broke off is still an error answer, and a
        // redirect that cannot be followed is the last answer there is.
        if (transfer.status >= 400) return failed(problemOfStatus(transfer.status));
        if (transfer.status >= 300 &&
            (code == CURLE_TOO_MANY_REDIRECTS || code == CURLE_UNSUPPORTED_PROTOCOL))
            return failed(DownloadProblem::HttpStatus);
        if (code == CURLE_FILESIZE_EXCEEDED) return failed(DownloadProblem::TooLarge);
        long osError = 0;
        curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osError);
        return failed(DownloadProblem::Network,
                      osError ? std::error_code(static_cast<int>(osError), std::generic_category())
                              : std::error_code());
    }
    if (!receiver.finish()) {
        result.bytes = receiver.written();
        return failed(receiver.problem(), receiver.error());
    }
    result.bytes = receiver.written();
    if (const std::error_code error = file.keepAs(target))
        return failed(DownloadProblem::CannotWrite, error);
    receiver.reportDone();
    return result;
}

}  // namespace tarvelle::http
