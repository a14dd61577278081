/*
 * Runs two loopback HTTP servers for the GUI tests. One is a portal serving home, list, help and
 * article pages under /plus/view.php, keyed by the aid parameter. The other is an article host
 * imitating WeChat, with article pages in three markup styles, a verification page, signed video
 * files and generated cover JPEGs. One fixed article table feeds both servers, so each portal
 * article page links to its counterpart on the article host. While the servers answer on their own
 * threads, setters guarded by m_mutex let a test change the version title, delays, video size and
 * rate, and the distrust of HTTP/1.0 reads, and add extra pages. start() must run before any
 * request is served; stop(), which the destructor also calls, ends both listening threads.
 */
#include "demo_portal.h"

#include "tarvelle_version.h"

#include <httplib.h>

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <thread>

namespace tarvelle::demo {
namespace {

// Chooses how articlePage writes the title, og: tags, body and title script; only Older keeps the
// title in the title element.
enum class Markup {
    Older,     // var msg_title = "…"; and var msg_cdn_url
    Todays,    // var msg_title = '…'.html(false); og: meta tags
    TextPost,  // window.msg_title = '…' with \n escapes; an empty og:image
};

// One demo article. Its id serves both as the /s/ path segment and as the cover name. paragraphs
// must hold at least one entry, since articlePage and portalPage read the first one unchecked.
struct Article {
    const char* id;
    Markup markup;
    const char* title;
    const char* author;
    const char* video;  // "tencent", "wechat" or ""
    const char* videoId;
    std::vector<const char*> paragraphs;
};

// Built once on first use and kept for the program's life, so the pointers handed out by
// findArticle stay valid.
const std::vector<Article>& articles() {
    static const std::vector<Article> list = {
        {"spring-tea",
         Markup::Older,
         "山坡上的春茶：一个采茶人的清晨",
         "青岚笔记",
         "tencent",
         "k0031tarv7a",
         {"天还没亮，村口的石板路已经被露水打湿。采茶人背着竹篓上山，要赶在太阳升高之前摘下第一批嫩"
          "芽。",
          "她说，一芽一叶最好，指尖轻轻一掐就断，不能用指甲，否则茶叶边缘会发红。",
          "九点以后，山坡上的人渐渐多了起来，收茶的小车停在路边，称重、记账，一切都安安静静。"}},
        {"river-notes",
         Markup::Todays,
         "沿河而行的七个小站",
         "慢车旅行社",
         "wechat",
         "wxv_2718281828459045235",
         {"这条老铁路只剩下一趟慢车，每站停两分钟，足够下车买一袋热腾腾的烤红薯。",
          "第三站的站长在月台上种了一排向日葵，他说火车晚点的时候，乘客至少有花可看。",
          "终点站没有出站口，铁轨一直铺到河边，下车的人自己找路回到镇上。"}},
        {"quiet-morning",
         Markup::Todays,
         "把早晨还给自己：三件小事",
         "日常研究所",
         "",
         "",
         {"第一件事：醒来后先不看手机，给窗台上的植物浇水。",
          "第二件事：用十分钟写下今天最想完成的一件事，只写一件。",
          "第三件事：出门前把桌面收拾干净，晚上回来的自己会感谢你。"}},
        {"lantern-street",
         Markup::Older,
         "灯笼街的最后一位扎灯师傅",
         "城南旧事",
         "",
         "",
         {"灯笼街曾有二十多家作坊，如今只剩下一家，门口挂着褪了色的招牌。",
          "师傅用竹篾扎骨架，一盏宫灯要三天，他说手慢一点，灯才站得稳。"}},
        // Answers its verification page to the tool's own agent, as WeChat
        // does to clients it distrusts; a browser gets the article.
        {"mountain-pass",
         Markup::Todays,
         "山口的风 & 迟到的登山队",
         "高原来信",
         "",
         "",
         {"垭口的风一阵紧过一阵，队长让大家把背包的带子再收紧一格。",
          "下山时天已经黑了，头灯连成一条线，像一串慢慢移动的星星。"}},
        {"short-note",
         Markup::TextPost,
         "今天只说一件事：\n晚饭后去河边走走[加油]😳",
         "慢车旅行社",
         "",
         "",
         {"今天只说一件事：", "晚饭后去河边走走[加油]😳"}},
        // Today's titles carry emoji and symbols that code page 936 lacks.
        {"summer-notes",
         Markup::Todays,
         "🍉夏日€记：河边的冰粉摊 ✓ ½",
         "日常研究所",
         "",
         "",
         {"傍晚的河边，冰粉摊的灯一亮，排队的人就从桥头排到了柳树下。",
          "老板娘说，红糖要熬到能拉出丝，山楂碎和花生碎最后才撒。",
          "一碗五块，碗是粗瓷的，吃完要还回来。"}},
    };
    return list;
}

// Returns nullptr when no article has that id, which the /s/ handler turns into a 404 page.
// portalArticles names only ids listed here, so its callers use the result unchecked.
const Article* findArticle(const std::string& id) {
    for (const auto& a : articles()) {
        if (id == a.id) return &a;
    }
    return nullptr;
}

std::string escapeHtml(const std::string& s) {
    // Goes through QString to use Qt's escaping of <, >, & and the double quote; the single quote
    // is left as it is.
    return QString::fromStdString(s).toHtmlEscaped().toStdString();
}

// A single-quoted script literal as WeChat writes a title: HTML-escaped
// first, then the characters it escapes in scripts as \xNN.
std::string scriptLiteral(const std::string& s) {
    std::string out;
    for (char c : escapeHtml(s)) {
        switch (c) {
            // Each & here starts an entity that escapeHtml just added. So "a & b" becomes a
            // \x26amp; b, which the script string reads as &amp; and .html(false) or JsDecode turn
            // back into &.
            case '&':
                out += "\\x26";
                break;
            // toHtmlEscaped leaves the single quote alone, and unescaped it would end the
            // single-quoted literal.
            case '\'':
                out += "\\x27";
                break;
            // Keeps the line break of the short-note title inside one script line.
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// What the verification page of WeChat looks like, in words of our own.
std::string verificationPage(const std::string& articleUrl) {
    // Fixed text plus the article's address in cgiData.target_url, inserted without escaping; the
    // title element is left empty.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title></title></head><body>\n"
           "<div class=\"weui-msg\"><div class=\"weui-msg__text-area\">"
           "<h2 class=\"weui-msg__title\">环境异常</h2>"
           "<p class=\"weui-msg__desc\">当前环境异常，完成验证后即可继续访问。</p>"
           "<iframe class=\"captcha\" src=\"/captcha?vid=demo&amp;t=1\"></iframe>"
           "</div></div>\n<script>var cgiData = { target_url : \"" +
           articleUrl + "\" };</script>\n</body></html>\n";
}

// Put into the head of every page built with page() and of every article page.
const char* kStyle =
    "<style>body{font-family:sans-serif;margin:0;padding:10px 12px;color:#222;background:#fafafa;"
    "line-height:1.6}h1{font-size:18px;margin:4px 0 10px}h2{font-size:15px;margin:14px 0 6px}"
    "a{color:#1a5fa8;text-decoration:none}li{margin:6px 0}.note{color:#777;font-size:12px}"
    ".card{background:#fff;border:1px solid #e2e2e2;border-radius:4px;padding:8px 10px;"
    "margin:8px 0}.nav a{margin-right:10px}img{max-width:100%}</style>";

// title and body go in as given, so callers escape any text that needs it, as the version page
// does.
std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title + "</title>" +
           kStyle + "</head><body>\n" + body + "\n</body></html>\n";
}

// Links to the home page and to lists 1 and 2, with id_guanli and id_yuangong present but empty,
// which the list page echoes back.
std::string nav() {
    return "<p class=\"nav\"><a href=\"/plus/view.php?aid=1629\">首页</a>"
           "<a "
           "href=\"/plus/view.php?aid=565&zhushou=1&list=1&id_guanli=&id_yuangong=\">今日最新</a>"
           "<a "
           "href=\"/plus/view.php?aid=565&zhushou=1&list=2&id_guanli=&id_yuangong=\">24小时最火</a>"
           "</p>";
}

// Portal article pages stand for one WeChat article each.
const std::map<int, std::string>& portalArticles() {
    // aids 3001 to 3007 map in order onto the seven articles, so each article can be reached from
    // the portal.
    static const std::map<int, std::string> map = {
        {3001, "spring-tea"},     {3002, "river-notes"},   {3003, "quiet-morning"},
        {3004, "lantern-street"}, {3005, "mountain-pass"}, {3006, "short-note"},
        {3007, "summer-notes"}};
    return map;
}

// Lists every portal article once, starting at position offset and wrapping round. With offset 2
// the order is 3003, 3004, 3005, 3006, 3007, 3001, 3002.
std::string articleList(const std::string& articleBase, int offset) {
    std::string html = "<ul>";
    const auto& map = portalArticles();
    int i = 0;
    for (int k = 0; k < static_cast<int>(map.size()); ++k) {
        // std::next steps from the map's start each time; the modulo keeps the position below the
        // entry count, e.g. with offset 9 the first entry shown is the third.
        auto it = std::next(map.begin(), (k + offset) % static_cast<int>(map.size()));
        const Article* a = findArticle(it->second);
        html += "<li><a href=\"/plus/view.php?aid=" + std::to_string(it->first) + "\">" + a->title +
                "</a> <span class=\"note\">" + a->author + "</span>";
        // Counting from the first entry listed, every other entry also links straight to the
        // article on the article host.
        if (i++ % 2 == 0) {
            html +=
                " · <a class=\"note\" href=\"" + articleBase + "/s/" + a->id + "\">公众号原文</a>";
        }
        html += "</li>";
    }
    return html + "</ul>";
}

// Answers /plus/view.php by aid: fixed pages for 1629, 565, 1592, 1593, 1594 and 1602, an article
// page for the aids in portalArticles, and otherwise a page with status set to 404. status is left
// untouched on every page that is found.
std::string portalPage(const httplib::Request& req, const std::string& articleBase,
                       const std::string& versionTitle, int& status) {
    // A missing or non-numeric aid reads as 0, which matches no case and no article, and so yields
    // the 404 page.
    const int aid = req.has_param("aid") ? std::atoi(req.get_param_value("aid").c_str()) : 0;
    switch (aid) {
        case 1629:
            return page("Morisk 内容港 · 首页",
                        "<h1>Morisk 内容港</h1>" + nav() +
                            "<div class=\"card\">每天为公众号编辑挑选值得一读的文章。打开一篇文章，"
                            "按下“发到公众平台”即可取用标题、封面和视频。</div>"
                            "<h2>编辑推荐</h2>" +
                            articleList(articleBase, 0) +
                            "<p class=\"note\">本页为演示门户，内容均为示例。</p>");
        case 565: {
            static const char* names[] = {"今日最新", "24小时最火", "7天热门", "本月最赞"};
            int list = req.has_param("list") ? std::atoi(req.get_param_value("list").c_str()) : 0;
            // A list number outside 1 to 4 gets a fallback name, yet is still passed on as the
            // offset of the article list.
            std::string name = list >= 1 && list <= 4 ? names[list - 1] : "未知列表";
            // The three parameters are escaped and echoed into code elements with fixed ids, so
            // the values the request carried can be read back from the page.
            return page("Morisk 内容港 · " + name,
                        "<h1>" + name + "</h1>" + nav() + "<div class=\"card\">列表 " +
                            std::to_string(list) + "<br>zhushou = <code id=\"zhushou\">" +
                            escapeHtml(req.get_param_value("zhushou")) +
                            "</code><br>id_guanli = <code id=\"id_guanli\">" +
                            escapeHtml(req.get_param_value("id_guanli")) +
                            "</code><br>id_yuangong = <code id=\"id_yuangong\">" +
                            escapeHtml(req.get_param_value("id_yuangong")) + "</code></div>" +
                            articleList(articleBase, list));
        }
        case 1592:
            return page("视频教程",
                        "<h1>视频教程</h1><ol><li>在右侧窗口中打开一篇文章。</li>"
                        "<li>按“发到公众平台”，稍等片刻。</li><li>在右下角的小窗口里逐一复制标题、"
                        "封面图和视频，粘贴到公众号编辑器。</li><li>按“复制正文”，在阅读窗口中"
                        "选中正文复制。</li><li>按“返回”回到主窗口。</li></ol>");
        case 1593:
            return page("联系/关注/更新",
                        "<h1>联系我们</h1><p>意见和问题请写信到 demo@morisk.example。</p>"
                        "<p>新版本发布时，工具启动时会提示。</p>");
        case 1594:
            return page("微信公众号互推",
                        "<h1>微信公众号互推</h1><div class=\"card\">青岚笔记 —— 山野与四季</div>"
                        "<div class=\"card\">慢车旅行社 —— 坐慢车，看小站</div>"
                        "<div class=\"card\">日常研究所 —— 把日子过细一点</div>");
        case 1602:
            // An empty title gives a bare page with no title element and no style; otherwise the
            // escaped title fills both the title element and the heading.
            return versionTitle.empty() ? std::string("<html><body>版本页面暂无标题</body></html>")
                                        : page(escapeHtml(versionTitle),
                                               "<h1>" + escapeHtml(versionTitle) + "</h1>");
        default:
            break;
    }
    // Reached only for aids without a fixed page.
    if (auto it = portalArticles().find(aid); it != portalArticles().end()) {
        const Article* a = findArticle(it->second);
        // The same article address goes into the visible link and into a hidden div between fixed
        // marker strings.
        const std::string url = articleBase + "/s/" + a->id;
        std::string body = "<h1>" + std::string(a->title) + "</h1>" + nav() +
                           "<p class=\"note\">来源：" + a->author + "</p><p>" + a->paragraphs[0] +
                           "</p><p><a href=\"" + url +
                           "\">阅读公众号原文</a></p>"
                           "<div style=\"display:none\">#6#6#6#6" +
                           url + "#<</div>";
        return page(std::string(a->title) + " · Morisk 内容港", body);
    }
    status = 404;
    return page("没有这个页面", "<h1>没有这个页面</h1>" + nav());
}

// Both frame forms set only data-src, with the video id in its query; the wechat form also carries
// it in data-mpvid. Any other video value gives no frame at all.
std::string videoFrame(const Article& a) {
    if (std::string(a.video) == "tencent") {
        return std::string(
                   "<iframe class=\"video_iframe\" frameborder=\"0\" allowfullscreen "
                   "data-src=\"https://v.qq.com/iframe/preview.html?vid=") +
               a.videoId + "&width=500&height=375&auto=0\"></iframe>";
    }
    if (std::string(a.video) == "wechat") {
        return std::string(
                   "<iframe class=\"video_iframe rich_pages\" frameborder=\"0\" "
                   "data-mpvid=\"") +
               a.videoId +
               "\" data-src=\"https://mp.weixin.qq.com/mp/readtemplate?t=pages/video_player_tmpl"
               "&amp;action=mpvideo&amp;auto=0&amp;vid=" +
               a.videoId + "\" allowfullscreen></iframe>";
    }
    return {};
}

// The files of a WeChat-hosted video, as its data declares them: three
// qualities of one video, the best one `videoFileSize` bytes.
struct VideoQuality {
    // formatId names the file in its address and is what findQuality looks up; width, height,
    // level and wording go into the page data as they stand.
    int formatId, width, height, level;
    const char* wording;
    int eighths;  // of the best file's size
};
// Sizes scale by eighths of the best size, the divisions truncating: with the default 3,000,017
// bytes the files are 3,000,017, 1,875,010 and 1,125,006 bytes.
constexpr VideoQuality kQualities[] = {
    {10002, 1920, 1080, 3, "超清", 8},
    {10003, 1280, 720, 2, "高清", 5},
    {10004, 854, 480, 1, "流畅", 3},
};
// An odd number, so that a size taken from anywhere else would show.
constexpr std::int64_t kDefaultVideoFileSize = 3'000'017;

constexpr std::int64_t kFtypBox = 32;
// Every filler box has this size except the last, which takes what remains.
constexpr std::int64_t kFillerBox = 64 * 1024;
// The ftyp box plus one 8-byte box header: 40 bytes, the smallest file that fillMp4 can lay out.
constexpr std::int64_t kSmallestMp4 = kFtypBox + 8;

// Never below 40 bytes, so even a tiny best size leaves room for a complete box after ftyp.
std::int64_t fileSize(std::int64_t bestSize, const VideoQuality& q) {
    return std::max(kSmallestMp4, bestSize * q.eighths / 8);
}

// Returns nullptr for a format id outside the three, which the video handler answers with 404.
const VideoQuality* findQuality(int formatId) {
    for (const VideoQuality& q : kQualities) {
        if (q.formatId == formatId) return &q;
    }
    return nullptr;
}

// Bytes [offset, offset + length) of the demo MP4 file of `size` bytes: the
// ftyp box, then "free" boxes of kFillerBox bytes, the last one taking the rest.
void fillMp4(std::int64_t size, std::int64_t offset, std::size_t length, char* out) {
    static const unsigned char ftyp[kFtypBox] = {
        0,   0,   0,   32,  'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0,   0,   2,   0,
        'i', 's', 'o', 'm', 'i', 's', 'o', '2', 'a', 'v', 'c', '1', 'm', 'p', '4', '1'};
    static constexpr std::string_view kFiller = "Tarvelle demo video, not a real one. ";
    // `boxes` boxes of kFillerBox bytes, then one of `last` bytes (8 at least).
    std::int64_t boxes = (size - kFtypBox) / kFillerBox;
    std::int64_t last = (size - kFtypBox) % kFillerBox;
    // A box needs its 8-byte header, so a remainder below 8 is merged into the last full box. For
    // example, 32 + 65,536 + 3 bytes becomes one box of 65,539. Callers keep the size at 40 or
    // more, so with no full boxes the remainder is already at least 8.
    if (last < 8 && boxes > 0) {
        --boxes;
        last += kFillerBox;
    }
    // Each byte is worked out from its absolute offset, so any range gives the same bytes as the
    // same slice of the whole file, as the piecewise video sends need.
    for (std::size_t i = 0; i < length; ++i) {
        const std::int64_t at = offset + static_cast<std::int64_t>(i);
        if (at < kFtypBox) {
            out[i] = static_cast<char>(ftyp[at]);
            continue;
        }
        // Offsets past the full boxes all fall in the last box, which after the merge above can be
        // longer than kFillerBox; within is counted from that box's start.
        const std::int64_t box = std::min((at - kFtypBox) / kFillerBox, boxes);
        const std::int64_t boxSize = box < boxes ? kFillerBox : last;
        const std::int64_t within = at - kFtypBox - box * kFillerBox;
        // A box opens with its size as four big-endian bytes, e.g. 00 01 00 00 for 65,536, then
        // the type "free", then the filler text repeated.
        if (within < 4)
            out[i] = static_cast<char>((boxSize >> (8 * (3 - within))) & 0xff);
        else if (within < 8)
            out[i] = "free"[within - 4];
        else
            out[i] = kFiller[static_cast<std::size_t>(within - 8) % kFiller.size()];
    }
}

// A signed file address carries its signature (dis_k) and the time it was
// signed (dis_t); it serves for an hour.
constexpr std::int64_t kAddressLifetime = 3600;

// Hashes "videoId.formatId@time", so a change to the id, format or time gives a different dis_k.
std::string signature(const std::string& videoId, int formatId, std::int64_t time) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : videoId + "." + std::to_string(formatId) + "@" + std::to_string(time)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // Sixteen hex digits, zero padded and lowercase, plus the terminating NUL.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

std::string videoFileAddress(const std::string& articleBase, const Article& a,
                             const VideoQuality& q, std::int64_t time, const char* ampersand) {
    // ampersand is the separator before dis_t: \x26amp; for the JsDecode listing and a plain & for
    // the second one.
    return articleBase + "/mpvideo/" + a.videoId + ".f" + std::to_string(q.formatId) +
           ".mp4?dis_k=" + signature(a.videoId, q.formatId, time) + ampersand +
           "dis_t=" + std::to_string(time);
}

// The data object of a page with a WeChat-hosted video, as today's pages
// declare its files, and the same lists written a second time in another form.
std::string nativeVideoData(const Article& a, const std::string& articleBase,
                            std::int64_t bestSize) {
    // One timestamp signs every file address and fills create_time, so all addresses on a page
    // expire together an hour later.
    const std::int64_t now = std::time(nullptr);
    // Closes a quoted number and multiplies it by 1, as in format_id: '10002' * 1, so the script
    // gets numbers written as strings.
    const std::string n = "' * 1,\n";
    std::string files;
    std::string copy;
    for (const VideoQuality& q : kQualities) {
        const std::string size = std::to_string(fileSize(bestSize, q));
        files += "            {\n              format_id: '" + std::to_string(q.formatId) + n +
                 "              width: '" + std::to_string(q.width) + n +
                 "              height: '" + std::to_string(q.height) + n +
                 "              duration_ms: '96000" + n + "              filesize: JsDecode('" +
                 size + "'),\n" + "              url: JsDecode('" +
                 videoFileAddress(articleBase, a, q, now, "\\x26amp;") + "'),\n" +
                 "              video_quality_level: '" + std::to_string(q.level) + n +
                 "              video_quality_wording: JsDecode('" + q.wording + "'),\n" +
                 "            },\n";
        // The second listing repeats format, height, size and level, with plain & addresses whose
        // scheme the page replaces with its own protocol.
        copy += "          { format_id: '" + std::to_string(q.formatId) +
                "', height: " + std::to_string(q.height) + ", filesize: '" + size +
                "' * 1, url: ('" + videoFileAddress(articleBase, a, q, now, "&") +
                "').replace(/^http(s?):/, location.protocol), video_quality_level: " +
                std::to_string(q.level) + " },\n";
    }
    // The JsDecode fallback decodes HTML entities through a textarea, so \x26amp; in the addresses
    // and the escapes in title and nick_name come out as the original characters.
    return "<script type=\"text/javascript\">\n"
           "    var JsDecode = window.JsDecode || function (s) {\n"
           "        var t = document.createElement('textarea'); t.innerHTML = s; return t.value;\n"
           "    };\n"
           "    window.cgiDataNew = {\n"
           "      title: JsDecode('" +
           scriptLiteral(a.title) + "'),\n      nick_name: JsDecode('" + scriptLiteral(a.author) +
           "'),\n      create_time: '" + std::to_string(now) + n +
           "      video_page_infos: [\n"
           "        {\n"
           "          video_id: JsDecode('" +
           a.videoId +
           "'),\n"
           "          ori_status: '3' * 1,\n"
           "          is_mp_video: '1' * 1,\n"
           "          mp_video_trans_info: [\n" +
           files +
           "          ],\n"
           "        },\n"
           "      ],\n"
           "      picture_page_info_list: [],\n"
           "    };\n"
           "</script>\n"
           "<script type=\"text/javascript\">\n"
           "    window.__videoPageInfos = [\n"
           "      {\n"
           "        video_id: '" +
           a.videoId + "',\n        mp_video_trans_info: [\n" + copy +
           "        ],\n"
           "      },\n"
           "    ];\n"
           "</script>\n";
}

// Builds one article page in the style of a.markup. The cover address is /img/<id>.jpg on the
// article host, and videoFileSize only matters for the native video data.
std::string articlePage(const Article& a, const std::string& articleBase,
                        std::int64_t videoFileSize) {
    const std::string cover = articleBase + "/img/" + a.id + ".jpg";
    // Todays and TextPost both count as today's markup here: the title element stays empty and og:
    // tags are added.
    const bool todays = a.markup != Markup::Older;
    // Today's pages leave the title element empty; scripts fill it.
    std::string head = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>" +
                       std::string(todays ? "" : a.title) + "</title>\n";
    if (todays) {
        // As pages are built today: the attribute on the next line, the address
        // written as an attribute value.
        // A text post's line breaks stand there as the two characters "\n".
        std::string ogTitle;
        for (char c : escapeHtml(a.title))
            ogTitle += c == '\n' ? std::string("\\n") : std::string(1, c);
        head += "<meta property=\"og:title\"\n    content=\"" + ogTitle + "\" />\n";
        // A text post writes og:image with empty content rather than leaving the tag out; the
        // others add a query whose & is already escaped for the attribute.
        head += "<meta property=\"og:image\"\n    content=\"" +
                (a.markup == Markup::TextPost ? "" : cover + "?wx_fmt=jpeg&amp;from=appmsg") +
                "\" />\n";
    }
    head += std::string(kStyle) + "\n</head>\n";
    // The heading carries the escaped title, the author as it stands.
    std::string body = "<body>\n<h1 class=\"rich_media_title\">" + escapeHtml(a.title) +
                       "</h1>\n<p class=\"note\">" + a.author + "</p>\n";
    if (a.markup == Markup::TextPost) {
        // A text post has no body container: its text is its title.
        body += "<div class=\"text_content\">";
        // The paragraphs are inserted without escaping, in a div with no js_content id, so the
        // script below leaves this body alone.
        for (const char* p : a.paragraphs) body += std::string("<p>") + p + "</p>";
        body += "</div>\n";
    } else {
        // As today's pages write the body: hidden until the page's scripts
        // have run, the opening tag over several lines, images that load lazily.
        body +=
            "<div class=\"rich_media_content js_underline_content\"\n"
            "     id=\"js_content\" style=\"visibility: hidden; opacity: 0; \">\n"
            "<section style=\"margin: 0 8px;\">\n<p><strong>" +
            std::string(a.paragraphs.front()) + "</strong></p>\n";
        // The first paragraph is written in bold above, and the rest follow here from index 1.
        for (size_t i = 1; i < a.paragraphs.size(); ++i) {
            body +=
                std::string("<p style=\"color: rgb(62, 62, 62);\">") + a.paragraphs[i] + "</p>\n";
        }
        // The image has data-src and no src; only the script below copies one into the other.
        body += "</section>\n<p><img class=\"rich_pages wxw-img\" data-src=\"" + cover +
                "\" data-ratio=\"0.5556\" style=\"width: 100%;\"></p>\n"
                "<p>完 \xF0\x9F\x8C\xBF</p>\n";
        body += videoFrame(a);
        body += "\n</div>\n";
    }
    // Like WeChat's own scripts: .html(false) undoes the HTML escapes, the
    // empty title element is filled once the title is known, and the body is
    // shown with its images.
    body +=
        "<script>\nString.prototype.html = function () {\n"
        "    var t = document.createElement('textarea'); t.innerHTML = this; return t.value;\n};\n"
        "var content = document.getElementById('js_content');\n"
        "if (content) {\n"
        "    content.querySelectorAll('img[data-src]').forEach(function (i) { i.src = "
        "i.dataset.src; });\n"
        "    content.style.visibility = 'visible'; content.style.opacity = '1';\n"
        "}\n";
    switch (a.markup) {
        case Markup::Older:
            // The title goes into a double-quoted literal unescaped; none of the Older titles
            // holds a double quote or a backslash.
            body += "var msg_title = \"" + std::string(a.title) + "\";\n";
            body += "var msg_cdn_url = \"" + cover + "\";\n";
            break;
        case Markup::Todays:
            // Today's pages here name their cover only in the og:image tag.
            body += "var msg_title = '" + scriptLiteral(a.title) + "'.html(false);\n";
            break;
        case Markup::TextPost:
            // || '' keeps msg_title a string even if the literal were empty, and document.title is
            // set from it on the next line.
            body += "window.msg_title = window.title = '" + scriptLiteral(a.title) + "' || '';\n";
            body += "document.title = window.msg_title;\n";
            break;
    }
    // A text post has already set document.title, so only the other styles set it here from
    // msg_title.
    if (a.markup != Markup::TextPost) body += "document.title = msg_title;\n";
    body += "var msg_link = \"" + articleBase + "/s/" + a.id + "\";\n</script>\n";
    // Among the articles only river-notes has today's markup with a WeChat-hosted video, so it is
    // the only page with video data.
    if (a.markup == Markup::Todays && std::string(a.video) == "wechat")
        body += nativeVideoData(a, articleBase, videoFileSize);
    body += "</body></html>\n";
    return head + body;
}

}  // namespace

std::string DemoMp4(std::int64_t size) {
    // Sizes below 40 bytes are raised to 40, so the result always holds the ftyp box and one
    // complete box.
    size = std::max(size, kSmallestMp4);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    fillMp4(size, 0, bytes.size(), bytes.data());
    return bytes;
}

// Draws a 360 × 200 gradient in the article's two colours, with a translucent circle and band, and
// encodes it as JPEG at quality 85. A name with no colours, such as short-note, gives an empty
// string.
std::string CoverJpeg(const std::string& name) {
    static const std::map<std::string, std::pair<QColor, QColor>> colours = {
        {"spring-tea", {QColor(0x4f, 0x8a, 0x55), QColor(0xc9, 0xe4, 0xb4)}},
        {"river-notes", {QColor(0x2d, 0x5d, 0x8a), QColor(0xa8, 0xd0, 0xe6)}},
        {"quiet-morning", {QColor(0xe0, 0x9f, 0x3e), QColor(0xfa, 0xe3, 0xb0)}},
        {"lantern-street", {QColor(0xa8, 0x32, 0x32), QColor(0xf2, 0xc1, 0x7d)}},
        {"mountain-pass", {QColor(0x4a, 0x4e, 0x69), QColor(0xd8, 0xdc, 0xe8)}},
        {"summer-notes", {QColor(0xc2, 0x3b, 0x4e), QColor(0xf7, 0xd9, 0x8b)}},
    };
    auto it = colours.find(name);
    if (it == colours.end()) return {};
    QImage image(360, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 360, 200);
    gradient.setColorAt(0, it->second.first);
    gradient.setColorAt(1, it->second.second);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawEllipse(QPoint(270, 70), 46, 46);
    painter.drawRect(0, 150, 360, 50);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes.toStdString();
}

// Each server listens on its own thread; covers holds the JPEG bytes made once in the constructor.
struct DemoPortal::Servers {
    httplib::Server portal;
    httplib::Server articles;
    std::thread portalThread;
    std::thread articleThread;
    std::map<std::string, std::string> covers;
};

DemoPortal::DemoPortal()
    : m_servers(std::make_unique<Servers>()),
      m_versionTitle(std::string("Tarvelle ") + build::kVersionTag + " 正式版"),
      m_videoFileSize(kDefaultVideoFileSize) {
    // Covers are rendered here, before any server thread exists, and are only read afterwards;
    // short-note gets an empty entry.
    for (const auto& a : articles()) m_servers->covers[a.id] = CoverJpeg(a.id);
}

DemoPortal::~DemoPortal() { stop(); }

std::string DemoPortal::portalHost() const { return "127.0.0.1:" + std::to_string(m_portalPort); }
std::string DemoPortal::articleHost() const { return "127.0.0.1:" + std::to_string(m_articlePort); }

// The [hosts] section points the tool's portal and wechat hosts at the two servers, written as
// host:port without a scheme, so it is only meaningful after a successful start().
std::string DemoPortal::configIni() const {
    return "[hosts]\nportal = " + portalHost() + "\nwechat = " + articleHost() + "\n";
}

void DemoPortal::setVersionTitle(std::string title) {
    std::lock_guard lock(m_mutex);
    m_versionTitle = std::move(title);
}

void DemoPortal::setDistrustPlainReads(bool distrust) {
    std::lock_guard lock(m_mutex);
    m_distrustPlainReads = distrust;
}

bool DemoPortal::distrustsPlainReads() const {
    std::lock_guard lock(m_mutex);
    return m_distrustPlainReads;
}

void DemoPortal::setToolReadDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(m_mutex);
    m_toolReadDelay = delay;
}

void DemoPortal::setVideoBytesPerSecond(std::int64_t rate) {
    std::lock_guard lock(m_mutex);
    // Zero or a negative rate means no limit, since sendVideoPiece throttles only when the rate is
    // above zero.
    m_videoBytesPerSecond = std::max<std::int64_t>(0, rate);
}

void DemoPortal::setVideoFileSize(std::int64_t bytes) {
    std::lock_guard lock(m_mutex);
    // Clamped to 40 bytes, the smallest file fillMp4 can lay out.
    m_videoFileSize = std::max(kSmallestMp4, bytes);
}

// Sends at most one piece starting at offset; httplib calls the provider again for the rest, so
// throttling happens piece by piece. Returning false, when stopping or when the sink fails, ends
// the response.
bool DemoPortal::sendVideoPiece(std::int64_t size, std::size_t offset, std::size_t length,
                                httplib::DataSink& sink) const {
    std::int64_t rate = 0;
    {
        std::lock_guard lock(m_mutex);
        rate = m_videoBytesPerSecond;
    }
    // A twentieth of a second's worth at a time; each wait in short steps.
    constexpr std::size_t kFullSpeedPiece = 64 * 1024;
    // At 100,000 bytes per second a piece is 5,000 bytes and the wait 50,000 µs; at 10 bytes per
    // second the piece is clamped up to 1 byte with a 100 ms wait; at 1,310,720 bytes per second
    // or more, or with no limit, a piece is 64 KiB.
    const std::size_t piece = std::min(
        length,
        rate > 0 ? std::clamp<std::size_t>(static_cast<std::size_t>(rate / 20), 1, kFullSpeedPiece)
                 : kFullSpeedPiece);
    if (rate > 0) {
        const auto until =
            std::chrono::steady_clock::now() +
            std::chrono::microseconds(static_cast<std::int64_t>(piece) * 1'000'000 / rate);
        // Sleeping at most 20 ms at a time lets stop() cut a slow download short within about 20
        // ms instead of after the whole wait.
        while (std::chrono::steady_clock::now() < until) {
            if (m_stopping) return false;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                std::chrono::milliseconds(20), until - std::chrono::steady_clock::now()));
        }
    }
    if (m_stopping) return false;
    std::string bytes(piece, '\0');
    fillMp4(size, static_cast<std::int64_t>(offset), piece, bytes.data());
    return sink.write(bytes.data(), bytes.size());
}

void DemoPortal::setBrowserArticleDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(m_mutex);
    m_browserArticleDelay = delay;
}

// Takes a pointer to one of the delay members and rereads it under the mutex every 20 ms, so a
// test that changes the delay mid-wait takes effect within about 20 ms; a zero delay returns at
// once.
void DemoPortal::waitUpTo(const std::chrono::milliseconds DemoPortal::*delay) const {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (std::chrono::steady_clock::now() - start >= this->*delay) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void DemoPortal::delayToolRead() const { waitUpTo(&DemoPortal::m_toolReadDelay); }

void DemoPortal::delayBrowserRead() const { waitUpTo(&DemoPortal::m_browserArticleDelay); }

// The article server's pre-routing handler serves these pages before any route, so they can also
// replace /s/ articles; a later call for the same path replaces the earlier page.
void DemoPortal::servePage(const std::string& path, std::string html) {
    std::lock_guard lock(m_mutex);
    m_extraPages[path] = std::move(html);
}

// Returns a copy, taken under the mutex, of the portal request targets in the order they arrived.
std::vector<std::string> DemoPortal::portalRequests() const {
    std::lock_guard lock(m_mutex);
    return m_portalRequests;
}

bool DemoPortal::start(int portalPort, int articlePort) {
    auto& s = *m_servers;
    m_stopping = false;
    const std::string articleBase = "http://127.0.0.1:";
    s.portal.Get("/plus/view.php", [this](const httplib::Request& req, httplib::Response& res) {
        // HTTP/1.0 marks the tool's own reads, and only those wait for m_toolReadDelay.
        if (req.version == "HTTP/1.0") delayToolRead();
        std::string versionTitle;
        {
            std::lock_guard lock(m_mutex);
            // req.target keeps the query, so portalRequests() shows which aid, list and other
            // parameters were asked for.
            m_portalRequests.push_back(req.target);
            versionTitle = m_versionTitle;
        }
        int status = 200;
        // articleHost() is read per request and points links and hidden addresses at the article
        // server's bound port.
        res.set_content(portalPage(req, "http://" + articleHost(), versionTitle, status),
                        "text/html; charset=utf-8");
        // A session of sorts, so that the browser and the tool's own reads share something.
        res.set_header("Set-Cookie", "morisk_last_aid=" + req.get_param_value("aid") + "; Path=/");
        res.status = status;
    });
    // A page that takes its time, for watching a browser load.
    s.portal.Get("/slow", [](const httplib::Request& req, httplib::Response& res) {
        // Waits between 0 and 10,000 ms; a missing or non-numeric ms reads as 0.
        const int ms = std::clamp(std::atoi(req.get_param_value("ms").c_str()), 0, 10000);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        res.set_content(page("慢慢来", "<h1>慢慢来</h1><p>这一页让你等了一会儿。</p>"),
                        "text/html; charset=utf-8");
    });
    s.portal.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/plus/view.php?aid=1629");
    });
    // Runs before route matching; Unhandled lets the request fall through to the routes below when
    // no extra page has that path.
    s.articles.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        const auto page = m_extraPages.find(req.path);
        if (page == m_extraPages.end()) return httplib::Server::HandlerResponse::Unhandled;
        res.set_content(page->second, "text/html; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });
    // Only lowercase letters and hyphens match; any other /s/ address falls through to the
    // catch-all route registered after this one.
    s.articles.Get(R"(/s/([a-z\-]+))", [this](const httplib::Request& req, httplib::Response& res) {
        // Tool reads and browser reads each wait on their own delay, read under the mutex while
        // they wait.
        if (req.version == "HTTP/1.0") {
            delayToolRead();
        } else {
            delayBrowserRead();
        }
        if (const Article* a = findArticle(req.matches[1])) {
            const std::string base = "http://" + articleHost();
            // The tool reads with an old agent over HTTP/1.0; browsers do neither.
            const bool toolAgent =
                req.get_header_value("User-Agent").find("MSIE 6.0") != std::string::npos;
            // mountain-pass gets the verification page whenever the agent string contains MSIE
            // 6.0, whatever the protocol; after setDistrustPlainReads(true), every HTTP/1.0 read
            // of a known article gets it too.
            const bool distrusted = (toolAgent && std::string(a->id) == "mountain-pass") ||
                                    (distrustsPlainReads() && req.version == "HTTP/1.0");
            std::int64_t videoFileSize = 0;
            {
                std::lock_guard lock(m_mutex);
                videoFileSize = m_videoFileSize;
            }
            res.set_content(distrusted ? verificationPage(base + req.path)
                                       : articlePage(*a, base, videoFileSize),
                            "text/html; charset=utf-8");
        } else {
            res.status = 404;
            res.set_content(page("",
                                 "<div class=\"weui-msg\"><p class=\"weui-msg__desc\">"
                                 "该内容已被发布者删除</p></div>"),
                            "text/html; charset=utf-8");
        }
    });
    // Any other article address: WeChat's answer to a malformed one.
    s.articles.Get(R"(/s/.*)", [](const httplib::Request&, httplib::Response& res) {
        // Answered with status 200, as this route sets none.
        res.set_content(page("",
                             "<div class=\"weui-msg\"><div class=\"weui-msg__title warn\">"
                             "参数错误</div></div>"),
                        "text/html; charset=utf-8");
    });
    // The files of WeChat-hosted videos, at the signed addresses their pages declare.
    s.articles.Get(
        R"(/mpvideo/([A-Za-z0-9_]+)\.f([0-9]+)\.mp4)",
        [this](const httplib::Request& req, httplib::Response& res) {
            const std::string videoId = req.matches[1];
            const int formatId = std::atoi(req.matches[2].str().c_str());
            const VideoQuality* quality = findQuality(formatId);
            // Only a format among the three qualities and an id belonging to a wechat article
            // pass; anything else gets a 404 with no body.
            const bool known =
                quality &&
                std::any_of(articles().begin(), articles().end(), [&videoId](const Article& a) {
                    return std::string(a.video) == "wechat" && videoId == a.videoId;
                });
            if (!known) {
                res.status = 404;
                return;
            }
            const std::int64_t signedAt = std::atoll(req.get_param_value("dis_t").c_str());
            const std::int64_t now = std::time(nullptr);
            // The signature must match the id, format and dis_t given. The address then serves for
            // an hour and is refused if signed more than 60 s ahead. A missing dis_t reads as 0,
            // which always fails the age check.
            if (req.get_param_value("dis_k") != signature(videoId, formatId, signedAt) ||
                now - signedAt > kAddressLifetime || signedAt > now + 60) {
                // What an expired or mangled signed address gets.
                res.status = 403;
                res.set_content("<html><body>403 Forbidden</body></html>", "text/html");
                return;
            }
            std::int64_t size = 0;
            {
                std::lock_guard lock(m_mutex);
                // The size is read at request time, so after setVideoFileSize the files served can
                // differ from the sizes a page already declared.
                size = fileSize(m_videoFileSize, *quality);
            }
            // With a known length, httplib asks for successive ranges, and each call sends one
            // throttled piece.
            res.set_content_provider(
                static_cast<std::size_t>(size), "video/mp4",
                [this, size](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    return sendVideoPiece(size, offset, length, sink);
                });
        });
    s.articles.Get(R"(/img/([a-z\-]+)\.jpg)",
                   [this](const httplib::Request& req, httplib::Response& res) {
                       if (req.version == "HTTP/1.0") delayToolRead();
                       // Read without the mutex: the map is filled in the constructor and not
                       // changed afterwards.
                       auto it = m_servers->covers.find(req.matches[1]);
                       if (it == m_servers->covers.end()) {
                           res.status = 404;
                           return;
                       }
                       res.set_content(it->second, "image/jpeg");
                   });

    // A given port gives -1 when its bind fails; port 0 lets bind_to_any_port choose one, and that
    // call reports failure as -1.
    m_portalPort = portalPort ? (s.portal.bind_to_port("127.0.0.1", portalPort) ? portalPort : -1)
                              : s.portal.bind_to_any_port("127.0.0.1");
    m_articlePort = articlePort
                        ? (s.articles.bind_to_port("127.0.0.1", articlePort) ? articlePort : -1)
                        : s.articles.bind_to_any_port("127.0.0.1");
    if (m_portalPort <= 0 || m_articlePort <= 0) return false;
    // The threads capture a reference to the server pair, which lives as long as the DemoPortal,
    // and stop() joins them before it goes.
    s.portalThread = std::thread([&s] { s.portal.listen_after_bind(); });
    s.articleThread = std::thread([&s] { s.articles.listen_after_bind(); });
    // A server stopped before its thread has begun to listen would listen
    // for ever: stop() must find both running.
    while (!s.portal.is_running() || !s.articles.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void DemoPortal::stop() {
    auto& s = *m_servers;
    // Set first, so pending video sends give up instead of holding the servers open while they
    // stop.
    m_stopping = true;
    s.portal.stop();
    s.articles.stop();
    // The joinable() checks let stop() run when start() never started the threads or when stop()
    // has already joined them, as when the destructor follows an explicit stop().
    if (s.portalThread.joinable()) s.portalThread.join();
    if (s.articleThread.joinable()) s.articleThread.join();
}

}  // namespace tarvelle::demo
