#include "materials/body.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvelle::materials {
namespace {

std::string bodyOf(std::string_view page) { return ExtractArticleBody(page, nullptr).html; }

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

TEST(ExtractArticleBody, TodaysPage) {
    EXPECT_EQ(bodyOf(kTodaysPage), kTodaysBody);
    // Saved pages with Windows line ends keep them.
    EXPECT_EQ(bodyOf(withCrlf(kTodaysPage)), withCrlf(kTodaysBody));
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
        {"never closed", "<body><div id=\"js_content\"><p>一</p><p>二", "<p>一</p><p>二"},
        {"never closed, the page's end tags follow",
         "<body><div id=\"js_content\"><p>一</p>\n</body>\n</html>\n", "<p>一</p>"},
        {"never closed, a script runs to the end",
         "<div id=\"js_content\"><p>一</p><script>var a = 1;", "<p>一</p>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bodyOf(c.page), c.body) << c.name;
    }
}

TEST(ExtractArticleBody, ReadyToPaste) {
    const struct {
        const char* name;
        const char* inside;
        const char* pasted;
    } cases[] = {
        {"lazy image", R"(<img data-src="https://a.example/1.jpg">)",
         R"(<img src="https://a.example/1.jpg" data-src="https://a.example/1.jpg">)"},
        {"placeholder replaced, entities as written",
         R"(<img src="data:image/gif;base64,R0l" data-src="https://a.example/1.jpg?a=1&amp;b=2">)",
         R"(<img src="https://a.example/1.jpg?a=1&amp;b=2" data-src="https://a.example/1.jpg?a=1&amp;b=2">)"},
        {"single quotes kept", R"(<img data-src='https://a.example/"q".jpg'>)",
         R"(<img src='https://a.example/"q".jpg' data-src='https://a.example/"q".jpg'>)"},
        {"unquoted value quoted", R"(<img data-src=https://a.example/1.jpg alt=x>)",
         R"(<img src="https://a.example/1.jpg" data-src=https://a.example/1.jpg alt=x>)"},
        {"valueless src: the new one comes first", R"(<img src data-src="x.jpg">)",
         R"(<img src="x.jpg" src data-src="x.jpg">)"},
        {"no space after the name", R"(<IMG/data-src="x.jpg"/>)",
         R"(<IMG src="x.jpg"/data-src="x.jpg"/>)"},
        {"empty data-src left alone", R"(<img data-src="" src="a.jpg">)",
         R"(<img data-src="" src="a.jpg">)"},
        {"only hiding declarations: the style goes",
         R"(<p style="visibility: hidden; opacity: 0; ">a</p>)", R"(<p>a</p>)"},
        {"other declarations stay",
         R"(<p class="x" style="color: red; opacity: 0; font-family: &quot;A;B&quot;, serif">a</p>)",
         R"(<p class="x" style="color: red; font-family: &quot;A;B&quot;, serif">a</p>)"},
        {"case, !important and zero spelt otherwise",
         R"(<span style="OPACITY:0.0 !important;Visibility:Hidden">a</span>)", R"(<span>a</span>)"},
        {"visible and partly opaque stay",
         R"(<span style="opacity: 0.5; visibility: visible">a</span>)",
         R"(<span style="opacity: 0.5; visibility: visible">a</span>)"},
        {"words inside a value stay", R"~(<span style="background: url('a;opacity:0')">a</span>)~",
         R"~(<span style="background: url('a;opacity:0')">a</span>)~"},
        {"hidden lazy image", R"(<img style="visibility: hidden" data-src="x.jpg">)",
         R"(<img src="x.jpg" data-src="x.jpg">)"},
        {"scripts go, noscript stays",
         R"(<p>a</p><script type="text/javascript">var s = "</p>";</script><noscript><p>b</p></noscript>)",
         R"(<p>a</p><noscript><p>b</p></noscript>)"},
        // The parser reopens <b> in the second paragraph as a copy of the first.
        {"reopened element edited once", R"(<p><b style="opacity: 0; color: red">a</p><p>b</p>)",
         R"(<p><b style="color: red">a</p><p>b</p>)"},
    };
    for (const auto& c : cases) {
        const std::string page = std::string("<div id=\"js_content\">") + c.inside + "</div>";
        EXPECT_EQ(bodyOf(page), c.pasted) << c.name;
    }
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
