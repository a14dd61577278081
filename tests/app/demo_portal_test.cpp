// The demo portal is a stand-in good enough for the tool's post action: its
// pages go through the article extraction the way real ones do.
#include "demo_portal.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "http/download.h"
#include "materials/materials.h"
#include "materials/native_video.h"
#include "portal/addresses.h"
#include "portal/config.h"
#include "text/codepage.h"

namespace tarvelle {
namespace {

using text::Text;
using text::operator""_gbk;

class DemoPortalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        portal = new demo::DemoPortal;
        // The portal is built here once and reached through the static pointer, so every test of
        // the suite, and every fixture object gtest makes for it, talks to the same running portal
        // and sees any change an earlier test left on it.
        ASSERT_TRUE(portal->start());
    }
    static void TearDownTestSuite() {
        delete portal;
        // Reset after deletion so a later suite's setup starts from null.
        portal = nullptr;
    }

    static materials::Fetched fetch(const std::string& url, const std::string& agent) {
        const auto hostStart = url.find("://") + 3;
        const auto pathStart = url.find('/', hostStart);
        const std::string host = url.substr(hostStart, pathStart - hostStart);
        httplib::Client client("http://" + host);
        httplib::Headers headers;
        if (!agent.empty()) headers.emplace("User-Agent", agent);
        auto res = client.Get(url.substr(pathStart), headers);
        return res ? materials::Fetched{res->body, res->status} : materials::Fetched{};
    }
    // The body of a page read with no agent header, for tests that only look for text in it.
    static text::Bytes get(const Text& address) { return fetch(address.str(), {}).body; }

    // Parsed anew from the running portal's own configuration on each call, so extraction
    // recognises exactly the hosts that portal serves.
    materials::Hosts hosts() const {
        return materials::HostsFrom(portal::ParseHostConfig(portal->configIni()));
    }

    static demo::DemoPortal* portal;
};

demo::DemoPortal* DemoPortalTest::portal = nullptr;

// Each listed article goes the whole way from its portal address through the portal page to the
// article page, and the title, cover and video found are compared with what the article is built
// with; titles keep carriage returns, line feeds and emoji exactly.
TEST_F(DemoPortalTest, PortalArticlePagesLeadToArticlesWithTitleCoverAndVideo) {
    struct {
        int aid;
        const char* title;
        const char* cover;
        const char* video;
    } cases[] = {
        {3001, "山坡上的春茶：一个采茶人的清晨", "/img/spring-tea.jpg",
         "http://v.qq.com/iframe/player.html?vid=k0031tarv7a"},
        {3002, "沿河而行的七个小站", "/img/river-notes.jpg?wx_fmt=jpeg&from=appmsg",
         "https://mp.weixin.qq.com/mp/readtemplate?t=pages/video_player_tmpl&action=mpvideo"
         "&auto=0&vid=wxv_2718281828459045235"},
        {3003, "把早晨还给自己：三件小事", "/img/quiet-morning.jpg?wx_fmt=jpeg&from=appmsg", ""},
        {3004, "灯笼街的最后一位扎灯师傅", "/img/lantern-street.jpg", ""},
        {3005, "山口的风 & 迟到的登山队", "/img/mountain-pass.jpg?wx_fmt=jpeg&from=appmsg", ""},
        {3006, "今天只说一件事：\r\n晚饭后去河边走走[加油]😳", "", ""},
        {3007, "🍉夏日€记：河边的冰粉摊 ✓ ½", "/img/summer-notes.jpg?wx_fmt=jpeg&from=appmsg", ""},
    };
    // Only the read hook is filled in, so every page and cover the extraction needs is fetched
    // through fetch above.
    materials::Io io;
    io.read = fetch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aid);
        const std::string address =
            "http://" + portal->portalHost() + "/plus/view.php?aid=" + std::to_string(c.aid);
        const materials::Extraction x = materials::ExtractFromAddress(address, hosts(), io);
        ASSERT_EQ(x.outcome, materials::Outcome::Extracted);
        const materials::ArticleMaterials& found = x.materials;
        // rfind with a start of 0 can only match at index 0, so this is a starts-with test: the
        // portal page must lead to an article under /s/ on the article host.
        EXPECT_EQ(found.articleUrl.rfind("http://" + portal->articleHost() + "/s/", 0), 0u);
        EXPECT_EQ(found.title, c.title);
        EXPECT_EQ(found.videoUrl, c.video);
        const std::string cover = c.cover;
        if (cover.empty()) {
            EXPECT_EQ(found.coverUrl, "");
            EXPECT_EQ(x.cover, "");
        } else {
            EXPECT_EQ(found.coverUrl, "http://" + portal->articleHost() + cover);
            // The demo cover's name is what lies between "/img/" and ".jpg": for
            // "/img/spring-tea.jpg", substr(5, 15 - 5) gives "spring-tea", and a query after
            // ".jpg" is left out. x.cover holds the downloaded bytes, which must equal the JPEG
            // the portal makes for that name.
            EXPECT_EQ(x.cover, demo::CoverJpeg(cover.substr(5, cover.find(".jpg") - 5)));
        }
    }
}

// The guarded article answers a verification page to the tool's old agent string but the article
// to the embedded browser's agent; the open article answers the old agent too, and an unknown one
// is classified as deleted.
TEST_F(DemoPortalTest, VerificationGuardsTheToolsOwnReads) {
    const std::string guarded = "http://" + portal->articleHost() + "/s/mountain-pass";
    const std::string open = "http://" + portal->articleHost() + "/s/spring-tea";
    const std::string toolAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
    auto kind = [](const materials::Fetched& f) { return materials::ClassifyPage(f.body); };
    EXPECT_EQ(kind(fetch(guarded, toolAgent)), materials::PageKind::Verification);
    EXPECT_EQ(kind(fetch(guarded, "Mozilla/5.0 QtWebEngine")), materials::PageKind::Article);
    EXPECT_EQ(kind(fetch(open, toolAgent)), materials::PageKind::Article);
    EXPECT_EQ(kind(fetch("http://" + portal->articleHost() + "/s/no-such-article", "")),
              materials::PageKind::Deleted);
}

TEST_F(DemoPortalTest, ListsShowTheKeyAndTheVersionPageNamesTheVersion) {
    const Text base = Text("http://" + portal->portalHost());
    const std::string list = get(portal::ListUrl(base, 3, "k&lt;1"));
    EXPECT_NE(list.find("7天热门"), std::string::npos);
    EXPECT_NE(list.find("id_guanli\">k</code>"), std::string::npos) << "the & ends the value";

    EXPECT_NE(get(portal::VersionPageUrl(base)).find("<title>Tarvelle v1.3"), std::string::npos);
    // With an empty version title the page carries no title element at all; the usual title is put
    // back for the tests that follow in the suite.
    portal->setVersionTitle("");
    EXPECT_EQ(get(portal::VersionPageUrl(base)).find("<title>"), std::string::npos);
    portal->setVersionTitle("Tarvelle v1.3 正式版");

    // Each information page the tool links, the home page 1629 among them, must at least carry a
    // title.
    for (int aid : {1629, portal::kTutorialAid, portal::kContactAid, portal::kPromotionAid}) {
        EXPECT_NE(get(portal::InfoPageUrl(base, aid)).find("<title>"), std::string::npos) << aid;
    }
}

// The boxes of an MP4 file, (size, type) each, as far as they are whole.
std::vector<std::pair<std::uint32_t, std::string>> boxesOf(const std::string& file) {
    std::vector<std::pair<std::uint32_t, std::string>> boxes;
    // A box header needs 8 bytes, a 4-byte size then a 4-byte type, so the walk stops once fewer
    // remain.
    for (std::size_t at = 0; at + 8 <= file.size();) {
        std::uint32_t size = 0;
        // The size is big-endian: bytes 00 00 00 20 give 32.
        for (std::size_t i = 0; i < 4; ++i)
            size = size << 8 | static_cast<unsigned char>(file[at + i]);
        // A size below 8 cannot hold its own header, and a box running past the end is not whole;
        // either ends the walk.
        if (size < 8 || at + size > file.size()) break;
        boxes.emplace_back(size, file.substr(at + 4, 4));
        at += size;
    }
    return boxes;
}

// The sizes sit at and just past the 65536-byte marks after the 32-byte ftyp box; 40 is the
// smallest with room for one empty 8-byte free box after it, and 3,000,017 is the size the demo's
// best video file declares. Each file must be ftyp followed only by free boxes adding up to
// exactly its size.
TEST(DemoMp4, AnFtypBoxThenFillerBoxesToTheExactSize) {
    for (const std::int64_t size :
         {40, 47, 48, 32 + 65536, 32 + 65536 + 7, 32 + 65536 + 8, 32 + 3 * 65536 + 5, 3'000'017}) {
        const std::string file = demo::DemoMp4(size);
        ASSERT_EQ(static_cast<std::int64_t>(file.size()), size);
        // The same check serves as the download filter in the video test below.
        EXPECT_TRUE(materials::LooksLikeMp4(file));
        const auto boxes = boxesOf(file);
        ASSERT_GE(boxes.size(), 2u) << size;
        EXPECT_EQ(boxes[0], std::make_pair(std::uint32_t{32}, std::string("ftyp")));
        std::int64_t total = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            total += boxes[i].first;
            if (i > 0) {
                EXPECT_EQ(boxes[i].second, "free") << size;
            }
        }
        EXPECT_EQ(total, size) << "the boxes fill the file";
    }
}

// Each test gets a fresh temporary folder for its downloads, removed after it. gtest runs the
// inherited suite hooks for this suite as well, so it starts and deletes a portal of its own.
class DemoVideoTest : public DemoPortalTest {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX inside the buffer, so the pattern must be a writable array;
        // it returns null on failure.
        char pattern[] = "/tmp/tarvelle-demo-video-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern));
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    static std::string riverNotes() {
        return fetch("http://" + portal->articleHost() + "/s/river-notes", {}).body;
    }
    // The whole file as bytes; a file that cannot be opened gives an empty string.
    static std::string contentsOf(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path m_folder;
};

TEST_F(DemoVideoTest, TheNativeVideoDeclaresItsFilesAndTheyDownload) {
    const std::vector<materials::NativeVideo> videos = materials::NativeVideosOf(riverNotes());
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(videos[0].id, "wxv_2718281828459045235");
    ASSERT_EQ(videos[0].files.size(), 3u);
    // Of the three declared files the best is the 1080-line one, whose size is one of those
    // checked in the MP4 test above.
    const materials::VideoFile* best = materials::BestFile(videos[0]);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->height, 1080);
    EXPECT_EQ(best->qualityWording, "超清");
    EXPECT_EQ(best->size, 3'000'017);
    EXPECT_EQ(best->url.rfind("http://" + portal->articleHost() + "/mpvideo/", 0), 0u);
    EXPECT_NE(best->url.find(".mp4?dis_k="), std::string::npos);
    EXPECT_NE(best->url.find("&dis_t="), std::string::npos);

    // Each declared file downloads in full under its format id, so the three do not overwrite each
    // other, and its bytes must be exactly the demo MP4 of its declared size.
    for (const materials::VideoFile& file : videos[0].files) {
        SCOPED_TRACE(file.url);
        http::DownloadOptions options;
        options.expectedSize = file.size;
        options.accept = materials::LooksLikeMp4;
        const auto path = m_folder / (std::to_string(file.formatId) + ".mp4");
        const http::DownloadResult result = http::DownloadToFile(file.url, path.string(), options);
        EXPECT_EQ(result.problem, http::DownloadProblem::None);
        EXPECT_EQ(result.bytes, file.size);
        EXPECT_TRUE(contentsOf(path) == demo::DemoMp4(file.size));
    }

    // An address whose entity was left undone, or whose signature was changed,
    // is refused as an expired one is.
    std::string undone = best->url;
    // Replaces the single '&' before dis_t= with "&amp;", as if the page's entity had been copied
    // without decoding.
    undone.replace(undone.find("&dis_t="), 1, "&amp;");
    std::string changed = best->url;
    // Flips the lowest bit of the signature's first character, e.g. '0' becomes '1', so the
    // signature no longer matches.
    changed[changed.find("dis_k=") + 6] ^= 1;
    for (const std::string& address : {undone, changed}) {
        const http::DownloadResult result =
            http::DownloadToFile(address, (m_folder / "refused.mp4").string(), {});
        EXPECT_EQ(result.problem, http::DownloadProblem::Expired) << address;
        EXPECT_EQ(result.status, 403) << address;
    }
    EXPECT_FALSE(std::filesystem::exists(m_folder / "refused.mp4"));
}

// Served slowly, a download is under way when the portal stops; stopping does
// not wait for it to end.
TEST_F(DemoVideoTest, StopEndsASlowAnswer) {
    // A portal of its own, so stopping it leaves the suite's portal running.
    demo::DemoPortal slow;
    // At 2000 bytes a second a 1,000,000-byte file takes about 500 seconds, so the download cannot
    // end before the portal stops.
    slow.setVideoBytesPerSecond(2000);
    slow.setVideoFileSize(1'000'000);
    ASSERT_TRUE(slow.start());
    const auto page = fetch("http://" + slow.articleHost() + "/s/river-notes", {});
    const auto videos = materials::NativeVideosOf(page.body);
    ASSERT_EQ(videos.size(), 1u);
    const materials::VideoFile* best = materials::BestFile(videos[0]);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->size, 1'000'000);

    // Written by the download thread and polled here, hence atomic.
    std::atomic<std::int64_t> progressed = 0;
    std::atomic<bool> ended = false;
    http::DownloadResult result;
    std::thread download([&] {
        http::DownloadOptions options;
        options.expectedSize = best->size;
        options.progress = [&](std::int64_t done, std::int64_t) { progressed = done; };
        result = http::DownloadToFile(best->url, (m_folder / "slow.mp4").string(), options);
        ended = true;
    });
    while (progressed == 0 && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Taken before stopping, so the assertion below can tell an end of its own from one the stop
    // caused.
    const bool endedFirst = ended;
    slow.stop();
    // Joined before any assertion: an ASSERT returns from the test, and a std::thread destroyed
    // while still joinable ends the process. Joining also makes result safe to read.
    download.join();
    ASSERT_FALSE(endedFirst) << "the download ended before the portal stopped";
    // Cut off midway, the download reports a network problem and fewer bytes than declared, and
    // keeps no partial file.
    EXPECT_EQ(result.problem, http::DownloadProblem::Network);
    EXPECT_LT(result.bytes, best->size);
    EXPECT_FALSE(std::filesystem::exists(m_folder / "slow.mp4"));
}

}  // namespace
}  // namespace tarvelle
