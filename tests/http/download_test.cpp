/*
 * Tests DownloadToFile against a raw local server. Its serve handler answers each path with a
 * whole video, a redirect chain, a chunked or unsized body, an error status, a body cut off,
 * stalled or reset, or a tiny file. Every test works in a fresh temporary folder. A success must
 * leave only the target file, holding the whole body, and a failure must leave the earlier file
 * whole with nothing beside it. DownloadOptions carry an expected size, a size cap, an accept
 * check on the first bytes, a progress callback, a cancel flag and a user agent. DownloadResult
 * gives back the problem, HTTP status, byte count and error code.
 */
#include "http/download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "raw_server.h"
#include "test_support.h"

namespace tarvelle::http {
namespace {

namespace fs = std::filesystem;
using testing::httpResponse;
using testing::HttpTest;
using testing::RawConnection;
using testing::RawServer;

// An MP4 file as far as its first box goes, then filler.
std::string mp4(std::size_t size) {
    // The explicit length of 24 keeps the embedded NUL bytes in the string.
    std::string bytes(
        "\0\0\0\x18"
        "ftypisom\0\0\x02\0isommp41",
        24);
    // The filler cycles a to z until the string reaches size; resize also cuts the header when
    // size is below 24.
    for (std::size_t i = 0; bytes.size() < size; ++i) bytes += static_cast<char>('a' + i % 26);
    bytes.resize(size);
    return bytes;
}

// Bytes 4 to 7 of an MP4 file's first box name its type. Input shorter than 8 bytes is refused.
bool startsAsMp4(std::string_view first) {
    return first.size() >= 8 && first.substr(4, 4) == "ftyp";
}

// 300000 bytes take many 4096-byte chunks and last long enough for several progress reports.
const std::string kVideo = mp4(300'000);

// Frames the body as chunked transfer: each piece of at most 4096 bytes comes after its size in
// hex (4096 gives 1000), and a zero-size chunk ends the body. 300000 bytes make 73 full chunks and
// one of 992.
std::string chunked(std::string_view body) {
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += 4096) {
        const std::string_view piece = body.substr(at, 4096);
        std::ostringstream size;
        size << std::hex << piece.size();
        out += size.str() + "\r\n" + std::string(piece) + "\r\n";
    }
    return out + "0\r\n\r\n";
}

class DownloadTest : public HttpTest {
protected:
    void SetUp() override {
        HttpTest::SetUp();
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; a null
        // return fails the set-up.
        char pattern[] = "/tmp/tarvelle-download-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern));
        m_folder = pattern;
    }
    void TearDown() override {
        fs::remove_all(m_folder);
        HttpTest::TearDown();
    }

    std::string target() const { return (m_folder / "视频.mp4").string(); }

    std::vector<std::string> folderContents() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    static std::string contentsOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Known content at the target lets each failure be checked to have left it untouched.
    void writeEarlierFile() const { std::ofstream(target(), std::ios::binary) << "earlier video"; }

    fs::path m_folder;
};

// Serves the video, its redirects, and the ways a download goes wrong.
void serve(RawConnection& c) {
    const std::string line = c.requestLine();
    const auto is = [&line](std::string_view path) {
        return line.starts_with("GET " + std::string(path) + " ");
    };
    if (is("/v.mp4")) {
        c.send(httpResponse("200 OK", "Content-Type: video/mp4\r\n", kVideo));
    } else if (is("/moved")) {
        c.send(httpResponse("301 Moved Permanently", "Location: /moved-again\r\n", "moved"));
    } else if (is("/moved-again")) {
        c.send(httpResponse("302 Found", "Location: /v.mp4?dis_k=1&dis_t=2\r\n", "found"));
    } else if (line.starts_with("GET /v.mp4?dis_k=1&dis_t=2 ")) {
        c.send(httpResponse("200 OK", "", kVideo));
    } else if (is("/chunked")) {
        c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
               chunked(kVideo));
    } else if (is("/page")) {
        c.send(httpResponse("200 OK", "Content-Type: text/html\r\n",
                            "<!DOCTYPE html><html><body>" + std::string(5000, ' ') + "</body>"));
    } else if (is("/forbidden")) {
        c.send(httpResponse("403 Forbidden", "", mp4(2000)));
    } else if (is("/gone")) {
        c.send(httpResponse("410 Gone", "", ""));
    } else if (is("/missing")) {
        c.send(httpResponse("404 Not Found", "", mp4(2000)));
    } else if (is("/moved-to-forbidden")) {
        c.send(httpResponse("302 Found", "Location: /forbidden\r\n", ""));
    } else if (is("/loop")) {
        // /loop redirects to itself without end, and /to-ftp leaves HTTP; both end as HttpStatus
        // with the last 302.
        c.send(httpResponse("302 Found", "Location: /loop\r\n", ""));
    } else if (is("/to-ftp")) {
        c.send(httpResponse("302 Found", "Location: ftp://127.0.0.1/v.mp4\r\n", ""));
    } else if (is("/halfway")) {
        // Declares the full length and sends half, then closes. /stalls sends the same and holds
        // the connection open, and /reset resets it after 50 ms.
        c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kVideo.size()) +
               "\r\nConnection: close\r\n\r\n" + kVideo.substr(0, kVideo.size() / 2));
    } else if (is("/stalls")) {
        c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kVideo.size()) +
               "\r\nConnection: close\r\n\r\n" + kVideo.substr(0, kVideo.size() / 2));
        c.hold();
    } else if (is("/reset")) {
        c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kVideo.size()) +
               "\r\nConnection: close\r\n\r\n" + kVideo.substr(0, kVideo.size() / 2));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        c.reset();
    } else if (is("/unsized")) {
        // HTTP/1.0 with no length, so only the closed connection marks the end of the body.
        c.send("HTTP/1.0 200 OK\r\n\r\n" + kVideo);
    } else if (is("/hello")) {
        c.send(httpResponse("200 OK", "", "hello"));
    } else if (is("/tiny")) {
        c.send(httpResponse("200 OK", "",
                            std::string("\0\0\0\x08"
                                        "ftyp",
                                        8)));
    } else {
        c.send(httpResponse("404 Not Found", "", "no such file"));
    }
}

// An expected size of 0 means no size check. In every case the earlier file is replaced by the
// whole video and nothing else is left in the folder.
TEST_F(DownloadTest, WritesTheWholeBodyOfTheLastAnswer) {
    RawServer server(serve);
    struct {
        const char* path;
        std::int64_t expectedSize;
    } cases[] = {
        {"/v.mp4", static_cast<std::int64_t>(kVideo.size())},
        {"/v.mp4", 0},
        {"/moved", static_cast<std::int64_t>(kVideo.size())},
        {"/chunked", static_cast<std::int64_t>(kVideo.size())},
        {"/unsized", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        writeEarlierFile();
        DownloadOptions options;
        options.expectedSize = c.expectedSize;
        options.accept = startsAsMp4;
        const DownloadResult result = DownloadToFile(server.url(c.path), target(), options);
        EXPECT_EQ(result.problem, DownloadProblem::None);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.bytes, static_cast<std::int64_t>(kVideo.size()));
        EXPECT_FALSE(result.error);
        EXPECT_TRUE(contentsOf(target()) == kVideo);
        EXPECT_THAT(folderContents(), ::testing::ElementsAre("视频.mp4"));
    }
    // The redirect chain was followed with the query as the answer wrote it.
    EXPECT_THAT(server.requests(),
                ::testing::Contains(::testing::StartsWith("GET /v.mp4?dis_k=1&dis_t=2 HTTP/1.1")));
}

// Each of these leaves the folder as it was: the earlier file whole, nothing beside it.
TEST_F(DownloadTest, FailuresLeaveNothingBehind) {
    RawServer server(serve);
    const auto size = static_cast<std::int64_t>(kVideo.size());
    // The last case expects more bytes than maxBytes allows, so it fails as TooLarge with status
    // 0, with no answer read.
    struct Case {
        const char* path;
        std::int64_t expectedSize;
        std::int64_t maxBytes;
        DownloadProblem problem;
        int status;
    } cases[] = {
        {"/page", 0, 0, DownloadProblem::NotExpected, 200},
        {"/hello", 0, 0, DownloadProblem::NotExpected, 200},
        {"/v.mp4", size + 1, 0, DownloadProblem::SizeMismatch, 200},
        {"/v.mp4", size - 1, 0, DownloadProblem::SizeMismatch, 200},
        {"/chunked", size - 1000, 0, DownloadProblem::SizeMismatch, 200},
        {"/chunked", size + 1000, 0, DownloadProblem::SizeMismatch, 200},
        {"/unsized", size + 1, 0, DownloadProblem::SizeMismatch, 200},
        {"/forbidden", 0, 0, DownloadProblem::Expired, 403},
        {"/gone", 0, 0, DownloadProblem::Expired, 410},
        {"/moved-to-forbidden", 0, 0, DownloadProblem::Expired, 403},
        {"/missing", 0, 0, DownloadProblem::HttpStatus, 404},
        {"/loop", 0, 0, DownloadProblem::HttpStatus, 302},
        {"/to-ftp", 0, 0, DownloadProblem::HttpStatus, 302},
        {"/halfway", size, 0, DownloadProblem::Network, 200},
        {"/halfway", 0, 0, DownloadProblem::Network, 200},
        {"/stalls", 0, 0, DownloadProblem::Network, 200},
        {"/reset", 0, 0, DownloadProblem::Network, 200},
        {"/v.mp4", 0, size - 1, DownloadProblem::TooLarge, 200},
        {"/chunked", 0, 1000, DownloadProblem::TooLarge, 200},
        {"/unsized", 0, size - 1, DownloadProblem::TooLarge, 200},
        {"/v.mp4", size, size - 1, DownloadProblem::TooLarge, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " expecting " + std::to_string(c.expectedSize) +
                     ", at most " + std::to_string(c.maxBytes));
        writeEarlierFile();
        DownloadOptions options;
        options.expectedSize = c.expectedSize;
        // A maxBytes of 0 in the table keeps the option's default.
        if (c.maxBytes) options.maxBytes = c.maxBytes;
        options.accept = startsAsMp4;
        const DownloadResult result = DownloadToFile(server.url(c.path), target(), options);
        EXPECT_EQ(result.problem, c.problem);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(contentsOf(target()), "earlier video");
        EXPECT_THAT(folderContents(), ::testing::ElementsAre("视频.mp4"));
    }
    // A port that refuses connections yields Network with connection_refused and leaves the folder
    // as it was.
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(testing::refusedPort()) + "/v.mp4";
    const DownloadResult result = DownloadToFile(refused, target(), {});
    EXPECT_EQ(result.problem, DownloadProblem::Network);
    EXPECT_EQ(result.error, std::errc::connection_refused);
    EXPECT_THAT(folderContents(), ::testing::ElementsAre("视频.mp4"));
}

// Three unwritable targets, each with its expected error: a folder that is missing, a file used as
// a folder, and a folder as the target. Neither folder gains anything.
TEST_F(DownloadTest, AFileThatCannotBeWrittenIsNamedAsSuch) {
    RawServer server(serve);
    fs::create_directory(m_folder / "a folder");
    std::ofstream(m_folder / "a file") << "x";
    const struct {
        fs::path path;
        std::errc error;
    } cases[] = {
        {m_folder / "no such folder" / "v.mp4", std::errc::no_such_file_or_directory},
        {m_folder / "a file" / "v.mp4", std::errc::not_a_directory},
        {m_folder / "a folder", std::errc::is_a_directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const DownloadResult result = DownloadToFile(server.url("/v.mp4"), c.path.string(), {});
        EXPECT_EQ(result.problem, DownloadProblem::CannotWrite);
        EXPECT_EQ(result.error, c.error);
        EXPECT_THAT(folderContents(), ::testing::UnorderedElementsAre("a folder", "a file"));
        EXPECT_TRUE(fs::is_empty(m_folder / "a folder"));
    }
}

// The answer trickles in, so that progress is reported on the way.
struct Trickle {
    // Bytes per send once the first 16 have gone out.
    std::size_t piece = 10'000;
    // Set by the test after its download returns, to end the sending loop and hold the connection.
    std::atomic<bool> stop = false;

    void operator()(RawConnection& c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kVideo.size()) +
               "\r\nConnection: close\r\n\r\n");
        // The first bytes one at a time: the check must still see enough of them.
        for (std::size_t at = 0; at < 16; ++at) {
            c.send(kVideo.substr(at, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (std::size_t at = 16; at < kVideo.size() && !stop; at += piece) {
            c.send(kVideo.substr(at, piece));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The connection is held rather than closed, so only the client's cancel can end the
        // download.
        if (stop) c.hold();
    }
};

// accept must run exactly once and see at least 12 bytes, even though the first 16 arrive one at a
// time. Every progress total equals the Content-Length, and the done counts never go down.
TEST_F(DownloadTest, ReportsProgressAndShowsTheCheckEnoughBytes) {
    Trickle trickle;
    RawServer server([&trickle](RawConnection& c) { trickle(c); });
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    std::vector<std::size_t> looked;
    DownloadOptions options;
    options.accept = [&looked](std::string_view first) {
        looked.push_back(first.size());
        return startsAsMp4(first);
    };
    options.progress = [&reports](std::int64_t done, std::int64_t total) {
        reports.emplace_back(done, total);
    };
    const auto start = std::chrono::steady_clock::now();
    const DownloadResult result = DownloadToFile(server.url("/v.mp4"), target(), options);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(result.problem, DownloadProblem::None);
    EXPECT_TRUE(contentsOf(target()) == kVideo);

    ASSERT_EQ(looked.size(), 1u);
    EXPECT_GE(looked[0], 12u);
    ASSERT_GE(reports.size(), 2u);
    const auto size = static_cast<std::int64_t>(kVideo.size());
    EXPECT_EQ(reports.back(), std::make_pair(size, size));
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].second, size) << "the answer's Content-Length";
        if (i > 0) {
            EXPECT_GE(reports[i].first, reports[i - 1].first);
        }
    }
    // At most one report per 50 ms, and the last one at the end.
    EXPECT_LE(reports.size(), static_cast<std::size_t>(took / std::chrono::milliseconds(50)) + 1);
}

// The 8-byte body is shorter than what accept normally waits for, so accept is handed the whole
// body and the file is still written.
TEST_F(DownloadTest, AShortBodyIsCheckedWhole) {
    RawServer server(serve);
    std::vector<std::string> looked;
    DownloadOptions options;
    options.accept = [&looked](std::string_view first) {
        looked.emplace_back(first);
        return true;
    };
    EXPECT_EQ(DownloadToFile(server.url("/tiny"), target(), options).problem,
              DownloadProblem::None);
    EXPECT_THAT(looked, ::testing::ElementsAre(std::string("\0\0\0\x08"
                                                           "ftyp",
                                                           8)));
    EXPECT_EQ(contentsOf(target()).size(), 8u);
}

// The cancel flag is set from inside progress as soon as bytes arrive. The result is Cancelled
// with a partial count and the earlier file kept. A second call with the flag still set gives up
// before sending any request.
TEST_F(DownloadTest, GivenUpMidwayOrBeforeItStarts) {
    Trickle trickle;
    RawServer server([&trickle](RawConnection& c) { trickle(c); });
    writeEarlierFile();
    std::atomic<bool> cancel = false;
    DownloadOptions options;
    options.cancel = &cancel;
    options.progress = [&](std::int64_t done, std::int64_t) {
        if (done > 0) cancel = true;
    };
    const DownloadResult given = DownloadToFile(server.url("/v.mp4"), target(), options);
    // Lets the server handler stop sending and hold, rather than trickle out the rest.
    trickle.stop = true;
    EXPECT_EQ(given.problem, DownloadProblem::Cancelled);
    EXPECT_GT(given.bytes, 0);
    EXPECT_LT(given.bytes, static_cast<std::int64_t>(kVideo.size()));
    EXPECT_EQ(contentsOf(target()), "earlier video");
    EXPECT_THAT(folderContents(), ::testing::ElementsAre("视频.mp4"));

    const std::size_t asked = server.requests().size();
    EXPECT_EQ(DownloadToFile(server.url("/v.mp4"), target(), options).problem,
              DownloadProblem::Cancelled);
    EXPECT_EQ(server.requests().size(), asked);
    EXPECT_THAT(folderContents(), ::testing::ElementsAre("视频.mp4"));
}

// The first call sets the agent and the second uses the defaults, whose agent starts with
// Mozilla/4.0. The shared-store cookie goes with the first request.
TEST_F(DownloadTest, SendsTheAgentAndTheSharedCookies) {
    RawServer server(serve);
    CookieStore::shared().set({.name = "sid", .value = "s1", .domain = "127.0.0.1"});
    DownloadOptions options;
    options.userAgent = "Browser/2.0";
    EXPECT_EQ(DownloadToFile(server.url("/v.mp4"), target(), options).problem,
              DownloadProblem::None);
    EXPECT_EQ(DownloadToFile(server.url("/v.mp4"), target(), {}).problem, DownloadProblem::None);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_THAT(server.requests()[0], ::testing::HasSubstr("\r\nUser-Agent: Browser/2.0\r\n"));
    EXPECT_THAT(server.requests()[0], ::testing::HasSubstr("\r\nCookie: sid=s1\r\n"));
    EXPECT_THAT(server.requests()[1], ::testing::HasSubstr("User-Agent: Mozilla/4.0"));
}

}  // namespace
}  // namespace tarvelle::http
