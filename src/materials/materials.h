#pragma once

#include <functional>
#include <optional>
#include <string>

#include "portal/config.h"
#include "text/text.h"

namespace tarvelle::materials {

using text::Bytes;
using text::Text;

// The hosts the address tests and the video links are built from.
struct Hosts {
    Text portalDomain;  // an address containing it is a portal page
    Text wechat;        // an address containing it is a WeChat article
    Text videoPlayer;   // host of the player link
    Text weishiEmbed;   // its presence in a frame marks a Weishi video
    Text weishiPage;    // host of the Weishi link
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
    std::function<Fetched(const Text& address, const std::string& userAgent)> read;
    std::function<bool(const Text& path, const Bytes& bytes)> writeFile;
    // The main browser's agent. WeChat distrusts some agents with its
    // verification page; the article is then read once more with this one.
    std::string browserUserAgent;
    // The page (UTF-8 HTML) the main browser holds when it has finished
    // loading exactly `articleUrl`; nothing otherwise. May be left unset.
    std::function<std::optional<Bytes>(const Text& articleUrl)> browserPage;
};

// What one extraction found.
struct ArticleMaterials {
    Text articleUrl;
    Text title;
    Text coverUrl;
    Text videoUrl;
    bool hasCover = false;  // the cover file holds an image read for this article
    Bytes page;             // the article page as read, UTF-8
};

enum class Outcome {
    Extracted,          // an article was read and its cover file written
    NotArticleAddress,  // the address is neither a portal page nor a WeChat article
    CoverNotWritten,    // the cover file could not be written; url and title are set
    Verification,       // WeChat asks the reader to verify before it shows the article
    Deleted,            // deleted by its publisher, or removed for a violation or complaint
    Unavailable,        // another WeChat message page instead of the article
    NoArticle,          // nothing usable was read
};

// What the user is told of an outcome, in code page 936; empty for Extracted.
Text MessageFor(Outcome outcome);

// The kinds of page an article address can answer with.
enum class PageKind { Article, Verification, Deleted, MessagePage, Nothing };

// An article declares a title (in any of its forms) or a cover address;
// WeChat's message pages declare neither. Words quoted in a body do not make
// an article a message page.
PageKind ClassifyPage(const Text& page);

// The two address tests: the address contains the portal domain, or the
// WeChat host, ASCII case folded, matching at a character boundary.
bool IsPortalAddress(const Text& address, const Hosts& hosts);
bool IsWeChatArticleAddress(const Text& address, const Hosts& hosts);

// The WeChat article behind an address: read from a portal page between
// "#6#6#6#6" and "#<" (empty when the page has none), or the address itself
// for a WeChat article. Nothing when the address is neither.
std::optional<Text> ResolveArticleUrl(const Text& address, const Hosts& hosts, const Io& io);

// Reads the article and, when it is one, takes its title and cover address,
// writes the cover to `coverPath` (empty unless an image was read) and takes
// the video link. A page that is no article writes nothing.
Outcome ExtractArticleMaterials(const Text& articleUrl, const Text& coverPath, const Hosts& hosts,
                                const Io& io, ArticleMaterials& found);

// Both of the above, as the post button runs them.
Outcome ExtractFromAddress(const Text& address, const Text& coverPath, const Hosts& hosts,
                           const Io& io, ArticleMaterials& found);

// Title and cover address of an article page already in code page 936. The
// title as a reader sees it: script and HTML escapes undone, line breaks as
// CR LF; the older double-quoted form is taken verbatim.
Text ArticleTitleOf(const Text& page);
Text CoverUrlOf(const Text& page);

// True when the bytes begin as a JPEG, PNG, GIF or WebP file does.
bool LooksLikeImage(const Bytes& bytes);

// The link of the video in the page's first inline frame; empty when the page
// has none. Yields to the event loop while it collects the frames.
Text ExtractVideoLink(const Text& page, const Hosts& hosts);

}  // namespace tarvelle::materials
