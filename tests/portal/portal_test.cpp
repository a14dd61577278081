/*
 * Checks the portal settings: parsing the [hosts] group of an INI text into a HostConfig, the
 * problems reported for lines that cannot be used, and how settings files are found and layered.
 * The maker's file sits beside the program, the user's file is under the XDG config folder, and a
 * file named by TARVELLE_CONFIG replaces both. Hosts() caches its result for the run; these tests
 * reset it with ForgetHostsForTesting or SetHostsForTesting. The file also covers the identity key
 * file, portal URLs built from the host and key, and clearing of the global texts.
 * UserAndProgramFiles points the run folder, HOME and XDG_CONFIG_HOME into a scratch tree, so
 * tests see only the files they write.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../support/scoped_env.h"
#include "platform/files.h"
#include "portal/addresses.h"
#include "portal/config.h"
#include "portal/globals.h"
#include "portal/identity_key.h"
#include "portal/version.h"

namespace tarvelle::portal {
namespace {

using text::Text;

// One parse case: the INI text and the expected value of each of the five host keys afterwards.
struct ConfigCase {
    const char* name;
    const char* ini;
    const char* portal;
    const char* wechat;
    const char* videoPlayer;
    const char* weishiEmbed;
    const char* weishiPage;
};

// Group and key names match without regard to case, and spaces around them and around values are
// trimmed. CRLF line ends are accepted. Lines starting with ; or # are comments, and a ; or #
// after a value ends it. Surrounding quotes are removed from a value. Keys outside [hosts], empty
// values and malformed lines all leave the defaults in place.
TEST(HostConfig, ParsesTheHostsGroupAndKeepsDefaultsForTheRest) {
    const ConfigCase cases[] = {
        {"empty file", "", "www.morisk.example", "mp.weixin.qq.com", "v.qq.com", "weishi.qq.com",
         "weishi.qq.com"},
        {"all keys",
         "[hosts]\nportal=127.0.0.1:8001\nwechat=127.0.0.1:8002\nvideo_player=vp\n"
         "weishi_embed=we\nweishi_page=wp\n",
         "127.0.0.1:8001", "127.0.0.1:8002", "vp", "we", "wp"},
        {"spaces, CRLF, comments, case of group and key",
         "; hosts of the demo\r\n[ Hosts ]\r\n  Portal =  www.example.org  \r\n# wechat=x\r\n",
         "www.example.org", "mp.weixin.qq.com", "v.qq.com", "weishi.qq.com", "weishi.qq.com"},
        {"comments after values",
         "[hosts]\nportal = p.example   ; the portal\nwechat=w.example #x\n", "p.example",
         "w.example", "v.qq.com", "weishi.qq.com", "weishi.qq.com"},
        {"keys outside the group are ignored", "portal=a\n[other]\nportal=b\n[hosts]\nwechat=c\n",
         "www.morisk.example", "c", "v.qq.com", "weishi.qq.com", "weishi.qq.com"},
        {"empty value keeps the default", "[hosts]\nportal=\nwechat=\"quoted.example\"\n",
         "www.morisk.example", "quoted.example", "v.qq.com", "weishi.qq.com", "weishi.qq.com"},
        {"broken lines", "[hosts\nportal\n=x\n\x01\x02garbage\n", "www.morisk.example",
         "mp.weixin.qq.com", "v.qq.com", "weishi.qq.com", "weishi.qq.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ParseHostConfig starts from the default hosts, so every key the text does not set keeps
        // its default.
        HostConfig h = ParseHostConfig(c.ini);
        EXPECT_EQ(h.portal, Text(c.portal));
        EXPECT_EQ(h.wechat, Text(c.wechat));
        EXPECT_EQ(h.videoPlayer, Text(c.videoPlayer));
        EXPECT_EQ(h.weishiEmbed, Text(c.weishiEmbed));
        EXPECT_EQ(h.weishiPage, Text(c.weishiPage));
    }
}

TEST(HostConfig, SaysWhatItCouldNotUse) {
    struct {
        const char* name;
        const char* ini;
        // The expected line number, and a piece of text the problem message must contain.
        std::vector<std::pair<int, const char*>> problems;  // line, part of the text
        const char* portal;
    } cases[] = {
        {"a clean file", "; hosts\n[hosts]\nportal = p.example ; ours\n\n# end\n", {}, "p.example"},
        {"other groups are others' business",
         "[window]\nwidth=3\nnonsense\n[hosts]\nportal=p\n",
         {},
         "p"},
        {"a line that is no key = value",
         "[hosts]\nportal www.wrong.example\nportal=p\n",
         {{2, "not a \"key = value\" line: \"portal www.wrong.example\""}},
         "p"},
        {"an unknown key, and the keys around it used",
         "[hosts]\nportal=p\nportl=q\nwechat=w\n",
         {{3, "unknown key \"portl\" in [hosts]"}},
         "p"},
        {"an empty value keeps what was there",
         "[hosts]\nportal=\n",
         {{2, "\"portal\" has no value"}},
         "www.morisk.example"},
        {"no key", "[hosts]\n= p\n", {{2, "no key before \"=\""}}, "www.morisk.example"},
        {"keys before any group",
         "portal=p\n[hosts]\n",
         {{1, "stands before any group"}},
         "www.morisk.example"},
        {"an unclosed group header",
         "[hosts\nportal=p\n",
         {{1, "\"]\" is missing"}},
         "www.morisk.example"},
        {"a byte order mark hides the header",
         "\xEF\xBB\xBF[hosts]\nportal=p\n",
         {{1, "byte order mark"}, {2, "stands before any group"}},
         "www.morisk.example"},
        {"control bytes are not printed",
         "[hosts]\n\x01\x02garbage\n",
         {{2, "\"??garbage\""}},
         "www.morisk.example"},
        {"936 text is shown in UTF-8",
         "[hosts]\n\xc3\xc5\xbb\xa7\n",
         {{2, "\"门户\""}},
         "www.morisk.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostConfig hosts;
        std::vector<ConfigProblem> problems;
        ApplyHostConfig(c.ini, hosts, "/etc/x.ini", problems);
        EXPECT_EQ(hosts.portal, Text(c.portal));
        // ASSERT stops the case here, so the loop below never indexes past the end of the expected
        // list.
        ASSERT_EQ(problems.size(), c.problems.size());
        for (std::size_t i = 0; i < problems.size(); ++i) {
            EXPECT_EQ(problems[i].file, "/etc/x.ini");
            EXPECT_EQ(problems[i].line, c.problems[i].first);
            // Only a piece of each message is matched, so the wording around it may change without
            // breaking the test.
            EXPECT_NE(problems[i].what.find(c.problems[i].second), std::string::npos)
                << problems[i].what;
        }
    }
    // Each problem is formatted as "file:line: what" and ends with a newline. A line number of 0
    // leaves out the line part.
    EXPECT_EQ(FormatConfigProblems({{"/a/tarvelle.ini", 3, "unknown key"},
                                    {"/b/tarvelle.ini", 0, "cannot be read"}}),
              "/a/tarvelle.ini:3: unknown key\n/b/tarvelle.ini: cannot be read\n");
}

using testing::ScopedEnv;

// A program folder and a home of the test's own; the user's folder is
// $XDG_CONFIG_HOME/tarvelle unless a test says otherwise.
class UserAndProgramFiles : public ::testing::Test {
protected:
    // The scratch root has only the process id in its name, so every test of the fixture uses the
    // same tree; SetUp removes it first and TearDown removes it afterwards.
    void SetUp() override {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(program);
        std::filesystem::create_directories(user);
        platform::SetRunDirectoryForTesting(program.string());
    }
    void TearDown() override {
        platform::SetRunDirectoryForTesting({});
        std::filesystem::remove_all(root);
    }
    static void write(const std::filesystem::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // Members are initialized in declaration order, so these paths exist before the environment
    // members below use root.
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("tarvelle-portal-test-" + std::to_string(::getpid()));
    const std::filesystem::path program = root / "program";
    const std::filesystem::path user = root / "config" / "tarvelle";
    const ScopedEnv homeVariable{"HOME", (root / "home").string()};
    const ScopedEnv configHomeVariable{"XDG_CONFIG_HOME", (root / "config").string()};
    // TARVELLE_CONFIG is given std::nullopt here, and a case below expects that to name no file,
    // so the maker's and user's files are used.
    const ScopedEnv namedVariable{"TARVELLE_CONFIG", std::nullopt};
};

// The maker's file is applied first and the user's file over it, key by key. A user line that
// fails leaves the maker's value and adds one problem; the case with two failing lines expects two
// problems from the user's file. A non-empty TARVELLE_CONFIG replaces both files, so their paths
// come back empty; if it names a missing file, that is reported and only the defaults apply. An
// empty TARVELLE_CONFIG counts as unset.
TEST_F(UserAndProgramFiles, SettingsAreTheMakersWithTheUsersOverThem) {
    const std::string maker = (program / "tarvelle.ini").string();
    const std::string own = (user / "tarvelle.ini").string();
    const std::string other = (root / "other.ini").string();
    struct {
        const char* name;
        std::optional<std::string> makerIni, userIni, namedIni;
        std::optional<std::string> variable;
        const char* portal;
        const char* wechat;
        std::vector<std::string> problemFiles;
    } cases[] = {
        {"no files: the defaults", {}, {}, {}, {}, "www.morisk.example", "mp.weixin.qq.com", {}},
        {"the maker's alone",
         "[hosts]\nportal=maker.example\nwechat=w.maker\n",
         {},
         {},
         {},
         "maker.example",
         "w.maker",
         {}},
        {"the user's alone",
         {},
         "[hosts]\nportal=user.example\n",
         {},
         {},
         "user.example",
         "mp.weixin.qq.com",
         {}},
        {"the user's key wins, the maker's others stay",
         "[hosts]\nportal=maker.example\nwechat=w.maker\n",
         "[Hosts]\nPORTAL = user.example\n",
         {},
         {},
         "user.example",
         "w.maker",
         {}},
        {"what the user's file cannot say leaves the maker's value",
         "[hosts]\nportal=maker.example\n",
         "[hosts]\nportal=\nportl=user.example\n",
         {},
         {},
         "maker.example",
         "mp.weixin.qq.com",
         {own, own}},
        {"TARVELLE_CONFIG replaces both",
         "[hosts]\nportal=maker.example\nwechat=w.maker\n",
         "[hosts]\nportal=user.example\n",
         "[hosts]\nportal=other.example\n",
         other,
         "other.example",
         "mp.weixin.qq.com",
         {}},
        {"an empty TARVELLE_CONFIG is none",
         "[hosts]\nportal=maker.example\n",
         {},
         {},
         std::string(),
         "maker.example",
         "mp.weixin.qq.com",
         {}},
        {"TARVELLE_CONFIG naming no file",
         "[hosts]\nportal=maker.example\n",
         {},
         {},
         (root / "missing.ini").string(),
         "www.morisk.example",
         "mp.weixin.qq.com",
         {(root / "missing.ini").string()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three files are removed before each case, so files from an earlier case never take
        // part.
        std::filesystem::remove(maker);
        std::filesystem::remove(own);
        std::filesystem::remove(other);
        if (c.makerIni) write(maker, *c.makerIni);
        if (c.userIni) write(own, *c.userIni);
        if (c.namedIni) write(other, *c.namedIni);
        const ScopedEnv variable("TARVELLE_CONFIG", c.variable);

        const ConfigFiles files = FindConfigFiles();
        // Mirrors the rule under test: only a set, non-empty variable names a file.
        const bool named = c.variable && !c.variable->empty();
        EXPECT_EQ(files.named, named ? *c.variable : "");
        EXPECT_EQ(files.maker, named ? "" : maker);
        EXPECT_EQ(files.user, named ? "" : own);
        const HostSettings settings = LoadHostSettings(files);
        EXPECT_EQ(settings.hosts.portal, Text(c.portal));
        EXPECT_EQ(settings.hosts.wechat, Text(c.wechat));
        std::vector<std::string> problemFiles;
        for (const auto& p : settings.problems) problemFiles.push_back(p.file);
        EXPECT_EQ(problemFiles, c.problemFiles) << FormatConfigProblems(settings.problems);
    }
}

// A folder where the user's file should be is reported with the system's reason, and the maker's
// settings are still applied.
TEST_F(UserAndProgramFiles, AFileThatCannotBeReadIsReportedAndSkipped) {
    write(program / "tarvelle.ini", "[hosts]\nportal=maker.example\n");
    std::filesystem::create_directory(user / "tarvelle.ini");
    const HostSettings settings = LoadHostSettings(FindConfigFiles());
    EXPECT_EQ(settings.hosts.portal, Text("maker.example"));
    ASSERT_EQ(settings.problems.size(), 1u);
    EXPECT_EQ(FormatConfigProblems(settings.problems),
              (user / "tarvelle.ini").string() +
                  ": cannot be read (Is a directory); its settings are not used\n");
}

// The problem message lists the known keys. After the first call, Hosts() keeps its result, so
// later edits to the file have no effect until ForgetHostsForTesting.
TEST_F(UserAndProgramFiles, TheRunsHostsAreReadOnceWithTheirProblems) {
    write(program / "tarvelle.ini", "[hosts]\nportal=maker.example\nwechat=w.maker\n");
    write(user / "tarvelle.ini", "[hosts]\nportal=user.example\nvideo=v\n");
    ForgetHostsForTesting();
    EXPECT_EQ(Hosts().portal, Text("user.example"));
    EXPECT_EQ(Hosts().wechat, Text("w.maker"));
    EXPECT_EQ(FormatConfigProblems(ConfigProblems()),
              (user / "tarvelle.ini").string() +
                  ":3: unknown key \"video\" in [hosts] (known: portal, wechat, video_player, "
                  "weishi_embed, weishi_page)\n");

    write(user / "tarvelle.ini", "[hosts]\nportal=changed.example\n");
    EXPECT_EQ(Hosts().portal, Text("user.example")) << "read once";
    EXPECT_EQ(ConfigProblems().size(), 1u);

    // A HostConfig built with {} holds the defaults. Hosts set this way carry no problems, and the
    // final ForgetHostsForTesting makes the next reader load from files again.
    SetHostsForTesting({});
    EXPECT_EQ(Hosts().portal, Text("www.morisk.example"));
    EXPECT_TRUE(ConfigProblems().empty()) << "hosts set by a test come from no file";
    ForgetHostsForTesting();
}

// Only a non-empty, absolute XDG_CONFIG_HOME is used. Otherwise the user's file is under HOME's
// .config folder.
TEST_F(UserAndProgramFiles, UserFolderFollowsTheBaseDirectoryRules) {
    const std::string homeFolder = (root / "home").string();
    struct {
        const char* name;
        std::optional<std::string> configHome;
        std::string userFile;
    } cases[] = {
        {"set", (root / "config").string(), (user / "tarvelle.ini").string()},
        {"unset", std::nullopt, homeFolder + "/.config/tarvelle/tarvelle.ini"},
        {"empty", std::string(), homeFolder + "/.config/tarvelle/tarvelle.ini"},
        {"relative", "config", homeFolder + "/.config/tarvelle/tarvelle.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv variable("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(FindConfigFiles().user, c.userFile);
    }
}

// IdentityKeyFile picks the user's key.txt whenever it exists, even if empty. Otherwise it returns
// the path beside the program, whether or not that file exists; a missing file reads as an empty
// key.
TEST_F(UserAndProgramFiles, IdentityKeyFromTheUsersFolderFirst) {
    const std::string beside = (program / "key.txt").string();
    const std::string own = (user / "key.txt").string();
    EXPECT_EQ(IdentityKeyFile(), beside) << "neither: the program's, read as no key";
    EXPECT_EQ(ReadIdentityKey(IdentityKeyFile()), Text());
    write(beside, "maker");
    EXPECT_EQ(ReadIdentityKey(IdentityKeyFile()), Text("maker"));
    write(own, "mine\r\n");
    EXPECT_EQ(IdentityKeyFile(), own);
    EXPECT_EQ(ReadIdentityKey(IdentityKeyFile()), Text("mine\r\n"));
    write(own, "");
    EXPECT_EQ(ReadIdentityKey(IdentityKeyFile()), Text()) << "an empty own file still wins";
    std::filesystem::remove(beside);
    EXPECT_EQ(IdentityKeyFile(), own);
}

// The key is the file's bytes up to the first zero byte, with no trimming, no line-end removal and
// no code-page conversion. A path that cannot be read, such as a folder, gives an empty key.
TEST_F(UserAndProgramFiles, IdentityKeyIsTheFileUpToItsFirstZeroByte) {
    const std::string path = platform::BesideProgram("key.txt");
    EXPECT_EQ(ReadIdentityKey(path), Text()) << "no key file";

    struct {
        const char* name;
        std::string bytes;
        const char* key;
    } cases[] = {
        {"empty file", "", ""},
        {"line break kept", "abc\r\n", "abc\r\n"},
        {"spaces at both ends kept", " \tk y\t ", " \tk y\t "},
        {"zero byte ends it", std::string("abc\0def", 7), "abc"},
        {"zero byte first", std::string("\0abc", 4), ""},
        {"query characters unchanged", "a&b#c", "a&b#c"},
        {"no code-page conversion", "\xe4\xb8\xad", "\xe4\xb8\xad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(path, c.bytes);
        EXPECT_EQ(ReadIdentityKey(path), Text(c.key));
    }

    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_EQ(ReadIdentityKey(path), Text()) << "unreadable: a folder";
}

TEST(PortalAddresses, AreBuiltFromThePortalHostAndTheKey) {
    HostConfig hosts;
    hosts.portal = "www.morisk.example";
    const Text base = MakePortalBase(hosts);
    EXPECT_EQ(base, Text("http://www.morisk.example"));
    EXPECT_EQ(HomePageUrl(base), Text("http://www.morisk.example/plus/view.php?aid=1629"));
    EXPECT_EQ(VersionPageUrl(base), Text("http://www.morisk.example/plus/view.php?aid=1602"));
    EXPECT_EQ(InfoPageUrl(base, kTutorialAid),
              Text("http://www.morisk.example/plus/view.php?aid=1592"));
    EXPECT_EQ(InfoPageUrl(base, kContactAid),
              Text("http://www.morisk.example/plus/view.php?aid=1593"));
    EXPECT_EQ(InfoPageUrl(base, kPromotionAid),
              Text("http://www.morisk.example/plus/view.php?aid=1594"));

    EXPECT_EQ(ListUrl(base, 1, ""),
              Text("http://www.morisk.example/plus/view.php?aid=565&zhushou=1&list=1&id_guanli="
                   "&id_yuangong="));
    EXPECT_EQ(ListUrl(base, 4, "abc\r\n"),
              Text("http://www.morisk.example/plus/view.php?aid=565&zhushou=1&list=4&id_guanli="
                   "abc\r\n&id_yuangong=abc\r\n"));
    EXPECT_EQ(ListUrl(base, 2, "k&x#y"),
              Text("http://www.morisk.example/plus/view.php?aid=565&zhushou=1&list=2&id_guanli="
                   "k&x#y&id_yuangong=k&x#y"));

    hosts.portal = "127.0.0.1:8080/";
    EXPECT_EQ(MakePortalBase(hosts), Text("http://127.0.0.1:8080")) << "no trailing slash";
}

TEST(PortalAddresses, DomainDropsALeadingWww) {
    const std::pair<const char*, const char*> cases[] = {
        {"www.morisk.example", "morisk.example"}, {"WWW.Morisk.example", "Morisk.example"},
        {"morisk.example", "morisk.example"},     {"wwwmorisk.example", "wwwmorisk.example"},
        {"127.0.0.1:8001", "127.0.0.1:8001"},     {"www.", "www."},
    };
    for (auto [host, domain] : cases) {
        HostConfig hosts;
        hosts.portal = host;
        EXPECT_EQ(PortalDomain(hosts), Text(domain)) << host;
    }
}

// Globals() returns a reference, so g shows the changes ReleaseGlobals makes; after the call,
// every text set here is empty again.
TEST(GlobalTexts, StartEmptyAndAreReleasedAtExit) {
    auto& g = Globals();
    EXPECT_TRUE(g.ReaderUrl.empty());
    g.PortalBase = "http://x";
    g.VersionTag = kVersionTag;
    g.ReaderUrl = "http://x/reader";
    g.CoverImagePath = "/home/用户/.cache/tarvelle/1.jpg";
    g.KeyFilePath = "/home/用户/.config/tarvelle/key.txt";
    ReleaseGlobals();
    EXPECT_TRUE(g.CoverImagePath.empty());
    EXPECT_TRUE(g.KeyFilePath.empty());
    EXPECT_TRUE(g.PortalBase.empty());
    EXPECT_TRUE(g.VersionTag.empty());
    EXPECT_TRUE(g.ReaderUrl.empty());
}

}  // namespace
}  // namespace tarvelle::portal
