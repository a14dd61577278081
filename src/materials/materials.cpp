#include "materials/materials.h"

#include <cctype>

#include "materials/unescape.h"
#include "portal/addresses.h"
#include "text/codepage.h"
#include "text/extract.h"
#include "text/primitives.h"

namespace tarvelle::materials {

using namespace text;

namespace {

// An empty host is no host at all (it would be found in every address).
bool contains(const Text& address, const Text& host) {
    return !host.empty() && FindSubtext(address, host, 1, true) != -1;
}

bool containsAny(const Text& page, std::initializer_list<Text> words) {
    for (const Text& w : words) {
        if (FindSubtext(page, w, 1, true) != -1) return true;
    }
    return false;
}

Text decodeAmpersands(const Text& s) { return SubstituteText(s, "&amp;", "&"); }

// The text between the markers, or nothing when either is missing.
std::optional<Text> between(const Text& page, const Text& start, const Text& end) {
    const int at = FindSubtext(page, start, 1, true);
    if (at == -1) return std::nullopt;
    const int from = at + ByteLength(start);
    const int to = FindSubtext(page, end, from, true);
    if (to == -1) return std::nullopt;
    return MiddleOf(page, from, to - from);
}

// The content attribute of <meta property="og:…" …>, wherever in the tag it
// stands (today's pages put it on the next line).
std::optional<Text> metaContent(const Text& page, const Text& property) {
    const int at = FindSubtext(page, "property=\"" + property + "\"", 1, true);
    if (at == -1) return std::nullopt;
    const int tagStart = FindLastSubtext(page, "<meta", at, true);
    if (tagStart == -1) return std::nullopt;
    int tagEnd = FindSubtext(page, ">", tagStart);
    if (tagEnd != -1 && tagEnd < at) return std::nullopt;  // the property is not this tag's
    if (tagEnd == -1) tagEnd = ByteLength(page) + 1;

    const Text attribute = "content=\"";
    for (int c = FindSubtext(page, attribute, tagStart, true); c != -1 && c < tagEnd;
         c = FindSubtext(page, attribute, c + 1, true)) {
        // An attribute of its own, not the end of a longer name.
        if (!std::isspace(static_cast<unsigned char>(page.str()[static_cast<size_t>(c) - 2]))) {
            continue;
        }
        const int value = c + ByteLength(attribute);
        const int close = FindSubtext(page, "\"", value);
        if (close == -1 || close > tagEnd) return std::nullopt;
        return MiddleOf(page, value, close - value);
    }
    return std::nullopt;
}

// The JavaScript string literal whose opening quote stands at 1-based
// `quote`, up to and including its closing quote. Double-byte characters are
// stepped over whole: a 936 trail byte may be a backslash or a quote.
Text scriptLiteralAt(const Text& page, int quote) {
    const std::string_view s = page.view();
    const auto open = static_cast<size_t>(quote - 1);
    size_t i = open + 1;
    while (i < s.size() && s[i] != s[open]) {
        const auto byte = static_cast<unsigned char>(s[i]);
        i += byte >= 0x80 || byte == '\\' ? 2 : 1;
    }
    return Text(s.substr(open, std::min(i + 1, s.size()) - open));
}

// Line breaks as the tool's texts keep them.
std::string crlf(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        if (s[i] == '\n' || s[i] == '\r') {
            out += "\r\n";
        } else {
            out += s[i];
        }
    }
    return out;
}

// A title written in a single-quoted script literal: its escapes, then the
// HTML escapes WeChat applied before them.
Text scriptTitle(const Text& literal) {
    return Utf8ToGbk(crlf(DecodeHtmlEntities(DecodeScriptString(GbkToUtf8(literal)))));
}

std::optional<Text> declaredTitle(const Text& page) {
    // Older pages: verbatim, escapes and all.
    if (auto title = between(page, "var msg_title = \"", "\";")) return title;

    // Today's article: var msg_title = '…'.html(false);
    const Text todays = "var msg_title = '";
    if (const int at = FindSubtext(page, todays, 1, true); at != -1) {
        return scriptTitle(scriptLiteralAt(page, at + ByteLength(todays) - 1));
    }
    // Today's image and text posts: window.msg_title = window.title = '…' || '';
    const Text posts = "window.msg_title =";
    if (const int at = FindSubtext(page, posts, 1, true); at != -1) {
        const int quote = FindSubtext(page, "'", at + ByteLength(posts));
        const int lineEnd = FindSubtext(page, "\n", at);
        const int statementEnd = FindSubtext(page, ";", at);
        if (quote != -1 && (lineEnd == -1 || quote < lineEnd) &&
            (statementEnd == -1 || quote < statementEnd)) {
            return scriptTitle(scriptLiteralAt(page, quote));
        }
    }
    if (auto og = metaContent(page, "og:title")) {
        return Utf8ToGbk(crlf(DecodeLiteralLineBreaks(DecodeHtmlEntities(GbkToUtf8(*og)))));
    }
    return std::nullopt;
}

std::optional<Text> declaredCover(const Text& page) {
    if (auto cover = between(page, "var msg_cdn_url = \"", "\";")) return cover;
    if (auto og = metaContent(page, "og:image")) return decodeAmpersands(*og);
    return std::nullopt;
}

// What a page that declares no article is.
PageKind messageKind(const Text& page) {
    if (containsAny(page, {"环境异常"_gbk, "完成验证后即可继续访问"_gbk, "Environment abnormal"})) {
        return PageKind::Verification;
    }
    if (containsAny(page, {"该内容已被发布者删除"_gbk, "此内容因违规无法查看"_gbk,
                           "此内容被投诉且经审核涉嫌侵权，无法查看"_gbk})) {
        return PageKind::Deleted;
    }
    if (FindSubtext(page, "weui-msg", 1, true) != -1) return PageKind::MessagePage;
    return PageKind::Nothing;
}

Outcome outcomeOf(PageKind kind) {
    switch (kind) {
        case PageKind::Article:
            return Outcome::Extracted;
        case PageKind::Verification:
            return Outcome::Verification;
        case PageKind::Deleted:
            return Outcome::Deleted;
        case PageKind::MessagePage:
            return Outcome::Unavailable;
        case PageKind::Nothing:
            break;
    }
    return Outcome::NoArticle;
}

// An article declares a title or a cover; a page that declares neither is
// one of WeChat's message pages, or nothing.
PageKind kindOf(const Text& page, const std::optional<Text>& title,
                const std::optional<Text>& cover) {
    return title || cover ? PageKind::Article : messageKind(page);
}

// An article page, read and understood once.
struct ReadPage {
    Bytes utf8;
    Text page;
    std::optional<Text> title;
    std::optional<Text> cover;
    PageKind kind;

    explicit ReadPage(Bytes bytes)
        : utf8(std::move(bytes)),
          page(Utf8ToGbk(TextFromBytes(utf8))),
          title(declaredTitle(page)),
          cover(declaredCover(page)),
          kind(kindOf(page, title, cover)) {}
};

}  // namespace

Text MessageFor(Outcome outcome) {
    switch (outcome) {
        case Outcome::Extracted:
            return {};
        case Outcome::CoverNotWritten:
            return "封面图提取失败，请重试"_gbk;
        case Outcome::Verification:
            return "微信要求验证：请在浏览器中完成验证，然后再点「发到公众平台」"_gbk;
        case Outcome::Deleted:
            return "这篇文章已被删除或无法查看"_gbk;
        case Outcome::NotArticleAddress:
        case Outcome::Unavailable:
        case Outcome::NoArticle:
            break;
    }
    return "出错了，可能原因如下：\r\n\r\n"
           "（1）没有打开任何文章\r\n\r\n"
           "（2）文章不是来自微信公众平台\r\n\r\n"
           "（3）文章不是来自Morisk官网\r\n\r\n"
           "（4）网络等未知错误"_gbk;
}

Hosts HostsFrom(const portal::HostConfig& config) {
    return {portal::PortalDomain(config), config.wechat, config.videoPlayer, config.weishiEmbed,
            config.weishiPage};
}

PageKind ClassifyPage(const Text& page) {
    return kindOf(page, declaredTitle(page), declaredCover(page));
}

Text ArticleTitleOf(const Text& page) { return declaredTitle(page).value_or(Text()); }

Text CoverUrlOf(const Text& page) { return declaredCover(page).value_or(Text()); }

bool LooksLikeImage(const Bytes& b) {
    const std::string_view s = b;
    return s.starts_with("\xFF\xD8\xFF") || s.starts_with("\x89PNG\r\n\x1A\n") ||
           s.starts_with("GIF87a") || s.starts_with("GIF89a") ||
           (s.size() >= 12 && s.starts_with("RIFF") && s.substr(8, 4) == "WEBP");
}

Text ExtractVideoLink(const Text& page, const Hosts& hosts) {
    // Handlers run while the frames are collected. The page is the caller's
    // own local text, out of their reach, so it needs no copy of its own.
    TextArray frames;
    ExtractAllBetween(page, "<ifram", "</iframe>", frames, false);
    if (frames.empty()) return {};
    const Text& frame = frames.front();

    if (FindSubtext(frame, "data-mpvid=\"", 1, true) != -1) {
        // A native WeChat video: its frame carries the player address itself.
        return decodeAmpersands(ExtractBetween(frame, "data-src=\"", "\"", 1, true));
    }
    if (contains(frame, hosts.weishiEmbed)) {
        return "http://" + hosts.weishiPage + "/t/" +
               ExtractBetween(frame, "?msgid=", "&", 1, true);
    }
    return "http://" + hosts.videoPlayer +
           "/iframe/player.html?vid=" + ExtractBetween(frame, "vid=", "&", 1, true);
}

bool IsPortalAddress(const Text& address, const Hosts& hosts) {
    return contains(address, hosts.portalDomain);
}

bool IsWeChatArticleAddress(const Text& address, const Hosts& hosts) {
    return contains(address, hosts.wechat);
}

std::optional<Text> ResolveArticleUrl(const Text& address, const Hosts& hosts, const Io& io) {
    if (IsPortalAddress(address, hosts)) {
        const Text page = TextFromReceivedPage(io.read(address, {}).body);
        return ExtractBetween(page, "#6#6#6#6", "#<", 1, true);
    }
    if (IsWeChatArticleAddress(address, hosts)) return address;
    return std::nullopt;
}

Outcome ExtractArticleMaterials(const Text& articleUrl, const Text& coverPath, const Hosts& hosts,
                                const Io& io, ArticleMaterials& found) {
    found = {};
    found.articleUrl = articleUrl;
    auto readArticle = [&](const std::string& agent) {
        return ReadPage(articleUrl.empty() ? Bytes() : io.read(articleUrl, agent).body);
    };
    ReadPage article = readArticle({});
    if (article.kind == PageKind::Verification && !io.browserUserAgent.empty()) {
        article = readArticle(io.browserUserAgent);
    }
    if (article.kind != PageKind::Article && io.browserPage) {
        // The user may have passed the verification in the browser, or the
        // browser may simply be trusted where the tool is not.
        if (std::optional<Bytes> html = io.browserPage(articleUrl)) {
            ReadPage shown(std::move(*html));
            if (shown.kind != PageKind::Nothing) article = std::move(shown);
        }
    }
    if (article.kind != PageKind::Article) return outcomeOf(article.kind);

    found.title = article.title.value_or(Text());
    found.coverUrl = article.cover.value_or(Text());
    Bytes cover;
    if (!found.coverUrl.empty()) {
        Fetched image = io.read(found.coverUrl, {});
        // An error page or a placeholder is no cover: "1.jpg" is left empty
        // rather than holding it, or an earlier article's cover.
        if (image.status >= 200 && image.status <= 299 && LooksLikeImage(image.body)) {
            cover = std::move(image.body);
        }
    }
    if (!io.writeFile(coverPath, cover)) return Outcome::CoverNotWritten;
    found.hasCover = !cover.empty();
    found.videoUrl = ExtractVideoLink(article.page, hosts);
    found.page = std::move(article.utf8);
    return Outcome::Extracted;
}

Outcome ExtractFromAddress(const Text& address, const Text& coverPath, const Hosts& hosts,
                           const Io& io, ArticleMaterials& found) {
    found = {};
    const std::optional<Text> articleUrl = ResolveArticleUrl(address, hosts, io);
    if (!articleUrl) return Outcome::NotArticleAddress;
    return ExtractArticleMaterials(*articleUrl, coverPath, hosts, io, found);
}

}  // namespace tarvelle::materials
