#include "materials/body.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarvelle::materials {
namespace {

// Today's article page, small: a head whose script quotes the body's tag,
// the container's opening tag over several lines with the hiding style, a
// body of nested sections with lazy images, a script and emoji, and the
// page's own blocks after it.
const std::string kTodaysPage = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<meta property="og:title" content="茶山的清晨" />
<title></title>
<script>
  var tpl = '<div class="rich_media_content" id="js_content">加载中</div>';
  function show() { document.getElementById("js_content").style.visibility = "visible"; }
</script>
<style>#js_content { min-height: 1px; }</style>
</head>
<body id="activity-detail" class="zh_CN">
<div id="js_article" class="rich_media">
<h1 class="rich_media_title" id="activity-name">茶山的清晨</h1>
<div class="rich_media_content js_underline_content
                       autoTypeSetting24psection
            "
            id="js_content" style="visibility: hidden; opacity: 0; ">
<section style="margin: 0px 8px;"><section style="text-align: center; visibility: hidden;">
<p style="font-family: &quot;PingFang SC&quot;, sans-serif; opacity: 0; color: rgb(62, 62, 62);">清晨六点，<strong>茶园</strong>里已经有人了。🍵</p>
<div><p>第二段<br>换行之后</p></div>
</section>
<img class="rich_pages wxw-img" data-ratio="0.75" data-src="https://mmbiz.qpic.cn/mmbiz_jpg/tea1/640?wx_fmt=jpeg&amp;from=appmsg" data-w="1080" src="data:image/gif;base64,R0lGOD">
<img data-src="https://mmbiz.qpic.cn/mmbiz_png/tea2/640?wx_fmt=png" style="width: 100%;">
</section>
<script>var inner = '<p id="js_content">不是正文</p>';</script>
<p>结尾 😀</p>
</div>
<div class="rich_media_tool" id="js_toobar3"><a>阅读原文</a></div>
</div>
<script>
var msg_title = '茶山的清晨'.html(false);
</script>
</body>
</html>
)";

const std::string kTodaysBody = R"(
<section style="margin: 0px 8px;"><section style="text-align: center; ">
<p style="font-family: &quot;PingFang SC&quot;, sans-serif; color: rgb(62, 62, 62);">清晨六点，<strong>茶园</strong>里已经有人了。🍵</p>
<div><p>第二段<br>换行之后</p></div>
</section>
<img class="rich_pages wxw-img" data-ratio="0.75" data-src="https://mmbiz.qpic.cn/mmbiz_jpg/tea1/640?wx_fmt=jpeg&amp;from=appmsg" data-w="1080" src="https://mmbiz.qpic.cn/mmbiz_jpg/tea1/640?wx_fmt=jpeg&amp;from=appmsg">
<img src="https://mmbiz.qpic.cn/mmbiz_png/tea2/640?wx_fmt=png" data-src="https://mmbiz.qpic.cn/mmbiz_png/tea2/640?wx_fmt=png" style="width: 100%;">
</section>

<p>结尾 😀</p>
)";

std::string withCrlf(std::string s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string repeated(std::string_view unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

std::string inContainer(std::string_view inside) {
    return "<div id=\"js_content\">" + std::string(inside) + "</div>";
}

// The body of a page, frames dropped.
std::string bodyOf(std::string_view page) { return ExtractArticleBody(page, nullptr).html; }

TEST(ExtractArticleBody, TodaysPage) {
    const ArticleBody body = ExtractArticleBody(kTodaysPage, nullptr);
    EXPECT_FALSE(body.givenUp);
    EXPECT_EQ(body.html, kTodaysBody);
    // Saved pages with Windows line ends: the parser reads CR LF as LF.
    EXPECT_EQ(bodyOf(withCrlf(kTodaysPage)), kTodaysBody);
}

TEST(ExtractArticleBody, WhichElementIsTheContainer) {
    const std::string longScript = "<script>\n" + std::string(5000, ' ') +
                                   "var t = '<div id=\"js_content\">假的</div>';\n</script>\n";
    const struct {
        const char* name;
        std::string page;
        std::string body;
    } cases[] = {
        {"no container", "<html><body><div id=\"js_article\"><p>环境异常</p></div></body></html>",
         ""},
        {"empty page", "", ""},
        {"empty container", "<div id=\"js_content\"></div><p>后面</p>", ""},
        {"white space alone", "<div id=\"js_content\">\n  \n</div>", ""},
        {"id in single quotes, upper-case markup", "<DIV ID='js_content'>一</DIV>二", "一"},
        {"unquoted id on a section", "<section class=a id=js_content>一</section>", "一"},
        {"first of two wins", "<div id=\"js_content\">一</div><div id=\"js_content\">二</div>",
         "一"},
        {"quoted in a comment before it",
         "<!-- <div id=\"js_content\">旧的</div> --><div id=\"js_content\">真的</div>", "真的"},
        {"quoted in a long script before it", longScript + "<div id=\"js_content\">真的</div>",
         "真的"},
        {"quoted in an attribute before it",
         "<a title='<div id=\"js_content\">'>x</a><div id=\"js_content\">真的</div>", "真的"},
        {"quoted in a textarea before it",
         "<textarea><div id=\"js_content\"></textarea><div id=\"js_content\">真的</div>", "真的"},
        {"quoted as text before it",
         "<p>id=\"js_content\" 是正文</p><div id=\"js_content\">真的</div>", "真的"},
        {"quoted again and again before it",
         [] {
             std::string page;
             for (int i = 0; i < 20; ++i) {
                 page += "<p>例：<code>&lt;div id=\"js_content\"&gt;</code></p>";
             }
             return page + "<div id=\"js_content\">真的</div>";
         }(),
         "真的"},
        {"an SVG element is no container",
         "<svg><g id=\"js_content\"><path d=\"M0\"/></g></svg><div id=\"js_content\">真的</div>",
         "真的"},
        {"a template's content is not the page",
         "<template><div id=\"js_content\">模板</div></template><div id=\"js_content\">真的</div>",
         "真的"},
        {"quoted inside the body",
         "<div id=\"js_content\"><p>写作 id=\"js_content\"</p><pre><code>&lt;div "
         "id=\"js_content\"&gt;</code></pre><div id=\"js_content\">内</div>尾</div>后",
         "<p>写作 id=\"js_content\"</p><pre><code>&lt;div "
         "id=\"js_content\"&gt;</code></pre><div id=\"js_content\">内</div>尾"},
        {"nested containers of the same name",
         "<div id=\"js_content\"><div><div>一</div></div><div>二</div></div><div>外</div>",
         "<div><div>一</div></div><div>二</div>"},
        // A script's text holds end tags; the container ends well after them.
        {"end tags quoted in a script inside",
         "<div id=\"js_content\">一<script>document.write(\"</div></div></div>\");</script>" +
             std::string(300, 'x') + "</div>外",
         "一" + std::string(300, 'x')},
        {"never closed", "<body><div id=\"js_content\"><p>一</p><p>二", "<p>一</p><p>二</p>"},
        // The parser moves the white space after the page's end tags into the body.
        {"never closed, the page's end tags follow",
         "<body><div id=\"js_content\"><p>一</p>\n</body>\n</html>\n", "<p>一</p>\n\n\n"},
        {"never closed, a script runs to the end",
         "<div id=\"js_content\"><p>一</p><script>var a = 1;", "<p>一</p>"},
    };
    for (const auto& c : cases) {
        const ArticleBody body = ExtractArticleBody(c.page, nullptr);
        EXPECT_EQ(body.html, c.body) << c.name;
        EXPECT_FALSE(body.givenUp) << c.name;
    }
}

// The body is written from the parse tree, so quoting and escaping are the
// serialisation's own, whatever the page wrote.
TEST(ExtractArticleBody, ReadyToPaste) {
    const struct {
        const char* name;
        const char* inside;
        const char* pasted;
    } cases[] = {
        {"lazy image", R"~(<img data-src="https://a.example/1.jpg">)~",
         R"~(<img src="https://a.example/1.jpg" data-src="https://a.example/1.jpg">)~"},
        {"placeholder replaced",
         R"~(<img src="data:image/gif;base64,R0l" data-src="https://a.example/1.jpg?a=1&amp;b=2">)~",
         R"~(<img src="https://a.example/1.jpg?a=1&amp;b=2" data-src="https://a.example/1.jpg?a=1&amp;b=2">)~"},
        {"single quotes become double", R"~(<img data-src='https://a.example/"q".jpg'>)~",
         R"~(<img src="https://a.example/&quot;q&quot;.jpg" data-src="https://a.example/&quot;q&quot;.jpg">)~"},
        {"unquoted values quoted", R"~(<img data-src=https://a.example/1.jpg alt=x>)~",
         R"~(<img src="https://a.example/1.jpg" data-src="https://a.example/1.jpg" alt="x">)~"},
        {"valueless src replaced", R"~(<img src data-src="x.jpg">)~",
         R"~(<img src="x.jpg" data-src="x.jpg">)~"},
        {"no space after the name", R"~(<IMG/data-src="x.jpg"/>)~",
         R"~(<img src="x.jpg" data-src="x.jpg">)~"},
        {"empty data-src left alone", R"~(<img data-src="" src="a.jpg">)~",
         R"~(<img data-src="" src="a.jpg">)~"},
        {"only hiding declarations: the style goes",
         R"~(<p style="visibility: hidden; opacity: 0; ">a</p>)~", R"~(<p>a</p>)~"},
        {"other declarations stay",
         R"~(<p class="x" style="color: red; opacity: 0; font-family: &quot;A;B&quot;, serif">a</p>)~",
         R"~(<p class="x" style="color: red; font-family: &quot;A;B&quot;, serif">a</p>)~"},
        {"case, !important and zero spelt otherwise",
         R"~(<span style="OPACITY:0.0 !important;Visibility:Hidden">a</span>)~",
         R"~(<span>a</span>)~"},
        {"visible and partly opaque stay",
         R"~(<span style="opacity: 0.5; visibility: visible">a</span>)~",
         R"~(<span style="opacity: 0.5; visibility: visible">a</span>)~"},
        {"words inside a value stay", R"~(<span style="background: url('a;opacity:0')">a</span>)~",
         R"~(<span style="background: url('a;opacity:0')">a</span>)~"},
        {"hidden lazy image", R"~(<img style="visibility: hidden" data-src="x.jpg">)~",
         R"~(<img src="x.jpg" data-src="x.jpg">)~"},
        // The parser reopens <b> in the second paragraph as a copy of the first.
        {"reopened element", R"~(<p><b style="opacity: 0; color: red">a</p><p>b</p>)~",
         R"~(<p><b style="color: red">a</b></p><p><b style="color: red">b</b></p>)~"},
        {"text escaped, entities as characters",
         "<p>A &amp; B &lt;C&gt; \"D\" 'E'&nbsp;&#x4e2d;&copy;</p>",
         "<p>A &amp; B &lt;C&gt; \"D\" 'E'&nbsp;中©</p>"},
        {"attribute values escaped", R"~(<p title="&quot;&gt;&lt;b&gt; &amp; 'x'">a</p>)~",
         R"~(<p title="&quot;&gt;&lt;b&gt; &amp; 'x'">a</p>)~"},
        {"void elements without end tags", "<p>a<br/>b<br></br>c</p><hr><p><img src=\"a.jpg\"></p>",
         "<p>a<br>b<br><br>c</p><hr><p><img src=\"a.jpg\"></p>"},
        {"unclosed elements closed", "<ul><li>一<li>二</ul><p>三<table><tr><td>四</table>",
         "<ul><li>一</li><li>二</li></ul><p>三</p><table><tbody><tr><td>四</td></tr></tbody></"
         "table>"},
        // The parser drops a line break right after <pre>; one that stays is
        // written with a second before it.
        {"pre keeps its line breaks", "<pre>\n\n  a\n</pre><pre>\nb</pre>",
         "<pre>\n\n  a\n</pre><pre>b</pre>"},
        {"comments go", "a<!-- <p>x</p> -->b<!--[if IE]><p>ie</p><![endif]-->c", "abc"},
        {"elements of WeChat's own become spans",
         R"~(<mp-style-type data-value="3"></mp-style-type><mpvoice voice_encode_fileid="v1" name="一">声</mpvoice><mp-common-profile class="js_uneditable" data-id="x">名片</mp-common-profile>)~",
         R"~(<span data-value="3"></span><span>声</span><span class="js_uneditable" data-id="x">名片</span>)~"},
        {"renamed as they parse", "<xmp><b>x</b></xmp><dir><li>d</li></dir><fieldset>f</fieldset>",
         "<pre>&lt;b&gt;x&lt;/b&gt;</pre><ul><li>d</li></ul><section>f</section>"},
        {"passive attributes only",
         R"~(<p class="a" id="b" lang="zh" dir="ltr" align="center" data-x="1" aria-label="l" name="n" contenteditable hidden tabindex="1">a</p>)~",
         R"~(<p class="a" id="b" lang="zh" dir="ltr" align="center" data-x="1" aria-label="l">a</p>)~"},
        {"tables keep their layout",
         R"~(<table border="1" cellpadding="2" width="100%"><tr><td colspan="2" valign="top" bgcolor="#eee">a</td></tr></table>)~",
         R"~(<table border="1" cellpadding="2" width="100%"><tbody><tr><td colspan="2" valign="top" bgcolor="#eee">a</td></tr></tbody></table>)~"},
        // Content a table moves out of itself lands in the element around
        // the table; one that would close that element when read again is a span.
        {"a link moved into a link",
         R"~(<a href="https://x.example/">一<table><a href="https://y.example/">二</a></table></a>)~",
         R"~(<a href="https://x.example/">一<span>二</span><table></table></a>)~"},
        {"a heading moved into a heading", "<h1>一<table><h2>二</h2></table></h1>",
         "<h1>一<span>二</span><table></table></h1>"},
        {"a list item moved into a list item", "<li>一<table><li>二</li></table></li>",
         "<li>一<span>二</span><table></table></li>"},
        {"a link in a cell inside a link stays",
         R"~(<a href="https://x.example/"><table><td><a href="https://y.example/">二</a></table></a>)~",
         R"~(<a href="https://x.example/"><table><tbody><tr><td><a href="https://y.example/">二</a></td></tr></tbody></table></a>)~"},
        // The parser keeps a control character written as a reference, but
        // replaces it when it stands in the text.
        {"control characters", "<p title=\"a&#x7f;b\">c&#x16;d</p>",
         "<p title=\"a\xEF\xBF\xBD"
         "b\">c\xEF\xBF\xBD"
         "d</p>"},
        {"decorative SVG stays",
         R"~(<svg viewbox="0 0 10 10" xmlns="http://www.w3.org/2000/svg" style="width: 10px"><defs><linearGradient id="g"><stop offset="0" stop-color="#fff"/></linearGradient></defs><g fill="url(#g)"><path d="M0 0L9 9"/><rect width="1" height="1"/><circle cx="5" cy="5" r="2"/><text x="1">字<tspan dy="1">段</tspan></text></g></svg>)~",
         R"~(<svg viewBox="0 0 10 10" style="width: 10px"><defs><linearGradient id="g"><stop offset="0" stop-color="#fff"></stop></linearGradient></defs><g fill="url(#g)"><path d="M0 0L9 9"></path><rect width="1" height="1"></rect><circle cx="5" cy="5" r="2"></circle><text x="1">字<tspan dy="1">段</tspan></text></g></svg>)~"},
    };
    for (const auto& c : cases) {
        const std::string pasted = bodyOf(inContainer(c.inside));
        EXPECT_EQ(pasted, c.pasted) << c.name;
        // Read again, the body is what it was.
        EXPECT_EQ(bodyOf(BodyDocument(pasted, "")), pasted) << c.name;
    }
}

// Nothing that runs, loads a page or sends anything survives; the text
// around it does.
TEST(ExtractArticleBody, NothingActive) {
    const struct {
        const char* name;
        const char* inside;
        const char* pasted;
    } cases[] = {
        {"script", "a<script>alert(1)</script>b", "ab"},
        {"style sheet", "a<style>p { color: red }</style>b", "ab"},
        {"frame that is no video", R"~(a<iframe src="https://page.example/"></iframe>b)~", "ab"},
        {"frame with its own document",
         R"~(a<iframe srcdoc="&lt;script&gt;alert(1)&lt;/script&gt;"></iframe>b)~", "ab"},
        {"frameset", R"~(a<frameset><frame src="https://page.example/"></frameset>b)~", "ab"},
        {"object, embed, applet",
         R"~(a<object data="x.swf"><param name="p" value="v">替代</object><embed src="x.swf"><applet code="X">替代</applet>b)~",
         "ab"},
        {"form and its controls",
         R"~(a<form action="https://page.example/"><input name="q"><button>去</button><select><option>一</option></select><textarea>t</textarea><keygen></form>b)~",
         "ab"},
        {"controls outside a form", R"~(a<input value="x"><button onclick="alert(1)">b</button>c)~",
         "ac"},
        {"link, meta, base",
         R"~(a<link rel="stylesheet" href="x.css"><meta http-equiv="refresh" content="0;url=javascript:alert(1)"><base href="javascript:/">b)~",
         "ab"},
        {"template", R"~(a<template><img src="x" onerror="alert(1)"></template>b)~", "ab"},
        {"noscript", "a<noscript><p>b</p></noscript>c", "ac"},
        {"media and marquee",
         R"~(a<video src="v.mp4" autoplay></video><audio src="a.mp3"></audio><canvas></canvas><marquee onstart="alert(1)">m</marquee>b)~",
         "ab"},
        {"event handlers",
         R"~(<p onclick="alert(1)" ONMOUSEOVER=x>a</p><img src="x.jpg" onerror="alert(1)">)~",
         R"~(<p>a</p><img src="x.jpg">)~"},
        {"script address", R"~(<a href="javascript:alert(1)">a</a>)~", "<a>a</a>"},
        {"script address, spaces and case", R"~(<a href=" JAVASCRIPT:alert(1)">a</a>)~",
         "<a>a</a>"},
        {"script address, a tab spelt as an entity",
         R"~(<a href="jav&#x09;ascript:alert(1)">a</a>)~", "<a>a</a>"},
        {"script address, line breaks and entities",
         "<a href=\"&#106;ava&#10;script&colon;alert(1)\">a</a><a href=\"java\nscript:x\">b</a>",
         "<a>a</a><a>b</a>"},
        {"other schemes",
         R"~(<a href="vbscript:msgbox(1)">a</a><img src="data:image/png;base64,AAAA"><a href="file:///etc/passwd">b</a><img src="mailto:x@example.com"><a href="data:text/html,x">c</a>)~",
         "<a>a</a><img><a>b</a><img><a>c</a>"},
        {"addresses that stay",
         R"~(<a href="https://mp.example/s?a=1&amp;b=2">a</a><a href="HTTP://x.example/">b</a><a href="mailto:x@example.com">m</a><a href="/s/1">r</a><a href="#top">t</a><img src="//img.example/1.jpg">)~",
         R"~(<a href="https://mp.example/s?a=1&amp;b=2">a</a><a href="HTTP://x.example/">b</a><a href="mailto:x@example.com">m</a><a href="/s/1">r</a><a href="#top">t</a><img src="//img.example/1.jpg">)~"},
        {"lazy image with a script address",
         R"~(<img src="a.jpg" data-src="javascript:alert(1)">)~",
         R"~(<img data-src="javascript:alert(1)">)~"},
        // Cutting the script out of the page's bytes would have made an
        // image tag of the rest.
        {"markup spliced around a script", "<<script></script>img src=x onerror=alert(1)>",
         "&lt;img src=x onerror=alert(1)&gt;"},
        {"style that runs code",
         R"~(<p style="color: red; width: expression(alert(1)); background: url(javascript:alert(1)); behavior: url(x.htc); -moz-binding: url(x.xml#x)">a</p>)~",
         R"~(<p style="color: red; ">a</p>)~"},
        {"style that runs code, hidden by comments, escapes and white space",
         R"~(<p style="width: expr/**/ession(alert(1)); color: blue">a</p><p style="background: url(java\73 cript:alert(1))">b</p><p style="x: expr/*;*/ession(1)">c</p><p style="x: url(java&#x09;script:y)">d</p>)~",
         R"~(<p style="color: blue">a</p><p>b</p><p>c</p><p>d</p>)~"},
        {"SVG script and handlers",
         R"~(a<svg onload="alert(1)"><script>alert(1)</script><g onclick="alert(1)"><circle r="1"/></g></svg>b)~",
         R"~(a<svg><g><circle r="1"></circle></g></svg>b)~"},
        {"SVG links, animation, use, foreignObject",
         R"~(<svg><a xlink:href="javascript:alert(1)"><text>t</text></a><animate attributeName="href" values="javascript:alert(1)"/><set attributeName="onmouseover" to="alert(1)"/><use href="#x"/><image href="x.png"/><foreignObject><p>f</p></foreignObject><style>*{}</style><rect href="javascript:x" xlink:href="y"/></svg>)~",
         "<svg><rect></rect></svg>"},
        {"MathML", R"~(a<math><mi>x</mi><maction actiontype="statusline">y</maction></math>b)~",
         "ab"},
    };
    for (const auto& c : cases) {
        const std::string pasted = bodyOf(inContainer(c.inside));
        EXPECT_EQ(pasted, c.pasted) << c.name;
        EXPECT_EQ(bodyOf(BodyDocument(pasted, "")), pasted) << c.name;
    }
}

// A fake of the video link rule: the link names the vid the tag carries.
std::string fakeVideoLink(std::string_view tag) {
    const std::size_t vid = tag.rfind("vid=");
    if (vid == std::string_view::npos) return {};
    std::size_t from = vid + 4;
    if (from < tag.size() && tag[from] == '"') ++from;
    const std::size_t to = tag.find_first_of("\"&", from);
    return "https://video.example/?v=" + std::string(tag.substr(from, to - from));
}

TEST(ExtractArticleBody, VideoFramesBecomeTheirLinks) {
    const std::string tencent =
        R"~(<iframe class="video_iframe" data-src="https://v.qq.com/iframe/preview.html?vid=t0001&amp;width=500&amp;auto=0" allowfullscreen="true"></iframe>)~";
    const std::string native =
        "<iframe class=\"video_iframe rich_pages\" data-mpvid=\"wxv_1\"\n"
        "  data-src=\"https://mp.weixin.qq.com/mp/readtemplate?t=pages/"
        "video_player_tmpl&amp;action=mpvideo&amp;vid=wxv_1\" "
        "data-cover=\"http%3A%2F%2Fimg.example%2F1.jpg\"></iframe>";
    const std::string resaved =
        R"~(<span class="video_iframe rich_pages" data-mpvid="wxv_2"><img src="cover.jpg">播放</span>)~";
    const std::string map =
        R"~(<iframe class="map_iframe" src="https://map.example/?q=1"></iframe>)~";
    const std::string page = inContainer("<p>前</p>" + tencent + "<section>" + native +
                                         "</section>" + resaved + map + "<p>后</p>");

    std::vector<std::string> tags;
    const ArticleBody body = ExtractArticleBody(page, [&](std::string_view tag) {
        tags.emplace_back(tag);
        return fakeVideoLink(tag);
    });
    EXPECT_EQ(body.html,
              "<p>前</p><p>https://video.example/?v=t0001</p><section><p>https://video.example/"
              "?v=wxv_1</p></section><p>https://video.example/?v=wxv_2</p><p>后</p>");
    // The rule sees each frame's start tag as the page writes it.
    const std::string resavedTag = resaved.substr(0, resaved.find('>') + 1);
    EXPECT_EQ(tags, (std::vector<std::string>{tencent.substr(0, tencent.find('>') + 1),
                                              native.substr(0, native.find('>') + 1), resavedTag,
                                              map.substr(0, map.find('>') + 1)}));
    // A video link paragraph is a line of the plain text.
    EXPECT_EQ(BodyPlainText(body.html),
              "前\nhttps://video.example/?v=t0001\nhttps://video.example/?v=wxv_1\n"
              "https://video.example/?v=wxv_2\n后");

    // Without a rule, frames are dropped.
    EXPECT_EQ(bodyOf(page), "<p>前</p><section></section><p>后</p>");
}

TEST(ExtractArticleBody, VideoLinkInAParagraph) {
    const struct {
        const char* name;
        std::string inside;
        std::string pasted;
    } cases[] = {
        {"the frame alone",
         "<p style=\"text-align: center;\"><iframe data-src=\"v?vid=a\"></iframe></p>",
         "<p style=\"text-align: center;\">https://video.example/?v=a</p>"},
        {"lines of their own",
         "<p>一<iframe data-src=\"v?vid=a\"></iframe><span>二</span><iframe "
         "data-src=\"v?vid=b\"></iframe><iframe data-src=\"v?vid=c\"></iframe><br>三</p>",
         "<p>一<br>https://video.example/?v=a<span><br>二</span><br>https://video.example/?v=b<br>"
         "https://video.example/?v=c<br>三</p>"},
        {"in a cell inside a paragraph's table",
         "<p><table><tr><td><iframe data-src=\"v?vid=a\"></iframe></td></tr></table></p>",
         "<p></p><table><tbody><tr><td><p>https://video.example/?v=a</p></td></tr></tbody></"
         "table><p></p>"},
    };
    for (const auto& c : cases) {
        const std::string pasted = ExtractArticleBody(inContainer(c.inside), fakeVideoLink).html;
        EXPECT_EQ(pasted, c.pasted) << c.name;
        EXPECT_EQ(bodyOf(BodyDocument(pasted, "")), pasted) << c.name;
    }
    EXPECT_EQ(BodyPlainText(ExtractArticleBody(inContainer(cases[1].inside), fakeVideoLink).html),
              "一\nhttps://video.example/?v=a\n二\nhttps://video.example/?v=b\n"
              "https://video.example/?v=c\n三");
    // The link is text.
    EXPECT_EQ(ExtractArticleBody(inContainer("<iframe></iframe>"),
                                 [](std::string_view) { return "https://v.example/?a=1&b=<2>"; })
                  .html,
              "<p>https://v.example/?a=1&amp;b=&lt;2&gt;</p>");
}

// gumbo's time grows with the depth at which tags stand; a page whose body
// would take too long is given up rather than holding the post up.
TEST(ExtractArticleBody, NestingTooDeepIsGivenUp) {
    const struct {
        const char* name;
        std::string inside;
    } cases[] = {
        {"a hundred thousand unclosed divs", repeated("<div>", 100000) + "x"},
        {"a hundred thousand divs, closed",
         repeated("<div>", 100000) + "x" + repeated("</div>", 100000)},
        {"unclosed formatting elements told apart by their attributes",
         [] {
             std::string s;
             for (int i = 0; i < 3000; ++i) s += "<b id=\"" + std::to_string(i) + "\">";
             return s;
         }()},
        // Closing the block leaves the formatting element to be reopened in
        // the next one, inside all the others.
        {"formatting elements reopened block after block",
         [] {
             std::string s;
             for (int i = 0; i < 3000; ++i) {
                 s += "<div><b id=\"" + std::to_string(i) + "\"></div>x";
             }
             return s;
         }()},
        {"list items inside definitions", repeated("<li><dd>", 3000)},
        {"objects that end no paragraph", repeated("<p><object>", 3000)},
        {"SVG groups never closed", "<svg>" + repeated("<g>", 3000)},
        {"self-closing tags outside SVG", "<svg><p>" + repeated("<div/>", 3000)},
        {"paragraphs deep down", repeated("<div>", 900) + repeated("<p>一</p>", 200000)},
        {"text in a formatting element deep down",
         repeated("<div>", 900) + "<b>" + std::string(1 << 20, 'x')},
        {"a tag of many attributes",
         [] {
             std::string s = "<p";
             for (int i = 0; i < 30000; ++i) s += " a" + std::to_string(i);
             return s + ">x</p>";
         }()},
    };
    for (const auto& c : cases) {
        const ArticleBody body = ExtractArticleBody(inContainer(c.inside), fakeVideoLink);
        EXPECT_TRUE(body.givenUp) << c.name;
        EXPECT_EQ(body.html, "") << c.name;
    }
}

TEST(ExtractArticleBody, ArticlesAreNotGivenUp) {
    const std::string justUnder = repeated("<div>", 999) + "深" + repeated("</div>", 999);
    const struct {
        const char* name;
        std::string inside;
    } cases[] = {
        {"nested just under the bound", justUnder},
        {"paragraphs never closed", repeated("<p>一段", 5000)},
        {"list items never closed", "<ul>" + repeated("<li>一项", 5000) + "</ul>"},
        {"table cells never closed", "<table>" + repeated("<tr><td>甲<td>乙", 3000) + "</table>"},
        {"an SVG drawing of many paths",
         "<svg viewBox=\"0 0 9 9\">" + repeated("<path d=\"M0 0L1 1\"/>", 5000) + "</svg>"},
        {"a bold paragraph never closed, again and again", repeated("<p><strong>重点</p>", 3000)},
        {"images and line breaks", repeated("<img src=\"a.jpg\"><br>", 5000)},
        {"a long article of styled sections",
         repeated("<section style=\"margin: 0\"><section><p><span style=\"color: red\"><strong>"
                  "字</strong>句</span></p></section></section>",
                  20000)},
    };
    for (const auto& c : cases) {
        const ArticleBody body = ExtractArticleBody(inContainer(c.inside), fakeVideoLink);
        EXPECT_FALSE(body.givenUp) << c.name;
        EXPECT_NE(body.html, "") << c.name;
    }
    EXPECT_EQ(bodyOf(inContainer(justUnder)), justUnder);
}

TEST(BodyPlainText, Lines) {
    const struct {
        const char* name;
        const char* html;
        const char* text;
    } cases[] = {
        {"paragraphs", "<p>一</p><p>二</p>", "一\n二"},
        {"line breaks and an empty paragraph", "<p>a<br>b</p><p><br></p><p>c<br></p><p>d</p>",
         "a\nb\n\nc\nd"},
        {"nested blocks", "<section><section><p>a</p></section><div><p>b</p>c</div></section>",
         "a\nb\nc"},
        {"white space", "\n <p>  a \n\t b  </p>\n\n<p> c </p>\r\n", "a b\nc"},
        {"inline elements", "<p>a<strong>b</strong> <span>c</span></p>", "ab c"},
        {"entities", "<p>A &amp; B &lt;C&gt; &quot;D&quot;&nbsp;&nbsp;E</p>", "A & B <C> \"D\"  E"},
        {"scripts and styles", "<p>a<script>var x = '<p>';</script><style>p{}</style>b</p>", "ab"},
        {"headings, lists, quotes",
         "<h2>标题</h2><ul><li>一</li><li>二</li></ul><blockquote>引</blockquote>",
         "标题\n一\n二\n引"},
        {"table", "<table><tr><td>a</td><td>b</td></tr><tr><th>c</th><td>d</td></tr></table>",
         "a\tb\nc\td"},
        {"pre keeps its spaces", "<p>x</p><pre>a  b\n  c</pre>", "x\na  b\n  c"},
        {"no blank lines at the ends", "<p><br></p><p>&nbsp;</p><p>a</p><p><br></p>", "a"},
        {"emoji", "<p>好 😀</p>", "好 😀"},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BodyPlainText(c.html), c.text) << c.name;
    }
}

TEST(BodyPlainText, TodaysBody) {
    EXPECT_EQ(BodyPlainText(bodyOf(kTodaysPage)),
              "清晨六点，茶园里已经有人了。🍵\n第二段\n换行之后\n结尾 😀");
}

TEST(BodyPlainText, NestingTooDeepGivesNothing) {
    EXPECT_EQ(BodyPlainText(repeated("<div>", 100000) + "x"), "");
    EXPECT_EQ(BodyPlainText(repeated("<div>", 900) + "x"), "x");
}

TEST(BodyDocument, WrapsTheBody) {
    EXPECT_EQ(BodyDocument("<p>一</p>", "A & <B> \"C\""),
              "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
              "<title>A &amp; &lt;B&gt; &quot;C&quot;</title>\n</head>\n<body>\n"
              "<div id=\"js_content\"><p>一</p></div>\n</body>\n</html>\n");
    // The document gives its body back.
    EXPECT_EQ(bodyOf(BodyDocument(kTodaysBody, "茶山的清晨")), kTodaysBody);
}

}  // namespace
}  // namespace tarvelle::materials
