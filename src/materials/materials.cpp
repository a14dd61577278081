#include "materials/materials.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "materials/body.h"
#include "materials/unescape.h"
#include "platform/files.h"
#include "portal/addresses.h"
#include "text/byte_search.h"
#include "text/codepage.h"
#include "text/extract.h"
#include "text/search.h"

namespace tarvelle::materials {

namespace {

using text::FindFoldingCase;
constexpr auto npos = std::string_view::npos;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// An empty host is no host at all (it would be found in every address).
bool contains(std::string_view address, std::string_view host) {
    return !host.empty() && FindFoldingCase(address, host) != npos;
}

bool containsAny(std::string_view page, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return FindFoldingCase(page, w) != npos; });
}

std::string decodeAmpersands(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t at = 0;;) {
        const size_t amp = s.find("&amp;", at);
        out.append(s.substr(at, amp - at));
        if (amp == npos) return out;
        out += '&';
        at = amp + 5;
    }
}

// The text between the markers, or nothing when either is missing.
std::optional<std::string_view> between(std::string_view page, std::string_view start,
                                        std::string_view end) {
    const size_t at = FindFoldingCase(page, start);
    if (at == npos) return std::nullopt;
    const size_t from = at + start.size();
    const size_t to = FindFoldingCase(page, end, from);
    if (to == npos) return std::nullopt;
    return page.substr(from, to - from);
}

// The content attribute of <meta property="og:…" …>, wherever in the tag it
// stands (today's pages put it on the next line).
std::optional<std::string_view> metaContent(std::string_view page, std::string_view property) {
    const size_t at = FindFoldingCase(page, "property=\"" + std::string(property) + "\"");
    if (at == npos) return std::nullopt;
    const size_t tagStart = page.rfind('<', at);
    if (tagStart == npos || FindFoldingCase(page.substr(tagStart, 5), "<meta") != 0) {
        return std::nullopt;
    }
    size_t tagEnd = page.find('>', tagStart);
    if (tagEnd != npos && tagEnd < at) return std::nullopt;  // the property is not this tag's
    if (tagEnd == npos) tagEnd = page.size();

    constexpr std::string_view attribute = "content=\"";
    for (size_t c = FindFoldingCase(page, attribute, tagStart); c != npos && c < tagEnd;
         c = FindFoldingCase(page, attribute, c + 1)) {
        // An attribute of its own, not the end of a longer name.
        if (!isSpace(page[c - 1])) continue;
        const size_t value = c + attribute.size();
        const size_t close = page.find('"', value);
        if (close == npos || close > tagEnd) return std::nullopt;
        return page.substr(value, close - value);
    }
    return std::nullopt;
}

// The JavaScript string literal whose opening quote stands at `quote`, up to
// and including its closing quote (or the end of the page).
std::string_view scriptLiteralAt(std::string_view page, size_t quote) {
    size_t i = quote + 1;
    while (i < page.size() && page[i] != page[quote]) i += page[i] == '\\' ? 2u : 1u;
    return page.substr(quote, std::min(i + 1, page.size()) - quote);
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
std::string scriptTitle(std::string_view literal) {
    return crlf(DecodeHtmlEntities(DecodeScriptString(literal)));
}

// `lowerWord` stands at `at`, ASCII case folded.
bool standsAt(std::string_view page, size_t at, std::string_view lowerWord) {
    if (at > page.size() || page.size() - at < lowerWord.size()) return false;
    for (size_t i = 0; i < lowerWord.size(); ++i) {
        if (text::foldAsciiByte(page[at + i]) != lowerWord[i]) return false;
    }
    return true;
}

// What an article page declares of itself: its title and cover address.
struct Declared {
    std::optional<std::string> title;
    std::optional<std::string> cover;
};

Declared declared(std::string_view page) {
    // The page's scripts declare both, found in one pass over it: older pages
    // write the title in double quotes, taken verbatim, escapes and all,
    // wherever it stands; today's articles in single quotes, the value
    // decoded: var msg_title = '…'.html(false). The cover address is in
    // double quotes in both: var msg_cdn_url = "…";
    constexpr std::string_view var = "var msg_", title = "title = ", cdn = "cdn_url = \"";
    constexpr std::string_view posts = "window.msg_title =";
    std::optional<std::string_view> olderTitle, cover;
    std::optional<size_t> todays;
    bool coverSeen = false;
    for (size_t at = FindFoldingCase(page, var); at != npos;
         at = FindFoldingCase(page, var, at + 1)) {
        const size_t name = at + var.size();
        if (!olderTitle && standsAt(page, name, title) && name + title.size() < page.size()) {
            const size_t quote = name + title.size();
            if (page[quote] == '"') {
                if (const size_t end = page.find("\";", quote + 1); end != npos) {
                    olderTitle = page.substr(quote + 1, end - quote - 1);
                }
            } else if (page[quote] == '\'' && !todays) {
                todays = quote;
            }
        } else if (!coverSeen && standsAt(page, name, cdn)) {
            // Only its first declaration counts, closed or not.
            coverSeen = true;
            const size_t value = name + cdn.size();
            if (const size_t end = page.find("\";", value); end != npos) {
                cover = page.substr(value, end - value);
            }
        }
    }

    Declared d;
    if (olderTitle) {
        d.title = std::string(*olderTitle);
    } else if (todays) {
        d.title = scriptTitle(scriptLiteralAt(page, *todays));
    } else if (const size_t at = FindFoldingCase(page, posts); at != npos) {
        // Today's image and text posts: window.msg_title = window.title = '…' || '';
        const size_t quote = page.find('\'', at + posts.size());
        const size_t lineEnd = page.find('\n', at);
        const size_t statementEnd = page.find(';', at);
        if (quote != npos && quote < lineEnd && quote < statementEnd) {
            d.title = scriptTitle(scriptLiteralAt(page, quote));
        }
    }
    if (!d.title) {
        if (auto og = metaContent(page, "og:title")) {
            d.title = crlf(DecodeLiteralLineBreaks(DecodeHtmlEntities(*og)));
        }
    }
    if (cover) {
        d.cover = std::string(*cover);
    } else if (auto og = metaContent(page, "og:image")) {
        d.cover = decodeAmpersands(*og);
    }
    return d;
}

// What a page that declares no article is. WeChat speaks to some readers in
// English.
PageKind messageKind(std::string_view page) {
    if (containsAny(page, {"环境异常", "完成验证后即可继续访问", "Environment abnormal",
                           "secitptpage/verify"})) {
        return PageKind::Verification;
    }
    if (containsAny(page, {"该内容已被发布者删除", "此内容因违规无法查看",
                           "此内容被投诉且经审核涉嫌侵权，无法查看", "has been deleted",
                           "violation", "infring"})) {
        return PageKind::Deleted;
    }
    if (FindFoldingCase(page, "weui-msg") != npos) return PageKind::MessagePage;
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
PageKind kindOf(std::string_view page, const Declared& d) {
    return d.title || d.cover ? PageKind::Article : messageKind(page);
}

// An article page, read and understood once.
struct ReadPage {
    Bytes page;
    Declared declared;
    PageKind kind;

    explicit ReadPage(Bytes bytes)
        : page(std::move(bytes)),
          declared(materials::declared(page)),
          kind(kindOf(page, declared)) {}
};

// A video identifier runs from its marker to the next "&", or to the end of
// the attribute value it stands in.
std::string_view identifierAfter(std::string_view frame, std::string_view marker) {
    const size_t at = FindFoldingCase(frame, marker);
    if (at == npos) return {};
    const std::string_view rest = frame.substr(at + marker.size());
    return rest.substr(0, rest.find_first_of("&\"'<># \t\r\n"));
}

// The markup of the page's first inline frame: the first with anything in it
// between its markers, which match as written.
std::optional<std::string_view> firstFrame(std::string_view page) {
    constexpr std::string_view open = "<ifram", close = "</iframe>";
    for (size_t at = text::findBytes(page, 0, open); at != npos;) {
        const size_t content = at + open.size();
        const size_t end = text::findBytes(page, content, close);
        if (end == npos) break;
        if (const std::string_view frame = trim(page.substr(content, end - content));
            !frame.empty()) {
            return frame;
        }
        at = text::findBytes(page, content, open);
    }
    return std::nullopt;
}

}  // namespace

std::string MessageFor(Outcome outcome) {
    switch (outcome) {
        case Outcome::Extracted:
            return {};
        case Outcome::Verification:
            return "微信要求验证：请在浏览器中完成验证，然后再点「发到公众平台」";
        case Outcome::Deleted:
            return "这篇文章已被删除或无法查看";
        case Outcome::NotArticleAddress:
        case Outcome::Unavailable:
        case Outcome::NoArticle:
            break;
    }
    return "出错了，可能原因如下：\r\n\r\n"
           "（1）没有打开任何文章\r\n\r\n"
           "（2）文章不是来自微信公众平台\r\n\r\n"
           "（3）文章不是来自Morisk官网\r\n\r\n"
           "（4）网络等未知错误";
}

std::string CoverNotSavedMessage(const std::string& path, const std::error_code& error) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return "封面图无法保存到文件夹 " + folder + "：" + platform::DescribeFileError(error);
}

nlohmann::ordered_json ToJson(const ArticleMaterials& m) {
    nlohmann::ordered_json videos = nlohmann::ordered_json::array();
    for (const NativeVideo& video : m.videos) {
        const VideoFile* best = BestFile(video);
        const VideoFile file = best ? *best : VideoFile{};
        videos.push_back({{"id", video.id},
                          {"width", file.width},
                          {"height", file.height},
                          {"size", file.size},
                          {"quality", file.qualityWording},
                          {"url", file.url}});
    }
    return {{"article_url", m.articleUrl}, {"title", m.title},        {"cover_url", m.coverUrl},
            {"cover_file", m.coverFile},   {"video_url", m.videoUrl}, {"video_file", m.videoFile},
            {"videos", std::move(videos)}};
}

http::DownloadResult SaveVideoFile(const VideoFile& video, const std::string& path,
                                   const std::atomic<bool>* cancel,
                                   std::function<void(std::int64_t, std::int64_t)> progress) {
    http::DownloadOptions options;
    options.expectedSize = video.size;
    options.accept = LooksLikeMp4;
    options.cancel = cancel;
    options.progress = std::move(progress);
    return http::DownloadToFile(video.url, path, options);
}

std::string VideoNotSavedMessage(const http::DownloadResult& result, const std::string& path) {
    using http::DownloadProblem;
    switch (result.problem) {
        case DownloadProblem::None:
        case DownloadProblem::Cancelled:
            return {};
        case DownloadProblem::Expired:
            return "视频地址已过期，请再点一次「发到公众平台」";
        case DownloadProblem::HttpStatus:
            return "视频下载失败：服务器拒绝了下载（状态码 " + std::to_string(result.status) + "）";
        case DownloadProblem::NotExpected:
            return "视频下载失败：下载到的不是视频文件";
        case DownloadProblem::SizeMismatch:
            return "视频下载失败：文件大小与文章中的不符，请再点一次「发到公众平台」";
        case DownloadProblem::TooLarge:
            return "视频下载失败：文件超过 2 GB";
        case DownloadProblem::Network:
            return "视频下载失败：网络中断或服务器没有回应";
        case DownloadProblem::CannotWrite:
            return "视频无法保存到文件夹 " + std::filesystem::path(path).parent_path().string() +
                   "：" + platform::DescribeFileError(result.error);
    }
    return {};
}

Hosts HostsFrom(const portal::HostConfig& config) {
    auto utf8 = [](const text::Text& host) { return text::GbkToUtf8(host); };
    return {utf8(portal::PortalDomain(config)), utf8(config.wechat), utf8(config.videoPlayer),
            utf8(config.weishiEmbed), utf8(config.weishiPage)};
}

PageKind ClassifyPage(std::string_view page) { return kindOf(page, declared(page)); }

std::string ArticleTitleOf(std::string_view page) {
    return text::ValidUtf8(declared(page).title.value_or(std::string()));
}

std::string CoverUrlOf(std::string_view page) {
    return text::ValidUtf8(declared(page).cover.value_or(std::string()));
}

bool LooksLikeImage(std::string_view s) {
    return s.starts_with("\xFF\xD8\xFF") || s.starts_with("\x89PNG\r\n\x1A\n") ||
           s.starts_with("GIF87a") || s.starts_with("GIF89a") ||
           (s.size() >= 12 && s.starts_with("RIFF") && s.substr(8, 4) == "WEBP");
}

std::string FrameVideoLink(std::string_view frame, const Hosts& hosts) {
    if (FindFoldingCase(frame, "data-mpvid=\"") != npos) {
        // A native WeChat video: its frame carries the player address itself.
        const auto address = between(frame, "data-src=\"", "\"");
        return address ? decodeAmpersands(*address) : std::string();
    }
    if (contains(frame, hosts.weishiEmbed)) {
        const std::string_view id = identifierAfter(frame, "?msgid=");
        return id.empty() ? std::string() : "http://" + hosts.weishiPage + "/t/" + std::string(id);
    }
    const std::string_view id = identifierAfter(frame, "vid=");
    return id.empty()
               ? std::string()
               : "http://" + hosts.videoPlayer + "/iframe/player.html?vid=" + std::string(id);
}

std::string ExtractVideoLink(std::string_view page, const Hosts& hosts) {
    const std::optional<std::string_view> frame = firstFrame(page);
    return frame ? text::ValidUtf8(FrameVideoLink(*frame, hosts)) : std::string();
}

bool IsPortalAddress(std::string_view address, const Hosts& hosts) {
    return contains(address, hosts.portalDomain);
}

bool IsWeChatArticleAddress(std::string_view address, const Hosts& hosts) {
    return contains(address, hosts.wechat);
}

std::optional<std::string> ResolveArticleUrl(std::string_view address, const Hosts& hosts,
                                             const Io& io) {
    if (IsPortalAddress(address, hosts)) {
        // The portal's markers are found as the portal has always written them.
        const text::Text page = text::TextFromReceivedPage(io.read(std::string(address), {}).body);
        return text::GbkToUtf8(text::ExtractBetween(page, "#6#6#6#6", "#<", 1, true));
    }
    if (IsWeChatArticleAddress(address, hosts)) return std::string(address);
    return std::nullopt;
}

Extraction ExtractArticleMaterials(std::string_view articleUrl, const Hosts& hosts, const Io& io,
                                   const ExtractOptions& options) {
    Extraction x;
    ArticleMaterials& m = x.materials;
    m.articleUrl = articleUrl;
    auto readArticle = [&](const std::string& agent) {
        return ReadPage(m.articleUrl.empty() ? Bytes() : io.read(m.articleUrl, agent).body);
    };
    ReadPage article = readArticle({});
    // Only the verification page is worth a second read: a failed read
    // would fail again, after its time limits once more.
    if (article.kind == PageKind::Verification && !io.browserUserAgent.empty()) {
        article = readArticle(io.browserUserAgent);
    }
    if (article.kind != PageKind::Article && io.browserPage) {
        // The user may have passed the verification in the browser, or the
        // browser may simply be trusted where the tool is not.
        if (std::optional<Bytes> html = io.browserPage(m.articleUrl)) {
            ReadPage shown(std::move(*html));
            if (shown.kind != PageKind::Nothing) article = std::move(shown);
        }
    }
    x.outcome = outcomeOf(article.kind);
    if (x.outcome != Outcome::Extracted) return x;

    const std::string_view page = article.page;
    m.title = text::ValidUtf8(article.declared.title.value_or(std::string()));
    m.coverUrl = text::ValidUtf8(article.declared.cover.value_or(std::string()));
    if (!m.coverUrl.empty()) {
        Fetched image = io.read(m.coverUrl, {});
        // An error page or a placeholder is no cover.
        if (image.status >= 200 && image.status <= 299 && LooksLikeImage(image.body)) {
            x.cover = std::move(image.body);
        }
    }
    // The first frame decides the video: its link, and whether WeChat hosts it.
    const std::optional<std::string_view> frame = firstFrame(page);
    if (frame) m.videoUrl = text::ValidUtf8(FrameVideoLink(*frame, hosts));
    m.videos = NativeVideosOf(page);
    if (const auto id = frame ? between(*frame, "data-mpvid=\"", "\"") : std::nullopt) {
        for (const NativeVideo& video : m.videos) {
            const VideoFile* best = video.id == *id ? BestFile(video) : nullptr;
            if (best) m.videoToSave = *best;
        }
    }
    if (options.body) {
        ArticleBody body = ExtractArticleBody(
            page, [&hosts](std::string_view tag) { return FrameVideoLink(tag, hosts); });
        m.body = std::move(body.html);
        m.bodyGivenUp = body.givenUp;
    }
    return x;
}

Extraction ExtractFromAddress(std::string_view address, const Hosts& hosts, const Io& io,
                              const ExtractOptions& options) {
    const std::optional<std::string> articleUrl = ResolveArticleUrl(address, hosts, io);
    if (!articleUrl) return {Outcome::NotArticleAddress, {}, {}};
    return ExtractArticleMaterials(*articleUrl, hosts, io, options);
}

}  // namespace tarvelle::materials
