// tarvelle-extract run as a user runs it, against the demo portal.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "demo_portal.h"

namespace {

namespace fs = std::filesystem;

// What one run of the program leaves: its exit status, everything it wrote to standard output, and
// standard error as read back from a file. The status is -1 when the program did not exit
// normally, for example when a signal killed it.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// All tests in the suite share one demo portal and one temporary folder. Both are made once in
// SetUpTestSuite and removed after the last test, so files a test writes there, such as 1.jpg,
// stay for later tests unless a test removes them first.
class ExtractCliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        portal = new tarvelle::demo::DemoPortal;
        // ASSERT_TRUE returns from the set-up at once, so a portal that fails to start leaves the
        // folder and its ini file unmade.
        ASSERT_TRUE(portal->start());
        // The process id keeps separate runs of this test binary apart; for example, pid 4242
        // gives tarvelle-extract-4242 under the system temporary folder.
        dir = fs::temp_directory_path() / ("tarvelle-extract-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // run() points the program at this file through TARVELLE_CONFIG, so every run talks to
        // this portal.
        std::ofstream(dir / "tarvelle.ini") << portal->configIni();
    }
    static void TearDownTestSuite() {
        delete portal;
        fs::remove_all(dir);
    }

    static std::string portalPage(int aid) {
        return "http://" + portal->portalHost() + "/plus/view.php?aid=" + std::to_string(aid);
    }

    // Runs the program through the shell with args spliced in as written, so callers single-quote
    // their own arguments. Standard output is read from the pipe until end of file, then pclose
    // waits for the child. Standard error goes to one file in the shared folder, and each run
    // overwrites it.
    static Outcome run(const std::string& args) {
        const fs::path err = dir / "stderr";
        // The config path and the program path are quoted here but args is not, so an empty args
        // runs the program with no arguments at all, as the "no address" case needs.
        const std::string command = "TARVELLE_CONFIG='" + (dir / "tarvelle.ini").string() + "' '" +
                                    TARVELLE_EXTRACT + "' " + args + " 2>'" + err.string() + "'";
        Outcome r{};
        FILE* pipe = popen(command.c_str(), "r");
        std::array<char, 4096> buffer{};
        while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
            r.out.append(buffer.data(), n);
        const int raw = pclose(pipe);
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        // This is read only after pclose has waited for the child, so the file holds all of its
        // standard error.
        std::ifstream in(err);
        r.err.assign(std::istreambuf_iterator<char>(in), {});
        return r;
    }

    static tarvelle::demo::DemoPortal* portal;
    static fs::path dir;
};

tarvelle::demo::DemoPortal* ExtractCliTest::portal = nullptr;
fs::path ExtractCliTest::dir;

// Plain output is three lines: the title, the saved cover path and the video link. The cover lands
// as 1.jpg in the --dir folder and must equal the portal's cover bytes exactly.
TEST_F(ExtractCliTest, PrintsTitleCoverFileAndVideoLink) {
    const Outcome r = run("--dir '" + dir.string() + "' '" + portalPage(3001) + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string cover = (dir / "1.jpg").string();
    EXPECT_EQ(r.out, "山坡上的春茶：一个采茶人的清晨\n" + cover +
                         "\nhttp://v.qq.com/iframe/player.html?vid=k0031tarv7a\n");
    std::ifstream jpeg(cover, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(jpeg), {}};
    EXPECT_EQ(written, tarvelle::demo::CoverJpeg("spring-tea"));
}

// With --json the same facts come as one object, with problem set to the empty string on success.
// The video link is only required to carry a vid=wxv_ id.
TEST_F(ExtractCliTest, Json) {
    const Outcome r = run("--json --dir '" + dir.string() + "' '" + portalPage(3002) + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["title"], "沿河而行的七个小站");
    EXPECT_EQ(json["cover_file"], (dir / "1.jpg").string());
    EXPECT_EQ(json["article_url"], "http://" + portal->articleHost() + "/s/river-notes");
    EXPECT_EQ(json["cover_url"],
              "http://" + portal->articleHost() + "/img/river-notes.jpg?wx_fmt=jpeg&from=appmsg");
    EXPECT_TRUE(json["video_url"].get<std::string>().find("vid=wxv_") != std::string::npos);
    EXPECT_EQ(json["problem"], "");
}

TEST_F(ExtractCliTest, Help) {
    const Outcome r = run("--help");
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 returns 0 only when the usage text opens standard output.
    EXPECT_EQ(r.out.rfind("Usage: tarvelle-extract", 0), 0u);
    EXPECT_NE(r.out.find("Exit status"), std::string::npos);
}

// The title keeps its CR LF and bracketed text as they are. file_size throws on a missing file, so
// this also requires 1.jpg to exist, left empty.
TEST_F(ExtractCliTest, AnArticleWithoutCoverHasNoCoverFile) {
    const Outcome r = run("--json --dir '" + dir.string() + "' '" + portalPage(3006) + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["problem"], "");
    EXPECT_EQ(json["title"], "今天只说一件事：\r\n晚饭后去河边走走[加油]😳");
    EXPECT_EQ(json["cover_file"], "");
    EXPECT_EQ(fs::file_size(dir / "1.jpg"), 0u);
}

TEST_F(ExtractCliTest, BodyFileHoldsTheBodyAsADocument) {
    const fs::path body = dir / "body.html";
    fs::remove(body);
    const Outcome r = run("--json --body '" + body.string() + "' --dir '" + dir.string() + "' '" +
                          portalPage(3002) + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["body_file"], body.string());
    std::ifstream in(body, std::ios::binary);
    const std::string html{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("<title>沿河而行的七个小站</title>"), std::string::npos);
    EXPECT_NE(html.find("<strong>这条老铁路只剩下一趟慢车"), std::string::npos);
    EXPECT_NE(html.find("src=\"http://" + portal->articleHost() + "/img/river-notes.jpg\""),
              std::string::npos);
    EXPECT_NE(html.find("\xF0\x9F\x8C\xBF"), std::string::npos);  // the emoji survives
    // Nothing styled as hidden may be carried into the written document.
    EXPECT_EQ(html.find("visibility: hidden"), std::string::npos);

    // A text post has no body: nothing is written, and the JSON says so.
    fs::remove(body);
    const Outcome none = run("--json --body '" + body.string() + "' --dir '" + dir.string() +
                             "' '" + portalPage(3006) + "'");
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(nlohmann::json::parse(none.out)["body_file"], "");
    EXPECT_FALSE(fs::exists(body));
}

TEST_F(ExtractCliTest, EveryCharacterOfTheTitleArrives) {
    // Characters code page 936 lacks, in each form a page declares its title in.
    const std::string title = "🔥重磅：Ａ股①号文件 ❤️ ✓ 𠮷野家 ½ — 好";
    const std::pair<std::string, std::string> pages[] = {
        {"/s/title-older", "<script>var msg_title = \"" + title + "\";</script>"},
        {"/s/title-todays",
         R"(<script>var msg_title = '\ud83d\udd25重磅：Ａ股①号文件 \u2764\ufe0f \u2713 )"
         R"(\ud842\udfb7野家 \u00bd \u2014 好'.html(false);</script>)"},
        {"/s/title-image-post",
         R"(<script>window.msg_title = window.title = '\x26#x1F525;重磅：Ａ股①号文件 ❤️ )"
         R"(\x26#10003; 𠮷野家 \x26#189; \x26mdash; 好' || '';</script>)"},
        {"/s/title-og",
         "<meta property=\"og:title\" content=\"&#128293;重磅：Ａ股①号文件 ❤️ ✓ "
         "&#x20BB7;野家 &#xBD; &mdash; 好\" />"},
    };
    for (const auto& [path, page] : pages) {
        // The page is served at this path on the article host, so each pass of the loop reads its
        // own page.
        portal->servePage(path, page);
        const Outcome r = run("--json --dir '" + dir.string() + "' 'http://" +
                              portal->articleHost() + path + "'");
        ASSERT_EQ(r.status, 0) << path << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out)["title"], title) << path;
        const Outcome plain =
            run("--dir '" + dir.string() + "' 'http://" + portal->articleHost() + path + "'");
        // In plain mode the first line, up to the first newline, must be the title.
        EXPECT_EQ(plain.out.substr(0, plain.out.find('\n')), title) << path;
    }
    // The demo portal's own article with its symbols, through the portal.
    const Outcome r = run("--json --dir '" + dir.string() + "' '" + portalPage(3007) + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["title"], "🍉夏日€记：河边的冰粉摊 ✓ ½");
}

// The size reported in the JSON must equal the length of the written file. Bytes 4 to 7 must read
// ftyp, the type of an MP4 file's first box.
TEST_F(ExtractCliTest, VideoFileOfAWeChatHostedVideo) {
    const fs::path video = dir / "1.mp4";
    fs::remove(video);
    const Outcome r = run("--json --video '" + video.string() + "' --dir '" + dir.string() + "' '" +
                          portalPage(3002) + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["video_file"], video.string());
    ASSERT_EQ(json["videos"].size(), 1u);
    EXPECT_EQ(json["videos"][0]["id"], "wxv_2718281828459045235");
    EXPECT_EQ(json["videos"][0]["quality"], "超清");
    EXPECT_EQ(json["videos"][0]["height"], 1080);
    const auto size = json["videos"][0]["size"].get<std::uintmax_t>();
    ASSERT_EQ(fs::file_size(video), size);
    std::ifstream in(video, std::ios::binary);
    std::string head(12, '\0');
    in.read(head.data(), 12);
    EXPECT_EQ(head.substr(4, 4), "ftyp");
    EXPECT_EQ(r.err, "");  // no progress when standard error is no terminal

    // A Tencent video: its link is what the editor takes; no file is written.
    fs::remove(video);
    const Outcome tencent = run("--json --video '" + video.string() + "' --dir '" + dir.string() +
                                "' '" + portalPage(3001) + "'");
    ASSERT_EQ(tencent.status, 0) << tencent.err;
    EXPECT_EQ(nlohmann::json::parse(tencent.out)["video_file"], "");
    EXPECT_EQ(nlohmann::json::parse(tencent.out)["videos"], nlohmann::json::array());
    EXPECT_FALSE(fs::exists(video));
}

TEST_F(ExtractCliTest, AVideoThatCannotBeSaved) {
    // A signed address that has run out, and a folder that does not exist.
    const std::string expired = "http://" + portal->articleHost() +
                                "/mpvideo/wxv_2718281828459045235.f10002.mp4?dis_k=0"
                                "\\x26amp;dis_t=1";
    portal->servePage(
        "/s/expired-video",
        "<iframe data-mpvid=\"wxv_2718281828459045235\"></iframe><script>var msg_title = "
        "'过期的视频'.html(false);\nwindow.cgiDataNew = { video_page_infos: [ { video_id: "
        "JsDecode('wxv_2718281828459045235'), mp_video_trans_info: [ { height: '1080' * 1, "
        "url: JsDecode('" +
            expired + "'), video_quality_level: '3' * 1 } ] } ] };</script>");
    const fs::path video = dir / "old.mp4";
    const Outcome r = run("--json --video '" + video.string() + "' --dir '" + dir.string() +
                          "' 'http://" + portal->articleHost() + "/s/expired-video'");
    // Exit status 3 with problem video_not_written; no file is left at the target path.
    EXPECT_EQ(r.status, 3);
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["problem"], "video_not_written");
    EXPECT_NE(json["message"].get<std::string>().find("its address has expired (HTTP 403)"),
              std::string::npos)
        << json["message"];
    EXPECT_FALSE(fs::exists(video));

    // --dir names the real shared folder, so only the video path cannot be written.
    const Outcome unwritable = run("--json --video /nonexistent/folder/1.mp4 --dir '" +
                                   dir.string() + "' '" + portalPage(3002) + "'");
    EXPECT_EQ(unwritable.status, 3);
    EXPECT_EQ(nlohmann::json::parse(unwritable.out)["problem"], "video_not_written");
    EXPECT_NE(unwritable.err.find("cannot write /nonexistent/folder/1.mp4: No such file"),
              std::string::npos)
        << unwritable.err;
}

// The body sits 100000 divs deep. The run still succeeds and gives the title, but writes no body
// file and says why on standard error.
TEST_F(ExtractCliTest, ABodyNestedTooDeepIsGivenUp) {
    std::string nested;
    for (int i = 0; i < 100000; ++i) nested += "<div>";
    portal->servePage("/s/deep",
                      "<div id=\"js_content\"><p>开头</p>" + nested +
                          "底<script>var msg_title = '很深的正文'.html(false);</script>");
    const fs::path body = dir / "deep.html";
    fs::remove(body);
    const Outcome r = run("--json --body '" + body.string() + "' --dir '" + dir.string() +
                          "' 'http://" + portal->articleHost() + "/s/deep'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["title"], "很深的正文");
    EXPECT_EQ(json["body_file"], "");
    EXPECT_FALSE(fs::exists(body));
    EXPECT_NE(r.err.find("the body nests too deeply"), std::string::npos) << r.err;
}

TEST_F(ExtractCliTest, Failures) {
    const std::string article = "http://" + portal->articleHost() + "/s/";
    const struct {
        const char* name;
        std::string args;
        int status;
        std::string problem;
        // The last entry is also looked for in the JSON message.
        std::vector<std::string> said;  // on standard error, and in the JSON message
    } cases[] = {
        {"neither portal nor article",
         "http://example.org/a",
         2,
         "not_an_article_address",
         {"出错了，可能原因如下：\n\n（1）"}},
        {"cover cannot be written",
         "--dir /nonexistent/folder '" + portalPage(3001) + "'",
         3,
         "cover_not_written",
         {"封面图无法保存到文件夹 /nonexistent/folder：文件夹不存在\n",
          "No such file or directory"}},
        {"verification", "'" + article + "mountain-pass'", 4, "verification", {"verification"}},
        {"deleted", "'" + article + "gone-for-good'", 4, "deleted", {"deleted"}},
        {"parameter error", "'" + article + "BAD_ID'", 4, "unavailable", {"message page"}},
        {"portal page naming no article",
         "'" + portalPage(1629) + "'",
         4,
         "no_article",
         {"no article"}},
        {"no address", "", 1, "usage", {"Usage: tarvelle-extract", "no address"}},
        {"unknown option", "--verbose x", 1, "usage", {"unknown option --verbose"}},
        {"two addresses", "a b", 1, "usage", {"more than one address: b"}},
        {"--dir without folder", "x --dir", 1, "usage", {"--dir needs a folder"}},
        {"--body without file", "x --body", 1, "usage", {"--body needs a file"}},
        {"--video without file", "x --video", 1, "usage", {"--video needs a file"}},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.name;
        // In plain mode a failure prints nothing on standard output.
        EXPECT_EQ(r.out, "") << c.name;
        // Only the status-4 cases, where the address led to no article, write exactly one line to
        // standard error; every other case must write some other number of lines.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n') == 1, c.status == 4)
            << c.name << ": one line for no article: " << r.err;
        for (const auto& words : c.said) EXPECT_NE(r.err.find(words), std::string::npos) << c.name;

        // Each case runs again with --json first, so the options that lack a value are still the
        // last word on the line.
        const Outcome j = run("--json " + c.args);
        EXPECT_EQ(j.status, c.status) << c.name;
        // With exceptions off, bad input yields a discarded value rather than a throw, and
        // is_object then fails with the output shown.
        const auto json = nlohmann::json::parse(j.out, nullptr, false);
        ASSERT_TRUE(json.is_object()) << c.name << ": " << j.out;
        EXPECT_EQ(json["problem"], c.problem) << c.name;
        EXPECT_NE(json["message"].get<std::string>().find(c.said.back()), std::string::npos)
            << c.name;
    }
}

}  // namespace
