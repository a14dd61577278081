// The post action's extraction on a 5 MB article page of today's markup
// (title, cover address and video link, on the UTF-8 page; no network),
// against converting the same page to code page 936, as it once had to be; the body for "复制正文"
// cut out of 3 MB pages of today's markup, against converting such a page; and the native videos'
// files out of a 3.5 MB page's data object, against copying the page and against converting it.
// Prints the median ratios.
//
//   materials_bench [--benchmark_repetitions=N]   (default 15 repetitions)

#include <benchmark/benchmark.h>

#include <iostream>
#include <random>
#include <string>

#include "materials/body.h"
#include "materials/materials.h"
#include "materials/native_video.h"
#include "medians.h"
#include "text/codepage.h"
#include "todays_page.h"

namespace {

using tarvelle::text::Text;

// Built as today's article pages are: og tags in the head, a long body of
// Chinese paragraphs with markup, a native video frame, the script
// variables near the end.
const std::string& todaysPage() {
    static const std::string page = [] {
        std::mt19937 rng(2026);
        std::string s =
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
            "<meta property=\"og:title\"\n    content=\"山间的一场雨\" />\n"
            "<meta property=\"og:image\"\n    content=\"https://img.example/c.jpg?a=1&amp;b=2\" "
            "/>\n"
            "</head><body><div id=\"js_content\">\n";
        const char* words[] = {"编辑",   "素材",  "公众号",
                               "文章",   "视频",  "封面图",
                               "，",     "。",    "<p style=\"margin:0\">",
                               "</p>\n", " Tea ", "2026 ",
                               "<br/>"};
        while (s.size() < (5u << 20)) s += words[rng() % std::size(words)];
        s += "<iframe class=\"video_iframe\" data-mpvid=\"wxv_1\" "
             "data-src=\"https://mp.example/v?a=1&amp;vid=wxv_1\"></iframe>\n</div>\n"
             "<script>\nvar msg_title = '山间的一场雨'.html(false);\n"
             "var msg_link = \"https://mp.example/s/1\";\n</script></body></html>\n";
        return s;
    }();
    return page;
}

void BM_Utf8ToGbk(benchmark::State& state) {
    const Text page(todaysPage());
    for (auto _ : state) benchmark::DoNotOptimize(tarvelle::text::Utf8ToGbk(page));
}

// What ExtractArticleMaterials takes from the page once it has been read,
// in UTF-8 as it came (the page is no longer converted as a whole).
void BM_Extraction(benchmark::State& state) {
    const tarvelle::materials::Hosts hosts{"portal.example", "mp.example", "v.qq.com",
                                           "weishi.qq.com", "weishi.qq.com"};
    const std::string& page = todaysPage();
    for (auto _ : state) {
        const std::string cover = tarvelle::materials::CoverUrlOf(page);
        const std::string title = tarvelle::materials::ArticleTitleOf(page);
        const std::string video = tarvelle::materials::ExtractVideoLink(page, hosts);
        if (title.empty() || cover.empty() || video.empty()) {
            state.SkipWithError("the page's materials were not found");
        }
    }
}

// A typical article's body, and a long, heavily designed one.
constexpr std::size_t kTypicalBody = 64u << 10;
constexpr std::size_t kLongBody = 512u << 10;

const std::string& pageWithBody(std::size_t bodyBytes) {
    static const std::string typical = tarvelle::bench::todaysPageWithBody(kTypicalBody);
    static const std::string longBody = tarvelle::bench::todaysPageWithBody(kLongBody);
    return bodyBytes == kTypicalBody ? typical : longBody;
}

void BM_Utf8ToGbk_3MB(benchmark::State& state) {
    const Text page(pageWithBody(kTypicalBody));
    for (auto _ : state) benchmark::DoNotOptimize(tarvelle::text::Utf8ToGbk(page));
}

void extractBody(benchmark::State& state, std::size_t bodyBytes) {
    const std::string& page = pageWithBody(bodyBytes);
    for (auto _ : state) {
        const std::string body = tarvelle::materials::ExtractArticleBody(page, nullptr).html;
        if (body.size() < bodyBytes) state.SkipWithError("the body was not found whole");
        benchmark::DoNotOptimize(body.data());
    }
}

void BM_ExtractArticleBody(benchmark::State& state) { extractBody(state, kTypicalBody); }
void BM_ExtractArticleBody_LongBody(benchmark::State& state) { extractBody(state, kLongBody); }

void BM_BodyPlainText(benchmark::State& state) {
    const std::string body =
        tarvelle::materials::ExtractArticleBody(pageWithBody(kTypicalBody), nullptr).html;
    for (auto _ : state) benchmark::DoNotOptimize(tarvelle::materials::BodyPlainText(body));
}

// The 3 MB page with the data object of an article with two native videos
// before its closing tag: 0.4 MB of members before video_page_infos, more
// after it, and the lists a second time in another form in a later script.
const std::string& pageWithVideos() {
    static const std::string page = [] {
        std::string s = tarvelle::bench::todaysPageWithBody(kTypicalBody);
        std::mt19937 rng(7);
        const auto number = [&] { return std::to_string(rng() % 1000000); };
        std::string data = "<script type=\"text/javascript\" nonce=\"" + number() +
                           "\">\n    window.cgiDataNew = {\n";
        const auto members = [&](std::size_t bytes) {
            for (const std::size_t end = data.size() + bytes; data.size() < end;) {
                data += "      item_" + number() + ": JsDecode('茶山的清晨 \\x26amp; " + number() +
                        "'),\n      count_" + number() + ": '" + number() + "' * 1,\n      list_" +
                        number() + ": [{ a: JsDecode('http://mmbiz.example/" + number() +
                        "?wx_fmt=jpeg\\x26amp;b=1'), w: '640' * 1 }],\n";
            }
        };
        const auto files = [&](const std::string& id, bool replaced) {
            std::string f;
            const char* wordings[] = {"超清", "高清", "流畅"};
            const int heights[] = {1080, 720, 480};
            for (int q = 0; q < 3; ++q) {
                const std::string url = "http://mpvideo.example/" + id + ".f1000" +
                                        std::to_string(2 + q) + ".mp4?dis_k=" + number() +
                                        (replaced ? "&" : "\\x26amp;") + "dis_t=" + number();
                f += "          { format_id: '1000" + std::to_string(2 + q) +
                     "' * 1, width: '1920' * 1, height: '" + std::to_string(heights[q]) +
                     "' * 1, filesize: JsDecode('" + number() + "'), url: " +
                     (replaced ? "('" + url + "').replace(/^http(s?):/, location.protocol)"
                               : "JsDecode('" + url + "')") +
                     ", video_quality_level: '" + std::to_string(3 - q) +
                     "' * 1, video_quality_wording: JsDecode('" + wordings[q] + "'), },\n";
            }
            return f;
        };
        members(400u << 10);
        data += "      video_page_infos: [\n";
        for (const char* id : {"wxv_1", "wxv_2"}) {
            data += std::string("        { video_id: JsDecode('") + id +
                    "'), is_mp_video: '1' * 1, mp_video_trans_info: [\n" + files(id, false) +
                    "        ], },\n";
        }
        data += "      ],\n";
        members(100u << 10);
        data += "    };\n</script>\n<script>\n    window.__videoPageInfos = [\n";
        for (const char* id : {"wxv_1", "wxv_2"}) {
            data += std::string("      { video_id: '") + id + "', mp_video_trans_info: [\n" +
                    files(id, true) + "      ], },\n";
        }
        data += "    ];\n</script>\n";
        s.insert(s.rfind("</body>"), data);
        return s;
    }();
    return page;
}

void BM_CopyPage_3_5MB(benchmark::State& state) {
    const std::string& page = pageWithVideos();
    for (auto _ : state) {
        std::string copy = page;
        benchmark::DoNotOptimize(copy.data());
    }
}

void BM_Utf8ToGbk_3_5MB(benchmark::State& state) {
    const Text page(pageWithVideos());
    for (auto _ : state) benchmark::DoNotOptimize(tarvelle::text::Utf8ToGbk(page));
}

void BM_NativeVideosOf(benchmark::State& state) {
    const std::string& page = pageWithVideos();
    for (auto _ : state) {
        const auto videos = tarvelle::materials::NativeVideosOf(page);
        if (videos.size() != 2 || videos[0].files.size() != 3) {
            state.SkipWithError("the videos were not found");
        }
        benchmark::DoNotOptimize(videos.data());
    }
}

BENCHMARK(BM_Utf8ToGbk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extraction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToGbk_3MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractArticleBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractArticleBody_LongBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodyPlainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPage_3_5MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToGbk_3_5MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeVideosOf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Build the inputs before anything is timed.
    todaysPage();
    pageWithBody(kTypicalBody);
    pageWithVideos();
    return tarvelle::bench::runWithMedians(argc, argv, [](tarvelle::bench::Medians& m) {
        const auto ratio = [&](const std::string& a, const std::string& b) {
            return m.count(a) && m.count(b) ? m[a] / m[b] : 0.0;
        };
        std::cout << "\nmedian ratios\n"
                  << "  extraction / Utf8ToGbk of the same page (what converting it cost): "
                  << ratio("BM_Extraction", "BM_Utf8ToGbk") << "\n"
                  << "  body (" << (kTypicalBody >> 10) << " KB) / Utf8ToGbk of its 3 MB page: "
                  << ratio("BM_ExtractArticleBody", "BM_Utf8ToGbk_3MB") << "  (target <= 0.5)\n"
                  << "  body (" << (kLongBody >> 10) << " KB) / Utf8ToGbk of its 3 MB page: "
                  << ratio("BM_ExtractArticleBody_LongBody", "BM_Utf8ToGbk_3MB") << "\n"
                  << "  native videos / copying their 3.5 MB page: "
                  << ratio("BM_NativeVideosOf", "BM_CopyPage_3_5MB") << "\n"
                  << "  native videos / Utf8ToGbk of their 3.5 MB page: "
                  << ratio("BM_NativeVideosOf", "BM_Utf8ToGbk_3_5MB") << "  (target <= 0.25)\n";
    });
}
