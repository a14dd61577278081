/*
 * Tests NativeVideosOf, which reads the video entries and their files from the page's
 * window.cgiDataNew data object. It also tests BestFile, which picks the file to save, and
 * LooksLikeMp4, which checks the downloaded bytes. The tests fix which text counts as the data
 * object, how each address is decoded and how lists declared twice are merged. They also require
 * that a cut page gives only the entries closed before the cut, and that deeply nested or
 * unterminated input returns nothing without stalling.
 */
#include "materials/native_video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvelle::materials {
namespace {

// Compares every field of VideoFile so whole records can be checked at once; being in the unnamed
// namespace, it serves only this file.
bool operator==(const VideoFile& a, const VideoFile& b) {
    return a.url == b.url && a.size == b.size && a.width == b.width && a.height == b.height &&
           a.qualityLevel == b.qualityLevel && a.qualityWording == b.qualityWording &&
           a.formatId == b.formatId;
}

// Ids in the order NativeVideosOf returns them, for comparisons where order matters.
std::vector<std::string> idsOf(const std::vector<NativeVideo>& videos) {
    std::vector<std::string> ids;
    for (const NativeVideo& v : videos) ids.push_back(v.id);
    return ids;
}

// Today's article page with three WeChat-hosted videos: one in three
// qualities, one without files, one with two files of the best quality. The
// page's code and the body mention the data's names too, and the lists come
// a second time in another form further down.
const char* const kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<script type="text/javascript" nonce="4711">
  function videoInfosOf(d) { return d && d.video_page_infos ? d.video_page_infos : []; }
  var names = ['video_page_infos', 'mp_video_trans_info'], t = '<p>' + names[0] + '</p>';
  window.cgiDataNew = window.cgiDataNew || {};
</script>
</head><body>
<div class="rich_media_content" id="js_content" style="visibility: hidden;">
<p>写给编辑：window.cgiDataNew = { video_page_infos: [ { video_id: JsDecode('wxv_body'), mp_video_trans_info: [ { url: JsDecode('http://body.example/x.mp4') } ] } ] };</p>
<iframe class="video_iframe rich_pages" data-mpvid="wxv_3141592653" data-src="https://mp.weixin.qq.com/mp/readtemplate?t=pages/video_player_tmpl&amp;vid=wxv_3141592653"></iframe>
<span class="video_iframe rich_pages" data-mpvid="wxv_2718281828"></span>
</div>
<script type="text/javascript" nonce="4712">
    var ct = '1700000000' * 1;
    window.cgiDataNew = {
      title: JsDecode('茶山 \x26amp; 雾'),
      // a } and a ] in a comment: video_page_infos: [
      pattern: /[}'"\]]+/g.source,
      /* ] } */
      ratio: 16 / 9,
      nested: { a: [1, 2, { b: '}' }], c: "]" },
      video_page_infos: [
        {
          video_id: JsDecode('wxv_3141592653'),
          ori_status: '3' * 1,
          is_mp_video: '1' * 1,
          cover_url: JsDecode('http://mmbiz.example/cover.jpg?wx_fmt=jpeg\x26amp;a=1'),
          mp_video_trans_info: [
            {
              format_id: '10002' * 1,
              width: '1920' * 1,
              height: '1080' * 1,
              duration_ms: '111000' * 1,
              filesize: JsDecode('19968266'),
              url: JsDecode('http://mpvideo.example/wxv_3141592653.f10002.mp4?dis_k=9f8e7d\x26amp;dis_t=1700000000\x26amp;auth_key=k\x3d1'),
              video_quality_level: '3' * 1,
              video_quality_wording: JsDecode('超清'),
            },
            {
              format_id: '10004' * 1,
              width: '854' * 1,
              height: '480' * 1,
              duration_ms: '111000' * 1,
              filesize: JsDecode('4800123'),
              url: JsDecode('http://mpvideo.example/wxv_3141592653.f10004.mp4?dis_k=9f8e7d\x26amp;dis_t=1700000000'),
              video_quality_level: '1' * 1,
              video_quality_wording: JsDecode('流畅'),
            },
            {
              format_id: '10003' * 1,
              width: '1280' * 1,
              height: '720' * 1,
              duration_ms: '111000' * 1,
              filesize: JsDecode('9800456'),
              url: JsDecode('http://mpvideo.example/wxv_3141592653.f10003.mp4?dis_k=9f8e7d\x26amp;dis_t=1700000000'),
              video_quality_level: '2' * 1,
              video_quality_wording: JsDecode('高清'),
            },
          ],
        },
        {
          video_id: JsDecode('wxv_1414213562'),
          ori_status: '2' * 1,
          is_mp_video: '1' * 1,
          mp_video_trans_info: [ ],
        },
        {
          video_id: JsDecode('wxv_2718281828'),
          ori_status: '3' * 1,
          is_mp_video: '1' * 1,
          mp_video_trans_info: [
            {
              format_id: '10002' * 1,
              width: '1080' * 1,
              height: '606' * 1,
              filesize: JsDecode('30000000'),
              url: JsDecode('https://mpvideo.example/wxv_2718281828.narrow.mp4?dis_k=1\x26amp;dis_t=2'),
              video_quality_level: '3' * 1,
              video_quality_wording: JsDecode('超清'),
            },
            {
              format_id: '10002' * 1,
              width: '1920' * 1,
              height: '1080' * 1,
              filesize: JsDecode('20000000'),
              url: JsDecode('https://mpvideo.example/wxv_2718281828.wide.mp4?dis_k=1\x26amp;dis_t=2'),
              video_quality_level: '3' * 1,
              video_quality_wording: JsDecode('超清'),
            },
          ],
        },
      ],
      picture_page_info_list: [],
    };
</script>
<script type="text/javascript" nonce="4713">
    window.__videoPageInfos = [
      {
        video_id: 'wxv_3141592653',
        mp_video_trans_info: [
          {
            filesize: '19968266' * 1,
            url: ('http://mpvideo.example/wxv_3141592653.f10002.mp4?dis_k=9f8e7d&dis_t=1700000000').replace(/^http(s?):/, location.protocol),
            video_quality_level: '3' * 1,
          },
        ],
      },
    ];
</script>
</body></html>
)";

// Only the cgiDataNew object in the second script counts. The first script's names, the body's
// written assignment and the later __videoPageInfos list add nothing. Comments, a regex literal, a
// division and nested braces or brackets inside strings do not end the object early. Videos come
// in declaration order and files in page order. Inside JsDecode, \x26amp; becomes & and \x3d
// becomes =.
TEST(NativeVideosOf, TodaysPageDeclaresEachVideoOnceWithItsFiles) {
    const std::vector<NativeVideo> videos = NativeVideosOf(kPage);
    ASSERT_EQ(idsOf(videos),
              (std::vector<std::string>{"wxv_3141592653", "wxv_1414213562", "wxv_2718281828"}));
    ASSERT_EQ(videos[0].files.size(), 3u);
    const VideoFile best{
        .url =
            "http://mpvideo.example/wxv_3141592653.f10002.mp4?dis_k=9f8e7d&dis_t=1700000000"
            "&auth_key=k=1",
        .size = 19968266,
        .width = 1920,
        .height = 1080,
        .qualityLevel = 3,
        .qualityWording = "超清",
        .formatId = 10002,
    };
    EXPECT_TRUE(videos[0].files[0] == best) << videos[0].files[0].url;
    EXPECT_EQ(videos[0].files[1].url,
              "http://mpvideo.example/wxv_3141592653.f10004.mp4?dis_k=9f8e7d&dis_t=1700000000");
    EXPECT_EQ(videos[0].files[1].qualityWording, "流畅");
    EXPECT_EQ(videos[0].files[2].height, 720);
    EXPECT_EQ(videos[0].files[2].size, 9800456);
    EXPECT_TRUE(videos[1].files.empty());
    EXPECT_EQ(videos[2].files.size(), 2u);

    // BestFile ranks quality level first and then height. Both wxv_2718281828 files are level 3,
    // and the 1080-high one wins though it is smaller. A video with no files gives nullptr.
    ASSERT_NE(BestFile(videos[0]), nullptr);
    EXPECT_TRUE(*BestFile(videos[0]) == best);
    EXPECT_EQ(BestFile(videos[1]), nullptr);
    ASSERT_NE(BestFile(videos[2]), nullptr);
    EXPECT_EQ(BestFile(videos[2])->url,
              "https://mpvideo.example/wxv_2718281828.wide.mp4?dis_k=1&dis_t=2");
}

TEST(NativeVideosOf, AddressesAreDecodedAsThePageDecodesThem) {
    const struct {
        const char* written;
        const char* url;
    } cases[] = {
        {R"(JsDecode('http://v.example/a.mp4?x=1\x26amp;y=2'))", "http://v.example/a.mp4?x=1&y=2"},
        {R"(JsDecode('http://v.example/a.mp4?x=1\u0026amp;y=2'))",
         "http://v.example/a.mp4?x=1&y=2"},
        {R"(JsDecode('http://v.example/a.mp4?x=1&amp;y=2&#38;z=3'))",
         "http://v.example/a.mp4?x=1&y=2&z=3"},
        {R"(JsDecode('http:\/\/v.example\\a\'b.mp4'))", R"(http://v.example\a'b.mp4)"},
        {R"(JsDecode("http://v.example/\x3ca\x3e.mp4"))", "http://v.example/<a>.mp4"},
        // Without JsDecode the script's escapes alone are undone.
        {R"('http://v.example/a.mp4?x=1\x26amp;y=2')", "http://v.example/a.mp4?x=1&amp;y=2"},
        {R"(('http://v.example/a.mp4').replace(/^http(s?):/, location.protocol))",
         "http://v.example/a.mp4"},
    };
    for (const auto& c : cases) {
        // Each written form becomes the url of the single file of a single-entry object.
        const std::string page =
            std::string(
                "<script>window.cgiDataNew={video_page_infos:[{video_id:JsDecode('wxv_1'),"
                "mp_video_trans_info:[{url:") +
            c.written + "}]}]};</script>";
        const std::vector<NativeVideo> videos = NativeVideosOf(page);
        ASSERT_EQ(videos.size(), 1u) << c.written;
        ASSERT_EQ(videos[0].files.size(), 1u) << c.written;
        EXPECT_EQ(videos[0].files[0].url, c.url) << c.written;
    }
}

// None of these pages declares a video. The assignment must read window.cgiDataNew = { inside a
// script element, so a comparison, an || default, an xwindow prefix or a longer name such as
// cgiDataNewer does not count. Only the object's own top-level members are read, and empty or
// cut-off text gives nothing.
TEST(NativeVideosOf, OnlyTheDataObjectCounts) {
    const char* const pages[] = {
        // The page's code names the lists; no data object declares any.
        R"(<script>var a = e.video_page_infos || []; var b = { video_page_infos: [ { video_id: 'wxv_code', mp_video_trans_info: [ { url: 'http://c.example/v.mp4' } ] } ] };</script>)",
        // The words of a body.
        R"(<p>window.cgiDataNew = { video_page_infos: [ { video_id: JsDecode('wxv_body') } ] };</p>)",
        // Not an assignment of an object.
        R"(<script>if (window.cgiDataNew == { video_page_infos: [ { video_id: 'wxv_1' } ] }) {}
           window.cgiDataNew = window.cgiDataNew || { video_page_infos: [ { video_id: 'wxv_2' } ] };
           xwindow.cgiDataNew = { video_page_infos: [ { video_id: 'wxv_3' } ] };
           window.cgiDataNewer = { video_page_infos: [ { video_id: 'wxv_4' } ] };</script>)",
        // A member further in, not one of the object's own.
        R"(<script>window.cgiDataNew = { inner: { video_page_infos: [ { video_id: 'wxv_5' } ] } };</script>)",
        // A script element of another name.
        R"(<scripts>window.cgiDataNew = { video_page_infos: [ { video_id: 'wxv_6' } ] };</scripts>)",
        "",
        "<script>window.cgiDataNew = ",
    };
    for (const char* page : pages) EXPECT_TRUE(NativeVideosOf(page).empty()) << page;

    // The data object itself may be written in JSON's way, in a script tag of capitals.
    const std::vector<NativeVideo> json = NativeVideosOf(
        R"(<SCRIPT type="text/javascript">window.cgiDataNew = {"video_page_infos": [{"video_id": "wxv_7", "mp_video_trans_info": [{"url": "http://v.example/7.mp4", "height": 720, "filesize": "123"}]}]}</SCRIPT>)");
    ASSERT_EQ(idsOf(json), std::vector<std::string>{"wxv_7"});
    ASSERT_EQ(json[0].files.size(), 1u);
    EXPECT_EQ(json[0].files[0].height, 720);
    EXPECT_EQ(json[0].files[0].size, 123);
}

// Across repeated lists and later objects, each id appears once, in first-seen order. A later
// entry fills the files only of a video that had none, so wxv_1 gets 1.mp4 while wxv_2 keeps 2a.
// An entry without an id is dropped, and wxv_3 from the second object is appended.
TEST(NativeVideosOf, AListWrittenTwiceGivesEachVideoOnce) {
    const std::vector<NativeVideo> videos = NativeVideosOf(
        R"(<script>window.cgiDataNew = {
             video_page_infos: [ { video_id: JsDecode('wxv_1'), mp_video_trans_info: [ ] },
                                 { video_id: JsDecode('wxv_2'), mp_video_trans_info: [ { url: JsDecode('http://v.example/2a.mp4') } ] } ],
             video_page_infos: [ { video_id: 'wxv_2', mp_video_trans_info: [ { url: 'http://v.example/2b.mp4' } ] },
                                 { video_id: 'wxv_1', mp_video_trans_info: [ { url: 'http://v.example/1.mp4' } ] },
                                 { mp_video_trans_info: [ { url: 'http://v.example/none.mp4' } ] } ],
           };</script>
           <script>window.cgiDataNew = { video_page_infos: [ { video_id: 'wxv_3' }, { video_id: 'wxv_1' } ] };</script>)");
    ASSERT_EQ(idsOf(videos), (std::vector<std::string>{"wxv_1", "wxv_2", "wxv_3"}));
    // A later declaration fills a video that had no files, and changes no other.
    ASSERT_EQ(videos[0].files.size(), 1u);
    EXPECT_EQ(videos[0].files[0].url, "http://v.example/1.mp4");
    ASSERT_EQ(videos[1].files.size(), 1u);
    EXPECT_EQ(videos[1].files[0].url, "http://v.example/2a.mp4");
}

// A page cut anywhere gives the videos whose entries closed before the cut,
// as the whole page gives them, and nothing else.
TEST(NativeVideosOf, ATruncatedPageGivesTheEntriesThatClosed) {
    const std::string page = kPage;
    const std::vector<NativeVideo> whole = NativeVideosOf(page);
    std::size_t seen = 0;
    // Every prefix, from empty to the whole page, is tried. Each result must be a leading part of
    // the whole result with identical files, and its length never shrinks as the cut grows, ending
    // at the whole count.
    for (std::size_t cut = 0; cut <= page.size(); ++cut) {
        const std::vector<NativeVideo> part = NativeVideosOf(std::string_view(page).substr(0, cut));
        ASSERT_LE(part.size(), whole.size()) << cut;
        for (std::size_t i = 0; i < part.size(); ++i) {
            ASSERT_EQ(part[i].id, whole[i].id) << cut;
            ASSERT_EQ(part[i].files.size(), whole[i].files.size()) << cut;
            for (std::size_t f = 0; f < part[i].files.size(); ++f)
                ASSERT_TRUE(part[i].files[f] == whole[i].files[f]) << cut;
        }
        ASSERT_GE(part.size(), seen) << cut;
        seen = part.size();
    }
    EXPECT_EQ(seen, whole.size());
}

// Each page must give no videos: 200000 open brackets and braces ending in a broken string, a
// single-quoted string split by a newline before the list, 20000 unfinished starts, and a regex
// that never closes. The test's worth is that it finishes quickly; rescanning from every start
// would make it slow.
TEST(NativeVideosOf, HostileTextEndsQuickly) {
    std::string deep = "<script>window.cgiDataNew = { video_page_infos: [";
    deep += std::string(200000, '[') + std::string(200000, '{') + "'\\";
    const std::string unclosed = "<script>window.cgiDataNew = { a: '" + std::string(100000, 'x') +
                                 "\n" + "video_page_infos: [ { video_id: 'wxv_1' } ] };</script>";
    std::string many = "<script>";
    for (int i = 0; i < 20000; ++i) many += "window.cgiDataNew = {video_page_infos:[{video_id:'";
    const std::string regex = "<script>window.cgiDataNew = { r: /[/" + std::string(100000, '/');
    for (const std::string& page : {deep, unclosed, many, regex}) {
        EXPECT_TRUE(NativeVideosOf(page).empty());
    }
}

TEST(BestFile, HighestQualityThenHeightThenSizeAmongWebAddresses) {
    const auto file = [](const char* url, int level, int height, std::int64_t size) {
        VideoFile f;
        f.url = url;
        f.size = size;
        f.height = height;
        f.qualityLevel = level;
        return f;
    };
    const struct {
        std::vector<VideoFile> files;
        int expected;  // index, -1 for none
    } cases[] = {
        {{}, -1},
        {{file("http://v/1", 1, 480, 10), file("http://v/2", 2, 360, 5)}, 1},
        {{file("http://v/1", 3, 606, 30), file("http://v/2", 3, 1080, 20)}, 1},
        {{file("http://v/1", 3, 1080, 30), file("http://v/2", 3, 1080, 20)}, 0},
        {{file("http://v/1", 2, 720, 7), file("HTTPS://v/2", 2, 720, 9)}, 1},
        {{file("http://v/1", 2, 720, 7), file("http://v/2", 2, 720, 7)}, 0},
        {{file("ftp://v/1", 3, 1080, 30), file("", 3, 1080, 30), file("http://v/3", 1, 480, 1)}, 2},
        {{file("javascript:alert(1)", 3, 1080, 30), file("//v/2", 3, 1080, 30),
          file("httpx://v/3", 3, 1080, 30)},
         -1},
    };
    for (const auto& c : cases) {
        const NativeVideo video{"wxv_1", c.files};
        const VideoFile* best = BestFile(video);
        if (c.expected < 0) {
            EXPECT_EQ(best, nullptr);
        } else {
            // Pointers are compared, so BestFile must point into video.files itself rather than
            // into a copy.
            EXPECT_EQ(best, &video.files[static_cast<std::size_t>(c.expected)]);
        }
    }
}

// The four bytes "ftyp" must follow the first four bytes. Eight bytes are enough and seven are
// not, and ftyp at the very start does not count.
TEST(LooksLikeMp4, FtypAtTheFourthByte) {
    EXPECT_TRUE(
        LooksLikeMp4(std::string("\0\0\0\x20"
                                 "ftypisom\0\0\x02\0",
                                 16)));
    EXPECT_TRUE(
        LooksLikeMp4(std::string("\0\0\0\x08"
                                 "ftyp",
                                 8)));
    EXPECT_FALSE(
        LooksLikeMp4(std::string("\0\0\0\x08"
                                 "fty",
                                 7)));
    EXPECT_FALSE(LooksLikeMp4("<!DOCTYPE html>"));
    EXPECT_FALSE(LooksLikeMp4("ftyp0000"));
    EXPECT_FALSE(LooksLikeMp4(""));
}

}  // namespace
}  // namespace tarvelle::materials
