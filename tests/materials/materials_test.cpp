/*
 * Tests how an article's materials are extracted: an address is turned into an article address,
 * hosts are recognised, and the title, cover and video link are pulled out of page markup. Pages
 * that are no article are sorted into outcomes, and outcomes become JSON and user messages. Every
 * read goes through the Io that FakeWorld builds, which logs each requested address so a test can
 * count reads and check their order. ExtractFromAddress first resolves the address and then
 * extracts from it. The extraction reads the page, and on a verification page tries the browser's
 * agent and the browser's own page before the cover is read.
 */
#include "materials/materials.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "text/codepage.h"

namespace tarvelle::materials {
namespace {

using text::operator""_gbk;

const Hosts kHosts{"portal.example", "mp.weixin.qq.com", "v.qq.com", "weishi.qq.com",
                   "weishi.qq.com"};

// An article page as pages were built before 2020: script variables in
// double quotes, a Tencent Video frame.
const char* const kOldArticle = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>旧版文章</title></head><body>
<script type="text/javascript">
    var msg_title = "春天的第一场雨";
    var msg_cdn_url = "http://img.example/cover-old.jpg";
</script>
<div id="js_content"><p>正文第一段。</p>
<iframe class="video_iframe" frameborder="0" data-src="https://v.qq.com/iframe/preview.html?vid=k0031abc&width=500&auto=0" allowfullscreen="true"></iframe>
<iframe src="https://v.qq.com/iframe/player.html?vid=second&x=1"></iframe>
</div></body></html>)";

// Today's markup: the title in single quotes with .html(false), og: meta
// tags with the content on the next line, a native WeChat video frame.
const char* const kNewArticle = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<meta property="og:title"
    content="Today &amp; tomorrow: 新的一天" />
<meta property="og:image"
    content="https://img.example/cover-new.jpg?fmt=jpeg&amp;w=640" />
</head><body>
<script>
    var msg_title = 'Today &amp; tomorrow: 新的一天'.html(false);
</script>
<iframe class="video_iframe rich_pages" data-vidtype="2" data-mpvid="wxv_2718281828" data-src="https://mp.weixin.qq.com/mp/readtemplate?t=pages/video_player_tmpl&amp;action=mpvideo&amp;vid=wxv_2718281828" allowfullscreen></iframe>
</body></html>)";

// A stand-in for the network and the main browser.
struct FakeWorld {
    // Responses by exact address. A missing address reads as a default Fetched, which the tests
    // treat as a failed read.
    std::map<std::string, Fetched> pages;
    // What an address serves to the browser's agent, where that differs.
    std::map<std::string, Bytes> pagesForBrowserAgent;
    // Every read in call order, with " as <agent>" added when an agent was passed, so tests can
    // count reads and check their order.
    std::vector<std::string> requested;
    std::optional<std::pair<std::string, Bytes>> browserShows;  // address, page

    // Replaces any earlier response for the address; the status is 200 unless given.
    void serve(const std::string& address, Bytes body, int status = 200) {
        pages[address] = {std::move(body), status};
    }

    // The lambdas capture this, so the returned Io must not outlive the world. Each call gives a
    // fresh Io over the same maps and the same log.
    Io io() {
        Io io;
        io.read = [this](const std::string& address, const std::string& agent) {
            requested.push_back(address + (agent.empty() ? "" : " as " + agent));
            // A page kept for the browser's agent wins and always reports 200. Any other agent, or
            // an address absent from that map, falls through to pages.
            if (agent == kBrowserAgent) {
                auto it = pagesForBrowserAgent.find(address);
                if (it != pagesForBrowserAgent.end()) return Fetched{it->second, 200};
            }
            auto it = pages.find(address);
            return it == pages.end() ? Fetched{} : it->second;
        };
        io.browserUserAgent = kBrowserAgent;
        // Only an exact match of the address the browser shows yields its page; any other address
        // gives nullopt.
        io.browserPage = [this](const std::string& address) -> std::optional<Bytes> {
            if (browserShows && browserShows->first == address) return browserShows->second;
            return std::nullopt;
        };
        return io;
    }

    // Serves both as the Io's browser agent and as the suffix expected in requested, " as
    // Browser/1.0".
    static constexpr const char* kBrowserAgent = "Browser/1.0";
};

// Eight bytes that the cover check accepts as an image, as the jpeg case of
// OnlyAnImageCountsAsTheCover shows.
const Bytes kJpeg("\xFF\xD8\xFF\xE0jpeg", 8);

// Empty and foreign addresses give nullopt. Article addresses pass through unchanged, with case
// and fragment kept. A portal page gives the text between its #6#6#6#6 and #< markers. A portal
// address whose page was never served fails to read and gives an empty string, not nullopt.
TEST(ResolveArticleUrl, AddressTests) {
    FakeWorld world;
    world.serve("http://www.portal.example/plus/view.php?aid=7",
                "<p>#6#6#6#6https://mp.weixin.qq.com/s/abc#<</p>");
    const struct {
        const char* address;
        std::optional<std::string> expected;
    } cases[] = {
        {"", std::nullopt},
        {"http://news.example/a", std::nullopt},
        {"https://mp.weixin.qq.com/s/xyz#rd", "https://mp.weixin.qq.com/s/xyz#rd"},
        {"HTTPS://MP.WEIXIN.QQ.COM/s/xyz", "HTTPS://MP.WEIXIN.QQ.COM/s/xyz"},
        {"http://www.portal.example/plus/view.php?aid=7", "https://mp.weixin.qq.com/s/abc"},
        // The portal test comes first, even when the WeChat host is there too.
        {"http://www.PORTAL.example/plus/view.php?u=mp.weixin.qq.com", ""},
    };
    // One world serves every case, so requested keeps growing across the loop and ends up counting
    // the portal reads of all cases.
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveArticleUrl(c.address, kHosts, world.io()), c.expected) << c.address;
    }
    // Only the two portal pages were read.
    EXPECT_EQ(world.requested.size(), 2u);
}

TEST(AddressTests, PortalAndWeChatHostsAnywhereIgnoringAsciiCase) {
    portal::HostConfig hosts;
    hosts.portal = "www.morisk.example";
    hosts.wechat = "mp.weixin.qq.com";
    struct {
        const char* address;
        bool portal;
        bool wechat;
    } cases[] = {
        {"http://www.morisk.example/plus/view.php?aid=3001", true, false},
        {"https://MORISK.Example/a", true, false},
        {"http://cdn.morisk.example.net/x", true, false},
        {"https://mp.weixin.qq.com/s/abc#frag", false, true},
        {"HTTPS://MP.WEIXIN.QQ.COM/s?__biz=1", false, true},
        {"http://www.morisk.example/go?to=mp.weixin.qq.com", true, true},
        {"", false, false},
        {"http://example.org/", false, false},
        {"mp.weixin.qq", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPortalAddress(c.address, HostsFrom(hosts)), c.portal) << c.address;
        EXPECT_EQ(IsWeChatArticleAddress(c.address, HostsFrom(hosts)), c.wechat) << c.address;
    }
    // A host of the configuration file (code page 936) is found in a UTF-8 address.
    hosts.portal = "www.门户.example"_gbk;
    // This succeeds only if the configured bytes in code page 936 are compared as characters with
    // the UTF-8 address. The shorter 门.example then shows that a partial host does not match.
    EXPECT_TRUE(IsPortalAddress("http://门户.example/a", HostsFrom(hosts)));
    EXPECT_FALSE(IsPortalAddress("http://门.example/a", HostsFrom(hosts)));
}

// Hosts that differ only in port must not catch each other's addresses. The two loopback hosts are
// the same length, so the port must be part of the compared text. The hosts come from the portal=
// and wechat= keys of a [hosts] section.
TEST(AddressTests, LoopbackPortsOfEqualLengthTellTheTwoServersApart) {
    portal::HostConfig hosts =
        portal::ParseHostConfig("[hosts]\nportal=127.0.0.1:41000\nwechat=127.0.0.1:41001\n");
    EXPECT_TRUE(IsPortalAddress("http://127.0.0.1:41000/plus/view.php?aid=1629", HostsFrom(hosts)));
    EXPECT_FALSE(
        IsWeChatArticleAddress("http://127.0.0.1:41000/plus/view.php?aid=1629", HostsFrom(hosts)));
    EXPECT_TRUE(IsWeChatArticleAddress("http://127.0.0.1:41001/s/spring-tea", HostsFrom(hosts)));
    EXPECT_FALSE(IsPortalAddress("http://127.0.0.1:41001/s/spring-tea", HostsFrom(hosts)));
}

// A default Hosts holds empty hosts. Since an empty string is found inside any string, these must
// be excluded rather than searched for.
TEST(ResolveArticleUrl, EmptyHostsMatchNothing) {
    FakeWorld world;
    EXPECT_EQ(ResolveArticleUrl("http://a.example/", Hosts{}, world.io()), std::nullopt);
}

// The old page gives its title from the double-quoted msg_title and its cover from msg_cdn_url,
// read through the world. The video link is rebuilt from the first frame's vid as an http player
// address with the other parameters dropped: k0031abc gives player.html?vid=k0031abc.
TEST(ExtractFromAddress, OldArticle) {
    FakeWorld world;
    world.serve("https://mp.weixin.qq.com/s/old", kOldArticle);
    world.serve("http://img.example/cover-old.jpg", kJpeg);
    const Extraction x = ExtractFromAddress("https://mp.weixin.qq.com/s/old", kHosts, world.io());
    ASSERT_EQ(x.outcome, Outcome::Extracted);
    EXPECT_EQ(x.materials.articleUrl, "https://mp.weixin.qq.com/s/old");
    EXPECT_EQ(x.materials.title, "春天的第一场雨");
    EXPECT_EQ(x.materials.coverUrl, "http://img.example/cover-old.jpg");
    EXPECT_EQ(x.cover, kJpeg);
    EXPECT_EQ(x.materials.coverFile, "");  // where it goes is the caller's to say
    // The first frame decides; the second is ignored.
    EXPECT_EQ(x.materials.videoUrl, "http://v.qq.com/iframe/player.html?vid=k0031abc");
    EXPECT_NE(x.materials.body.find("正文第一段"), std::string::npos);
    // Without the body, nothing else changes.
    const Extraction lean =
        ExtractFromAddress("https://mp.weixin.qq.com/s/old", kHosts, world.io(), {.body = false});
    EXPECT_EQ(lean.materials.title, x.materials.title);
    EXPECT_EQ(lean.materials.body, "");
}

// The portal page leads to the article. og:image's &amp; is decoded before the cover is read,
// which is why the cover is served at an address with a plain &. The title's &amp; becomes &, and
// the native frame's data-src becomes the video link with its entities decoded.
TEST(ExtractFromAddress, TodaysArticleThroughThePortal) {
    FakeWorld world;
    world.serve("http://www.portal.example/plus/view.php?aid=9",
                "...#6#6#6#6https://mp.weixin.qq.com/s/new#<...");
    world.serve("https://mp.weixin.qq.com/s/new", kNewArticle);
    // This body passes the image check, so it comes back unchanged as x.cover.
    world.serve("https://img.example/cover-new.jpg?fmt=jpeg&w=640", "\x89PNG\r\n\x1A\n...");
    const Extraction x =
        ExtractFromAddress("http://www.portal.example/plus/view.php?aid=9", kHosts, world.io());
    ASSERT_EQ(x.outcome, Outcome::Extracted);
    EXPECT_EQ(x.materials.title, "Today & tomorrow: 新的一天");
    EXPECT_EQ(x.materials.coverUrl, "https://img.example/cover-new.jpg?fmt=jpeg&w=640");
    EXPECT_EQ(x.cover, "\x89PNG\r\n\x1A\n...");
    EXPECT_EQ(x.materials.videoUrl,
              "https://mp.weixin.qq.com/mp/readtemplate?t=pages/video_player_tmpl"
              "&action=mpvideo&vid=wxv_2718281828");
}

// An ftp address matches no host, so the outcome comes without a single read and articleUrl stays
// empty.
TEST(ExtractFromAddress, NotAnArticleAddress) {
    FakeWorld world;
    const Extraction x = ExtractFromAddress("ftp://elsewhere", kHosts, world.io());
    EXPECT_EQ(x.outcome, Outcome::NotArticleAddress);
    EXPECT_EQ(x.materials.articleUrl, "");
    EXPECT_TRUE(world.requested.empty());
}

// A double-quoted var msg_title beats a single-quoted one, and the window.msg_title script form
// beats og:title, which is tried last. Double-quoted values keep escapes and entities verbatim.
// The single-quoted and window forms undo script escapes first and HTML entities second, so
// \x26amp;lt; gives &lt;, not <. Line breaks become CR LF. NUL, code points past U+10FFFF and
// overlong numbers become U+FFFD, and the two bytes that are not UTF-8 give two U+FFFD. Unknown
// entities stay as written.
TEST(ArticleTitleOf, FormsEscapesAndFallbacks) {
    const struct {
        const char* name;
        const char* page;
        const char* expected;
    } cases[] = {
        {"double quotes win", "var msg_title = \"A\";var msg_title = 'B'.html(false);", "A"},
        {"marker case folded", "VAR MSG_TITLE = \"A\";", "A"},
        {"escapes kept", R"(var msg_title = "say \"hi\" &quot;x&quot;";)",
         R"(say \"hi\" &quot;x&quot;)"},
        {"single quotes", "var msg_title = 'B'.html(false);", "B"},
        {"single quotes, every escape",
         R"(var msg_title = 'A \x26amp; B \x3cC\x3e \x27q\x27 \"d\" \\ \u4e2d\ud83d\ude00 \x26quot;'.html(false);)",
         "A & B <C> 'q' \"d\" \\ 中😀 \""},
        {"entities after script escapes", R"(var msg_title = '\x26amp;lt;'.html(false);)", "&lt;"},
        {"numeric entities", R"(var msg_title = '\x26#20013;\x26#x6587;\x26#39;'.html(false);)",
         "中文'"},
        {"unknown entity kept", "var msg_title = '&bogus; & &#;'.html(false);", "&bogus; & &#;"},
        // As browsers read them: no NUL in a text, nothing past Unicode's last character.
        {"entities that stand for no character",
         R"(var msg_title = 'a\x26#0;b\x26#x110000;c\x26#9999999999;d'.html(false);)",
         "a\uFFFDb\uFFFDc\uFFFDd"},
        {"a NUL written as a script escape", R"(var msg_title = 'a\x00b\u0000c'.html(false);)",
         "a\uFFFDb\uFFFDc"},
        {"line breaks as CR LF", R"(var msg_title = 'a\nb\x0ac\r\nd'.html(false);)",
         "a\r\nb\r\nc\r\nd"},
        {"quote escaped inside", R"(var msg_title = 'it\'s'.html(false);)", "it's"},
        {"text post", "window.msg_title = window.title = '第一行\\n第二行' || '';",
         "第一行\r\n第二行"},
        {"image post with entity", "window.msg_title = window.title = 'P \\x26amp; Q' || '';",
         "P & Q"},
        {"window form needs its own quote", "window.msg_title = x;\nvar y = 'no';", ""},
        {"og:title entities", "<meta property=\"og:title\" content=\"A &amp; B &quot;C&quot;\">",
         "A & B \"C\""},
        {"og:title literal line breaks",
         "<meta property=\"og:title\" content=\"one\\ntwo\\x0athree\">", "one\r\ntwo\r\nthree"},
        {"script form before og:title",
         "<meta property=\"og:title\" content=\"og\">window.msg_title = 'w' || '';", "w"},
        {"og:title last", "<meta property=\"og:title\" content=\"C\">", "C"},
        {"content before property", "<meta content=\"D\" property=\"og:title\"/>", "D"},
        {"content on the next line", "<meta property=\"og:title\"\n  content=\"E\" />", "E"},
        {"another tag's content", "<meta name=\"d\" content=\"X\"><p>property=\"og:title\"</p>",
         ""},
        {"a longer attribute name", "<meta property=\"og:title\" data-content=\"X\" content=\"Y\">",
         "Y"},
        {"unclosed attribute", "<meta property=\"og:title\" content=\"Z>", ""},
        {"not UTF-8",
         "var msg_title = \"a\xD6\xD0"
         "b\";",
         "a\uFFFD\uFFFDb"},
        {"nothing", "<title>not this</title>", ""},
    };
    // The og:title form needs property and content in the same meta tag, in either order and
    // across a line break. A data-content attribute is not content, and a value whose quote never
    // closes gives nothing.
    for (const auto& c : cases) EXPECT_EQ(ArticleTitleOf(c.page), c.expected) << c.name;
}

// Every form must give exactly the same UTF-8 string. Escaped surrogate pairs are therefore joined
// into one character, and decimal, hex and named entities such as &mdash; are resolved.
TEST(ArticleTitleOf, EveryCharacterArrives) {
    // Emoji, a supplementary-plane character and symbols code page 936 lacks,
    // however the page writes them.
    const std::string title = "🔥重磅：Ａ股①号文件 ❤️ ✓ 𠮷野家 ½ — 好";
    const struct {
        const char* name;
        std::string page;
    } cases[] = {
        {"older, as written", "var msg_title = \"" + title + "\";"},
        {"today's, as written", "var msg_title = '" + title + "'.html(false);"},
        {"today's, surrogate pairs escaped",
         R"(var msg_title = '\ud83d\udd25重磅：Ａ股①号文件 \u2764\ufe0f \u2713 \ud842\udfb7野家 \u00bd \u2014 好'.html(false);)"},
        {"image post, entities escaped",
         R"(window.msg_title = window.title = '\x26#x1F525;重磅：Ａ股①号文件 ❤️ \x26#10003; 𠮷野家 \x26#189; \x26mdash; 好' || '';)"},
        {"og:title, entities",
         "<meta property=\"og:title\" content=\"&#128293;重磅：Ａ股①号文件 ❤️ ✓ "
         "&#x20BB7;野家 "
         "&#xBD; &mdash; 好\" />"},
    };
    for (const auto& c : cases) EXPECT_EQ(ArticleTitleOf(c.page), title) << c.name;
}

TEST(ExtractVideoLink, Table) {
    const struct {
        const char* name;
        const char* page;
        const char* expected;
    } cases[] = {
        {"no frame", "<p>no video</p>", ""},
        {"frame never closed", "<iframe src=\"x?vid=a&b\">", ""},
        {"capital tag not recognised", "<IFRAME src=\"x?vid=a&b\"></IFRAME>", ""},
        {"player", "<iframe src=\"https://v.qq.com/x?vid=abc&w=1&h=2\"></iframe>",
         "http://v.qq.com/iframe/player.html?vid=abc"},
        {"no identifier: no video", "<iframe src=\"https://map.example/m\"></iframe>", ""},
        {"empty identifier", "<iframe src=\"https://v.qq.com/x?vid=&w=1\"></iframe>", ""},
        // The address may end with the identifier; the attribute's end ends it.
        {"identifier without &", "<iframe src=\"https://v.qq.com/x?vid=abc\"></iframe>",
         "http://v.qq.com/iframe/player.html?vid=abc"},
        {"weishi, any case", "<iframe src=\"https://WeiShi.QQ.com/e?msgid=77&x\"></iframe>",
         "http://weishi.qq.com/t/77"},
        {"weishi without identifier", "<iframe src=\"https://weishi.qq.com/e\"></iframe>", ""},
        {"first frame decides",
         "<iframe src=\"https://audio.example/\"></iframe><iframe src=\"a?vid=v1&\"></iframe>", ""},
        {"a frame with nothing in it decides too",
         "<iframe></iframe><iframe src=\"a?vid=v1&\"></iframe>", ""},
        {"native video",
         "<iframe data-mpvid=\"wxv_1\" data-src=\"https://mp/p?a=1&amp;b=2\"></iframe>",
         "https://mp/p?a=1&b=2"},
        {"native video without its address", "<iframe data-mpvid=\"wxv_1\"></iframe>", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractVideoLink(c.page, kHosts), c.expected) << c.name;
}

// WeChat's message pages, in the shapes it serves them: a weui-msg block and
// no title declaration.
std::string messagePage(const std::string& inner) {
    // Every message-page case below goes through this same wrapper, so their classification
    // differs only by the inner text.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title></title></head><body>"
           "<div class=\"weui-msg\"><div class=\"weui-msg__text-area\">" +
           inner + "</div></div></body></html>";
}

// The page also carries a frame with a vid and a target_url pointing at kArticle. Tests use them
// to check that neither becomes a video link, nor the page an article.
const std::string kVerificationPage = messagePage(
    "<h2 class=\"weui-msg__title\">环境异常</h2><p>当前环境异常，完成验证后即可继续访问。"
    "</p><iframe src=\"https://captcha.example/frame?vid=abc&x=1\"></iframe>"
    "<script>var cgiData = { target_url : \"https://mp.weixin.qq.com/s/art\" };"
    "</script>");

// Title declarations, or even a lone og:image meta, make an Article, and article markup wins over
// message words quoted in its body. Verification is known by its Chinese or English text, or, with
// no text, by the verify page named in a script. Deletion, violation and complaint texts give
// Deleted. Other weui-msg texts give MessagePage, and an empty or unrelated page gives Nothing.
TEST(ClassifyPage, ArticlesAndMessagePages) {
    const struct {
        const char* name;
        std::string page;
        PageKind expected;
    } cases[] = {
        {"older article", kOldArticle, PageKind::Article},
        {"today's article", kNewArticle, PageKind::Article},
        {"text post", "<script>window.msg_title = window.title = '一段话' || '';</script>",
         PageKind::Article},
        {"cover alone", "<meta property=\"og:image\" content=\"\" />", PageKind::Article},
        {"body quotes the verification words",
         std::string(kOldArticle) + "<p>遇到“环境异常”时，完成验证后即可继续访问。</p>",
         PageKind::Article},
        {"body quotes the deletion words",
         std::string(kOldArticle) + "<p>The content has been deleted by the author.</p>",
         PageKind::Article},
        {"verification", kVerificationPage, PageKind::Verification},
        {"verification, English",
         messagePage("<h2>Environment abnormal</h2><p>Please verify to continue.</p>"),
         PageKind::Verification},
        {"verification, saved with its text left to a script",
         "\xEF\xBB\xBF<div class=\"weui-msg\"></div><script>var "
         "PAGE_MID='mmbizwap:secitptpage/verify.html';</script>",
         PageKind::Verification},
        {"deleted", messagePage("<p>该内容已被发布者删除</p>"), PageKind::Deleted},
        {"violation", messagePage("<p>此内容因违规无法查看</p>"), PageKind::Deleted},
        {"complaint", messagePage("<p>此内容被投诉且经审核涉嫌侵权，无法查看</p>"),
         PageKind::Deleted},
        {"deleted, English",
         messagePage("<h2 class='weui-msg__title title'>\nThe content has been deleted by the "
                     "author.\n</h2>"),
         PageKind::Deleted},
        {"violation, English",
         messagePage("<p>This content cannot be viewed due to a violation of regulations.</p>"),
         PageKind::Deleted},
        {"complaint, English",
         messagePage("<p>This content has been reported and is suspected of infringement.</p>"),
         PageKind::Deleted},
        {"parameter error", messagePage("<div class=\"weui-msg__title warn\">参数错误</div>"),
         PageKind::MessagePage},
        {"parameter error, English",
         messagePage("<div class=\"weui-msg__title warn\">Invalid "
                     "parameter</div>"),
         PageKind::MessagePage},
        {"empty read", "", PageKind::Nothing},
        {"some other page", "<html><title>404</title><p>not found</p></html>", PageKind::Nothing},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyPage(c.page), c.expected) << c.name;
}

// The article address of the tests below; kVerificationPage's target_url points at it too.
constexpr const char* kArticle = "https://mp.weixin.qq.com/s/art";

// Verification and Deleted carry over as outcomes. A MessagePage becomes Unavailable, and an error
// status or a failed read becomes NoArticle. articleUrl is set anyway, and no title, video link or
// cover is taken from such a page.
TEST(ExtractArticleMaterials, NoArticleGivesNoMaterialsAndSaysWhy) {
    const struct {
        const char* name;
        Fetched served;
        Outcome expected;
    } cases[] = {
        {"verification", {kVerificationPage, 200}, Outcome::Verification},
        {"deleted", {messagePage("该内容已被发布者删除"), 200}, Outcome::Deleted},
        {"parameter error", {messagePage("参数错误"), 200}, Outcome::Unavailable},
        {"error body", {"<html><title>502 Bad Gateway</title></html>", 502}, Outcome::NoArticle},
        {"network failure", {}, Outcome::NoArticle},
    };
    for (const auto& c : cases) {
        FakeWorld world;
        // Assigned straight into pages so that the failed-read case can store a default Fetched. A
        // fresh world per case keeps the read count to that case.
        world.pages[kArticle] = c.served;
        const Extraction x = ExtractArticleMaterials(kArticle, kHosts, world.io());
        EXPECT_EQ(x.outcome, c.expected) << c.name;
        EXPECT_EQ(x.materials.articleUrl, kArticle) << c.name;
        // The captcha's frame is no video, its title no article's.
        EXPECT_EQ(x.materials.videoUrl, "") << c.name;
        EXPECT_EQ(x.materials.title, "") << c.name;
        EXPECT_TRUE(x.cover.empty()) << c.name;
        // Only the verification is worth a second read, as the browser.
        EXPECT_EQ(world.requested.size(), c.expected == Outcome::Verification ? 2u : 1u) << c.name;
    }
}

// After a verification page, the same address is read again with the browser's agent. That article
// is used, and the cover is then read with no agent, giving exactly three reads in this order.
TEST(ExtractArticleMaterials, VerificationIsTriedAgainAsTheBrowser) {
    FakeWorld world;
    world.serve(kArticle, kVerificationPage);
    world.pagesForBrowserAgent[kArticle] = kOldArticle;
    world.serve("http://img.example/cover-old.jpg", kJpeg);
    const Extraction x = ExtractArticleMaterials(kArticle, kHosts, world.io());
    ASSERT_EQ(x.outcome, Outcome::Extracted);
    EXPECT_EQ(x.materials.title, "春天的第一场雨");
    EXPECT_EQ(world.requested,
              (std::vector<std::string>{kArticle, std::string(kArticle) + " as Browser/1.0",
                                        "http://img.example/cover-old.jpg"}));
}

// With nothing kept for the agent, the page the browser shows at exactly this address is used
// instead. The cover is still read through io.read.
TEST(ExtractArticleMaterials, TheBrowsersPageStandsInWhenTheToolIsRefused) {
    FakeWorld world;
    world.serve(kArticle, kVerificationPage);
    world.serve("https://img.example/cover-new.jpg?fmt=jpeg&w=640", kJpeg);
    world.browserShows = {kArticle, kNewArticle};
    const Extraction x = ExtractArticleMaterials(kArticle, kHosts, world.io());
    ASSERT_EQ(x.outcome, Outcome::Extracted);
    EXPECT_EQ(x.materials.title, "Today & tomorrow: 新的一天");
    EXPECT_EQ(x.cover, kJpeg);  // the cover is still read by the tool

    // A browser on another address, or showing the verification itself, is no help.
    world.browserShows = {"https://mp.weixin.qq.com/s/other", kNewArticle};
    // The browser's page counts only when its address is the article's and it classifies as an
    // article; otherwise the verification outcome stands.
    EXPECT_EQ(ExtractArticleMaterials(kArticle, kHosts, world.io()).outcome, Outcome::Verification);
    world.browserShows = {kArticle, kVerificationPage};
    EXPECT_EQ(ExtractArticleMaterials(kArticle, kHosts, world.io()).outcome, Outcome::Verification);
}

// The cover is kept only when the status is 200 and the body starts like a jpeg, png, gif or WebP
// file. A RIFF file of another kind, an HTML page, a 404 or an empty read leaves the cover empty,
// yet the extraction still succeeds.
TEST(ExtractArticleMaterials, OnlyAnImageCountsAsTheCover) {
    const struct {
        const char* name;
        Fetched served;
        bool kept;
    } cases[] = {
        {"jpeg", {kJpeg, 200}, true},
        {"png", {"\x89PNG\r\n\x1A\n....", 200}, true},
        {"gif", {"GIF89a....", 200}, true},
        {"webp", {Bytes("RIFF\x10\0\0\0WEBPVP8 ", 16), 200}, true},
        {"a RIFF file that is no WebP", {Bytes("RIFF\x10\0\0\0WAVEfmt ", 16), 200}, false},
        {"html error page", {"<html><body>403 Forbidden</body></html>", 200}, false},
        {"image bytes with 404", {kJpeg, 404}, false},
        {"nothing read", {}, false},
    };
    for (const auto& c : cases) {
        FakeWorld world;
        world.serve(kArticle, kOldArticle);
        world.pages["http://img.example/cover-old.jpg"] = c.served;
        const Extraction x = ExtractArticleMaterials(kArticle, kHosts, world.io());
        ASSERT_EQ(x.outcome, Outcome::Extracted) << c.name;
        EXPECT_EQ(x.cover, c.kept ? c.served.body : Bytes()) << c.name;
        EXPECT_EQ(x.materials.title, "春天的第一场雨") << c.name;
    }
}

TEST(ResolveArticleUrl, UtfEightPortalPages) {
    // "字" is three bytes in UTF-8: read as 936 its last byte would lead a
    // character that swallows the marker's first byte.
    const struct {
        const char* name;
        const char* page;
        std::string expected;
    } cases[] = {
        {"before the start marker", "<p>文字#6#6#6#6https://mp.weixin.qq.com/s/a#<</p>",
         "https://mp.weixin.qq.com/s/a"},
        {"before the end marker", "<p>#6#6#6#6https://mp.weixin.qq.com/s/a字#<</p>",
         "https://mp.weixin.qq.com/s/a字"},
        {"a 936 page is taken as it is", "\xD7\xD6#6#6#6#6https://mp.weixin.qq.com/s/b#<",
         "https://mp.weixin.qq.com/s/b"},
    };
    // The third case has bytes in code page 936 before the marker and still gives the address, so
    // a page that is not UTF-8 is searched as it stands.
    for (const auto& c : cases) {
        FakeWorld world;
        world.serve("http://portal.example/p", c.page);
        EXPECT_EQ(ResolveArticleUrl("http://portal.example/p", kHosts, world.io()), c.expected)
            << c.name;
    }
}

// A portal page without the markers gives NoArticle, and the empty address it yields is never
// read.
TEST(ExtractFromAddress, APortalPageWithoutTheAddressReadsNoArticle) {
    FakeWorld world;
    world.serve("http://www.portal.example/p", "a portal page without the markers");
    EXPECT_EQ(ExtractFromAddress("http://www.portal.example/p", kHosts, world.io()).outcome,
              Outcome::NoArticle);
    EXPECT_EQ(world.requested.size(), 1u);  // no read of an empty address
}

// Fields come out in a fixed order under snake_case names, and body is left out. Each video
// shrinks to its best file: wxv_1 takes the 1080 file, level 3 over level 1, with its width,
// height, size, wording and url. A video without files gets zeros and empty strings.
TEST(ToJson, EveryMaterialByItsName) {
    ArticleMaterials m;
    m.articleUrl = "u";
    m.title = "标题😀";
    m.coverUrl = "c";
    m.coverFile = "/tmp/1.jpg";
    m.videoUrl = "v";
    m.body = "<p>not printed</p>";
    m.videos = {{"wxv_1",
                 {{"http://a/480.mp4", 10, 854, 480, 1, "流畅", 10004},
                  {"http://a/1080.mp4", 30, 1920, 1080, 3, "超清", 10002}}},
                {"wxv_2", {}}};
    m.videoFile = "/tmp/1.mp4";
    EXPECT_EQ(ToJson(m).dump(),
              R"({"article_url":"u","title":"标题😀","cover_url":"c","cover_file":"/tmp/1.jpg",)"
              R"("video_url":"v","video_file":"/tmp/1.mp4","videos":[)"
              R"({"id":"wxv_1","width":1920,"height":1080,"size":30,"quality":"超清",)"
              R"("url":"http://a/1080.mp4"},)"
              R"({"id":"wxv_2","width":0,"height":0,"size":0,"quality":"","url":""}]})");
}

// A page of today's markup whose data object declares two videos, and whose
// first frame shows one of them (or a Tencent video).
std::string pageWithNativeVideos(const std::string& firstFrame) {
    // wxv_a declares a 480 file and a 720 file, the latter at the higher quality level. wxv_b
    // declares none. The \x26amp; inside JsDecode decodes to &, so the expected address has a
    // plain &. The frame is placed in js_content ahead of the data script.
    return "<div id=\"js_content\">" + firstFrame +
           "</div><script>window.cgiDataNew = {\n"
           "  video_page_infos: [\n"
           "    { video_id: JsDecode('wxv_a'), mp_video_trans_info: [\n"
           "      { width: '854' * 1, height: '480' * 1, filesize: JsDecode('100'),\n"
           "        url: JsDecode('http://v.example/a480.mp4?k=1\\x26amp;t=2'),\n"
           "        video_quality_level: '1' * 1, video_quality_wording: JsDecode('流畅') },\n"
           "      { width: '1280' * 1, height: '720' * 1, filesize: JsDecode('200'),\n"
           "        url: JsDecode('http://v.example/a720.mp4?k=1\\x26amp;t=2'),\n"
           "        video_quality_level: '2' * 1, video_quality_wording: JsDecode('高清') },\n"
           "    ] },\n"
           "    { video_id: JsDecode('wxv_b'), mp_video_trans_info: [ ] },\n"
           "  ],\n};</script><script>var msg_title = '有视频'.html(false);</script>";
}

// videos always lists both declared videos, whatever the frame. videoToSave is set only when the
// first frame is a native frame whose id is declared with files, and it then holds that video's
// best file, a720 here. A v.qq.com frame first means nothing is saved, even with a native frame
// after it.
TEST(ExtractArticleMaterials, TheFirstFramesVideoIsTheOneToSave) {
    const struct {
        const char* name;
        std::string frame;
        std::optional<std::string> saved;  // the address of the file to save
    } cases[] = {
        {"a native video first", "<iframe data-mpvid=\"wxv_a\" data-src=\"x\"></iframe>",
         "http://v.example/a720.mp4?k=1&t=2"},
        {"a native video without files", "<iframe data-mpvid=\"wxv_b\"></iframe>", std::nullopt},
        {"a video the page does not declare", "<iframe data-mpvid=\"wxv_c\"></iframe>",
         std::nullopt},
        {"a Tencent video first",
         "<iframe data-src=\"https://v.qq.com/x?vid=k1&a\"></iframe>"
         "<iframe data-mpvid=\"wxv_a\"></iframe>",
         std::nullopt},
        {"no frame", "", std::nullopt},
    };
    for (const auto& c : cases) {
        FakeWorld world;
        world.serve(kArticle, pageWithNativeVideos(c.frame));
        const Extraction x = ExtractArticleMaterials(kArticle, kHosts, world.io());
        ASSERT_EQ(x.outcome, Outcome::Extracted) << c.name;
        EXPECT_EQ(x.materials.videos.size(), 2u) << c.name;
        // Only the url of videoToSave is compared, wrapped as an optional so that "nothing to
        // save" matches nullopt.
        EXPECT_EQ(
            x.materials.videoToSave ? std::optional(x.materials.videoToSave->url) : std::nullopt,
            c.saved)
            << c.name;
    }
}

// Extracted gives an empty message. The three failure outcomes are checked only by the opening and
// the closing of a message they share.
TEST(MessageFor, WhatTheUserIsTold) {
    EXPECT_EQ(MessageFor(Outcome::Extracted), "");
    EXPECT_EQ(MessageFor(Outcome::Verification),
              "微信要求验证：请在浏览器中完成验证，然后再点「发到公众平台」");
    EXPECT_EQ(MessageFor(Outcome::Deleted), "这篇文章已被删除或无法查看");
    for (Outcome o : {Outcome::NotArticleAddress, Outcome::Unavailable, Outcome::NoArticle}) {
        const std::string message = MessageFor(o);
        EXPECT_EQ(message.rfind("出错了，可能原因如下：", 0), 0u);
        // The outcome is streamed as its number, since the enum has no printer of its own.
        EXPECT_TRUE(message.ends_with("（4）网络等未知错误")) << static_cast<int>(o);
    }
}

}  // namespace
}  // namespace tarvelle::materials
