#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "http/download.h"
#include "materials/native_video.h"
#include "portal/config.h"
#include "text/text.h"

namespace tarvelle::materials {

using text::Bytes;

// Everything here is UTF-8: an article's materials travel as the page holds
// them, from the page to the clipboard, the command line and the body
// document, so no character is lost on the way.

// The hosts the address tests and the video links are built from.
struct Hosts {
    std::string portalDomain;  // an address containing it is a portal page
    std::string wechat;        // an address containing it is a WeChat article
    std::string videoPlayer;   // host of the player link
    std::string weishiEmbed;   // its presence in a frame marks a Weishi video
    std::string weishiPage;    // host of the Weishi link
};

// The hosts of a configuration, as the post action uses them.
Hosts HostsFrom(const portal::HostConfig& config);

// One read of an address.
struct Fetched {
    Bytes body;      // whatever the status; empty when the read failed
    int status = 0;  // of the final response; 0 when there was none
};

// The outside world of an extraction.
struct Io {
    // Reads the address with the given agent; empty means the tool's own.
    std::function<Fetched(const std::string& address, const std::string& userAgent)> read;
    // The main browser's agent. WeChat distrusts some agents with its
    // verification page; the article is then read once more with this one.
    std::string browserUserAgent;
    // The page (UTF-8 HTML) the main browser holds when it has finished
    // loading exactly `articleUrl`; nothing otherwise. May be left unset.
    std::function<std::optional<Bytes>(const std::string& articleUrl)> browserPage;
};

// An article's materials: what a post produces, and what the copy window and
// the command line hand on.
struct ArticleMaterials {
    std::string articleUrl;  // the WeChat article behind the address
    std::string title;       // as a reader sees it; line breaks as CR LF
    std::string coverUrl;
    std::string coverFile;            // where the cover image was saved; empty without one
    std::string videoUrl;             // the first frame's video link; empty without one
    std::string body;                 // ready to paste; empty without one
    bool bodyGivenUp = false;         // the page nests too deep for its body to be taken
    std::vector<NativeVideo> videos;  // the videos WeChat hosts itself, as the page declares
    // The file to save when the first frame's video is hosted by WeChat: the
    // best of its files. Its address is signed and expires: save it soon.
    std::optional<VideoFile> videoToSave;
    std::string videoFile;  // where that file was saved; empty while it is not
};

// The materials by the names the command line prints them under.
nlohmann::ordered_json ToJson(const ArticleMaterials& materials);

enum class Outcome {
    Extracted,          // an article was read
    NotArticleAddress,  // the address is neither a portal page nor a WeChat article
    Verification,       // WeChat asks the reader to verify before it shows the article
    Deleted,            // deleted by its publisher, or removed for a violation or complaint
    Unavailable,        // another WeChat message page instead of the article
    NoArticle,          // nothing usable was read
};

// What the user is told of an outcome; empty for Extracted.
std::string MessageFor(Outcome outcome);

// What the user is told when the cover cannot be saved at `path`: the folder
// and the system's reason (no retry helps).
std::string CoverNotSavedMessage(const std::string& path, const std::error_code& error);

// What one extraction gives. Nothing is written: the caller saves the cover
// (and learns where it went) when the action ends.
struct Extraction {
    Outcome outcome = Outcome::NoArticle;
    ArticleMaterials materials;  // the article address is set whenever one was resolved
    Bytes cover;                 // the cover image; empty when none was read
};

struct ExtractOptions {
    bool body = true;  // cut the body out too (it costs a parse of its part of the page)
};

// The kinds of page an article address can answer with.
enum class PageKind { Article, Verification, Deleted, MessagePage, Nothing };

// An article declares a title (in any of its forms) or a cover address;
// WeChat's message pages declare neither. Words quoted in a body do not make
// an article a message page.
PageKind ClassifyPage(std::string_view page);

// The two address tests: the address contains the portal domain, or the
// WeChat host, ASCII case folded.
bool IsPortalAddress(std::string_view address, const Hosts& hosts);
bool IsWeChatArticleAddress(std::string_view address, const Hosts& hosts);

// The WeChat article behind an address: read from a portal page between
// "#6#6#6#6" and "#<" (empty when the page has none), or the address itself
// for a WeChat article. Nothing when the address is neither.
std::optional<std::string> ResolveArticleUrl(std::string_view address, const Hosts& hosts,
                                             const Io& io);

// Reads the article and, when it is one, takes its title, cover (address and
// image), video link and body. A page that is no article gives no materials.
Extraction ExtractArticleMaterials(std::string_view articleUrl, const Hosts& hosts, const Io& io,
                                   const ExtractOptions& options = {});

// Both of the above, as the post button runs them.
Extraction ExtractFromAddress(std::string_view address, const Hosts& hosts, const Io& io,
                              const ExtractOptions& options = {});

// Title and cover address of an article page. The title as a reader sees it:
// script and HTML escapes undone, line breaks as CR LF; the older
// double-quoted form is taken verbatim.
std::string ArticleTitleOf(std::string_view page);
std::string CoverUrlOf(std::string_view page);

// True when the bytes begin as a JPEG, PNG, GIF or WebP file does.
bool LooksLikeImage(std::string_view bytes);

// Saves the video's file at `path` as a download that never leaves a part of
// it (see http::DownloadToFile): it must start as an MP4 file does and have
// the size the page declares.
http::DownloadResult SaveVideoFile(
    const VideoFile& video, const std::string& path, const std::atomic<bool>* cancel,
    std::function<void(std::int64_t done, std::int64_t total)> progress = nullptr);

// Why a video file was not saved, in the window's words (Chinese); `path` is
// where it should have gone. Empty when it was, or when it was given up.
std::string VideoNotSavedMessage(const http::DownloadResult& result, const std::string& path);

// The link of the video in a frame's markup (the start tag as the page writes
// it, or more); empty when it holds no video identifier.
std::string FrameVideoLink(std::string_view frame, const Hosts& hosts);

// The link of the video in the page's first inline frame; empty when the page
// has none or that frame holds no video.
std::string ExtractVideoLink(std::string_view page, const Hosts& hosts);

}  // namespace tarvelle::materials
