// The demo portal is a stand-in good enough for the tool's post action: its
// pages go through the article extraction the way real ones do.
#include "demo_portal.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "materials/materials.h"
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
        ASSERT_TRUE(portal->start());
    }
    static void TearDownTestSuite() {
        delete portal;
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
    static text::Bytes get(const Text& address) { return fetch(address.str(), {}).body; }

    materials::Hosts hosts() const {
        return materials::HostsFrom(portal::ParseHostConfig(portal->configIni()));
    }

    static demo::DemoPortal* portal;
};

demo::DemoPortal* DemoPortalTest::portal = nullptr;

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
        {3007, "🍉夏日€记：河边的冰粉摊 ✓ 𠮷", "/img/summer-notes.jpg?wx_fmt=jpeg&from=appmsg", ""},
    };
    materials::Io io;
    io.read = fetch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aid);
        const std::string address =
            "http://" + portal->portalHost() + "/plus/view.php?aid=" + std::to_string(c.aid);
        const materials::Extraction x = materials::ExtractFromAddress(address, hosts(), io);
        ASSERT_EQ(x.outcome, materials::Outcome::Extracted);
        const materials::ArticleMaterials& found = x.materials;
        EXPECT_EQ(found.articleUrl.rfind("http://" + portal->articleHost() + "/s/", 0), 0u);
        EXPECT_EQ(found.title, c.title);
        EXPECT_EQ(found.videoUrl, c.video);
        const std::string cover = c.cover;
        if (cover.empty()) {
            EXPECT_EQ(found.coverUrl, "");
            EXPECT_EQ(x.cover, "");
        } else {
            EXPECT_EQ(found.coverUrl, "http://" + portal->articleHost() + cover);
            EXPECT_EQ(x.cover, demo::CoverJpeg(cover.substr(5, cover.find(".jpg") - 5)));
        }
    }
}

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
    portal->setVersionTitle("");
    EXPECT_EQ(get(portal::VersionPageUrl(base)).find("<title>"), std::string::npos);
    portal->setVersionTitle("Tarvelle v1.3 正式版");

    for (int aid : {1629, portal::kTutorialAid, portal::kContactAid, portal::kPromotionAid}) {
        EXPECT_NE(get(portal::InfoPageUrl(base, aid)).find("<title>"), std::string::npos) << aid;
    }
}

}  // namespace
}  // namespace tarvelle
