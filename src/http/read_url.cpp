/*
 * Makes a plain GET of an address with the shared transfer helpers. It takes a fresh easy handle,
 * an Accept header, the common limits through prepare, HTTP/1.0 and followed redirects, then runs
 * perform on the shared cookie store. It returns the collected body and final status, or an empty
 * UrlRead on any setup or transfer failure.
 */
#include "http/read_url.h"

#include "http/transfer.h"

namespace tarvelle::http {

UrlRead ReadUrl(const text::Text& address, const ReadOptions& options) {
    // A fragment stays in the address: libcurl never sends one.
    if (address.empty()) return {};
    const std::string& agent =
        options.userAgent.empty() ? std::string(detail::kToolAgent) : options.userAgent;

    const detail::Easy easy = detail::newEasy();
    if (!easy) return {};
    CURL* e = easy.get();
    detail::Slist headers;
    if (!detail::append(headers, "Accept: */*")) return {};

    detail::Transfer transfer;
    transfer.cancel = options.cancel;
    detail::prepare(e, transfer, limits(), "http,https");
    const std::string url = detail::escapeForUrl(address.view());
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_DEFAULT_PROTOCOL, "http");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    // Passing true attaches the shared cookie store; a failed or cancelled run yields an empty
    // UrlRead rather than a partial body.
    if (!detail::perform(e, transfer, true)) return {};
    return {std::move(transfer.body), transfer.status};
}

text::Bytes ReadUrlBytes(const text::Text& address) { return ReadUrl(address).body; }

}  // namespace tarvelle::http
