/*
 * Tests ReadUrlBytes and ReadUrl against RawServer instances that record each raw request and
 * answer with scripted bytes, checking both the exact request text sent and what comes back. Each
 * server is built from a per-connection lambda that branches on the request line; the test then
 * reads and inspects server.requests() in arrival order. Some tests also change Limits through the
 * HttpTest fixture, process proxy variables, or a poll observer in detail that counts the waits of
 * a cancellable read. A failed read is expected as empty bytes, and from ReadUrl as status 0,
 * within a time bound.
 */
#include "http/read_url.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>

#include "http/transfer.h"
#include "raw_server.h"
#include "test_support.h"

namespace tarvelle::http {
namespace {

using testing::httpResponse;
using testing::HttpTest;
using testing::RawConnection;
using testing::RawServer;

// Adds nothing to HttpTest; the limits() and setLimits() calls below come from that fixture.
class ReadUrlBytesTest : public HttpTest {};

TEST_F(ReadUrlBytesTest, SendsAPlainHttp10GetWithoutTheFragment) {
    RawServer server([](RawConnection& c) { c.send(httpResponse("200 OK", "", "page body")); });
    // Spaces and double-byte characters in the fragment are escaped, and still not sent.
    EXPECT_EQ(ReadUrlBytes(server.url("/p/q.php?aid=7#top?x=\xd6\xd0 y")), "page body");

    ASSERT_EQ(server.requests().size(), 1u);
    // Compared byte for byte: the request line is HTTP/1.0 and keeps the query aid=7 while
    // dropping everything from '#', and only Host, User-Agent and Accept follow before the blank
    // line.
    EXPECT_EQ(server.requests()[0],
              "GET /p/q.php?aid=7 HTTP/1.0\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(server.port()) +
                  "\r\n"
                  "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
                  "Accept: */*\r\n"
                  "\r\n");
}

// Bodies come back whatever the status, framing or content: a 404 body is not a failure, chunks 3
// "abc" and 2 "de" join to "abcde", and binary bytes with zeros pass through unchanged.
TEST_F(ReadUrlBytesTest, ReturnsBodiesAsReceived) {
    // The explicit length 9 keeps the leading and trailing zero bytes; construction from a plain C
    // string would stop at the first zero.
    const std::string binary("\x00\xff\xd8 jpeg\x00", 9);
    RawServer server([&](RawConnection& c) {
        if (c.requestLine().starts_with("GET /missing"))
            c.send(httpResponse("404 Not Found", "", "no such page"));
        else if (c.requestLine().starts_with("GET /empty"))
            c.send(httpResponse("200 OK", "", ""));
        else if (c.requestLine().starts_with("GET /chunked"))
            c.send(
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
        else
            c.send(httpResponse("200 OK", "Content-Type: image/jpeg\r\n", binary));
    });
    EXPECT_EQ(ReadUrlBytes(server.url("/missing")), "no such page");
    EXPECT_EQ(ReadUrlBytes(server.url("/empty")), "");
    EXPECT_EQ(ReadUrlBytes(server.url("/chunked")), "abcde");
    EXPECT_EQ(ReadUrlBytes(server.url("/1.jpg")), binary);
}

TEST_F(ReadUrlBytesTest, ReadUrlReportsTheStatusTakesAnAgentAndCanBeGivenUp) {
    RawServer server([](RawConnection& c) {
        c.send(c.requestLine().starts_with("GET /missing")
                   ? httpResponse("404 Not Found", "", "gone")
                   : httpResponse("200 OK", "", "page"));
    });
    std::atomic<bool> cancel = false;
    // The braces give the agent string, then a pointer to the cancel flag; the agent becomes the
    // User-Agent line checked below.
    const UrlRead page = ReadUrl(server.url("/p"), {"Browser/1.0", &cancel});
    EXPECT_EQ(page.body, "page");
    EXPECT_EQ(page.status, 200);
    // No options given; a 404 still yields its body, with the status beside it.
    const UrlRead missing = ReadUrl(server.url("/missing"));
    EXPECT_EQ(missing.body, "gone");
    EXPECT_EQ(missing.status, 404);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_THAT(server.requests()[0], ::testing::HasSubstr("User-Agent: Browser/1.0\r\n"));

    // Given up before it starts: nothing is asked, nothing comes back.
    cancel = true;
    // The flag is already set, so the read ends before any request: the server count below stays
    // at 2.
    const UrlRead given = ReadUrl(server.url("/p"), {"", &cancel});
    EXPECT_EQ(given.body, "");
    EXPECT_EQ(given.status, 0);
    EXPECT_EQ(server.requests().size(), 2u);
}

// Counted rather than timed: every wait of a cancellable read is short, and
// the flag is looked at after each one.
std::atomic<int> g_waits = 0;
// Largest single wait, in milliseconds, that the observer has seen.
std::atomic<std::int64_t> g_longestWait = 0;
// Cancel flag handed to the read; only countWait sets it.
std::atomic<bool> g_giveUp = false;
constexpr int kWaitsBeforeGivingUp = 3;

// Observer for detail::setPollObserver: keeps the longest wait and sets the flag on the third
// call, so a read that checks the flag after each wait stops after exactly three waits.
void countWait(std::chrono::milliseconds wait) {
    g_longestWait = std::max<std::int64_t>(g_longestWait, wait.count());
    if (++g_waits == kWaitsBeforeGivingUp) g_giveUp = true;
}

TEST_F(ReadUrlBytesTest, AGivenUpReadLooksAtItsFlagAfterEveryShortWait) {
    // The server never answers, so only the flag can end this read.
    RawServer server([](RawConnection& c) { c.hold(); });
    // These globals live at namespace scope and keep their values between tests, so they are reset
    // first.
    g_waits = 0;
    g_longestWait = 0;
    g_giveUp = false;
    detail::setPollObserver(countWait);
    const UrlRead given = ReadUrl(server.url("/silent"), {"", &g_giveUp});
    // Cleared right after the read so later reads in the process no longer call countWait.
    detail::setPollObserver(nullptr);
    EXPECT_EQ(given.body, "");
    EXPECT_EQ(given.status, 0);
    // Exactly 3 shows the flag was checked after every wait and no wait came after it was set.
    EXPECT_EQ(g_waits, kWaitsBeforeGivingUp);
    EXPECT_GT(g_longestWait, 0);
    // Each wait lasted between 1 and 50 ms, which keeps the reaction to the flag short.
    EXPECT_LE(g_longestWait, 50);
}

TEST_F(ReadUrlBytesTest, FollowsRedirectsAndIgnoresProxyVariables) {
    // Every proxy variable points at a refused port, so a read that honoured any of them would
    // fail instead of reaching the server.
    const std::string deadProxy = "http://127.0.0.1:" + std::to_string(testing::refusedPort());
    ::setenv("http_proxy", deadProxy.c_str(), 1);
    ::setenv("HTTPS_PROXY", deadProxy.c_str(), 1);
    ::setenv("ALL_PROXY", deadProxy.c_str(), 1);
    RawServer server([](RawConnection& c) {
        if (c.requestLine().starts_with("GET /old"))
            c.send(httpResponse("301 Moved", "Location: /new?x=1\r\n", "moved"));
        else
            c.send(httpResponse("200 OK", "", "new page"));
    });
    // The relative Location "/new?x=1" is resolved against the server's own address; the variables
    // are unset before the ASSERT below so an early return cannot leave them set.
    EXPECT_EQ(ReadUrlBytes(server.url("/old")), "new page");
    ::unsetenv("http_proxy");
    ::unsetenv("HTTPS_PROXY");
    ::unsetenv("ALL_PROXY");
    ASSERT_EQ(server.requests().size(), 2u);
    // The followed request is still HTTP/1.0 and keeps the query.
    EXPECT_THAT(server.requests()[1], ::testing::StartsWith("GET /new?x=1 HTTP/1.0\r\n"));
}

// A cover behind a redirect is judged by the answer that carries it.
TEST_F(ReadUrlBytesTest, ReadUrlReportsTheStatusOfTheLastAnswerOfARedirectChain) {
    RawServer server([](RawConnection& c) {
        const std::string line = c.requestLine();
        if (line.starts_with("GET /first "))
            c.send(httpResponse("301 Moved Permanently", "Location: /second\r\n", "moved"));
        else if (line.starts_with("GET /second "))
            c.send(httpResponse("302 Found", "Location: /cover.jpg\r\n", "found"));
        else if (line.starts_with("GET /cover.jpg "))
            c.send(httpResponse("200 OK", "", "jpeg"));
        else if (line.starts_with("GET /gone "))
            c.send(httpResponse("302 Found", "Location: /missing\r\n", ""));
        else
            c.send(httpResponse("404 Not Found", "", "no such file"));
    });
    const UrlRead cover = ReadUrl(server.url("/first"));
    EXPECT_EQ(cover.status, 200);
    EXPECT_EQ(cover.body, "jpeg");
    const UrlRead missing = ReadUrl(server.url("/gone"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "no such file");
    // Five requests: first, second and cover.jpg for the chain, then gone and missing.
    EXPECT_EQ(server.requests().size(), 5u);
}

TEST_F(ReadUrlBytesTest, EscapesSpacesAndDoubleByteCharacters) {
    RawServer server([](RawConnection& c) { c.send(httpResponse("200 OK", "", "ok")); });
    // The space and each high byte are sent as %XX with uppercase hex, in the path and in the
    // query alike.
    EXPECT_EQ(ReadUrlBytes(server.url("/a b/\xd6\xd0?q=\xce\xc4")), "ok");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_THAT(server.requests()[0],
                ::testing::StartsWith("GET /a%20b/%D6%D0?q=%CE%C4 HTTP/1.0\r\n"));
}

TEST_F(ReadUrlBytesTest, ReadsHttpsWhenTheCertificateIsTrusted) {
    testing::TlsServer tls;
    Limits trusting = limits();
    // Trust comes only from Limits.caFile; the same kind of server without it is a failing case in
    // the test below.
    trusting.caFile = testing::SelfSignedCertificate::get().certificate;
    setLimits(trusting);
    EXPECT_EQ(ReadUrlBytes(tls.url()), "secure body");
}

// Every one of these is a failed read: empty bytes, and soon.
TEST_F(ReadUrlBytesTest, HostileServersAndAddressesGiveEmptyBytes) {
    Limits small = limits();
    // A cap of 1000 body bytes: /big and /unsized exceed it, /fits meets it exactly.
    small.maxBodyBytes = 1000;
    setLimits(small);

    RawServer server([](RawConnection& c) {
        const std::string line = c.requestLine();
        if (line.starts_with("GET /silent")) {
            c.hold();
        } else if (line.starts_with("GET /trickle")) {
            // Announces 100 bytes, sends 2 and stays open, so only a stall limit ends the read.
            c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab");
            c.hold();
        } else if (line.starts_with("GET /reset")) {
            // Sends 100 of 1000 announced bytes, then resets the connection after 50 ms.
            c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'x'));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            c.reset();
        } else if (line.starts_with("GET /short")) {
            c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'x'));
        } else if (line.starts_with("GET /loop")) {
            c.send(httpResponse("302 Found", "Location: /loop\r\n", ""));
        } else if (line.starts_with("GET /passwd")) {
            c.send(httpResponse("302 Found", "Location: file:///etc/passwd\r\n", ""));
        } else if (line.starts_with("GET /ftp")) {
            c.send(httpResponse("302 Found", "Location: ftp://127.0.0.1/x\r\n", ""));
        } else if (line.starts_with("GET /big")) {
            c.send(httpResponse("200 OK", "", std::string(1001, 'b')));
        } else if (line.starts_with("GET /unsized")) {
            // No Content-Length: the 5000 bytes can only be measured against the cap while they
            // arrive.
            c.send("HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'u'));
        } else {
            // Exactly 1000 bytes, used by /fits after the loop.
            c.send(httpResponse("200 OK", "", std::string(1000, 'k')));
        }
    });
    const testing::TlsServer selfSigned;

    const std::string refused = "http://127.0.0.1:" + std::to_string(testing::refusedPort()) + "/";
    // Covers network failures, redirects to itself or to non-http schemes, bodies over the cap, an
    // untrusted certificate, other schemes including an uppercase one, and malformed addresses.
    const std::string cases[] = {
        refused,
        server.url("/silent"),
        server.url("/trickle"),
        server.url("/reset"),
        server.url("/short"),
        server.url("/loop"),
        server.url("/passwd"),
        server.url("/ftp"),
        server.url("/big"),
        server.url("/unsized"),
        selfSigned.url(),
        "file:///etc/passwd",
        "FILE:///etc/passwd",
        "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x",
        "gopher://127.0.0.1:" + std::to_string(server.port()) + "/x",
        "dict://127.0.0.1:" + std::to_string(server.port()) + "/x",
        "",
        "#only-a-fragment",
        "http://",
    };
    for (const std::string& address : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadUrlBytes(address), "") << address;
        // Each failure must also end within 6 seconds, so none of them may wait for a long default
        // timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6)) << address;
    }
    // The cap itself is not a failure.
    EXPECT_EQ(ReadUrlBytes(server.url("/fits")), std::string(1000, 'k'));
}

}  // namespace
}  // namespace tarvelle::http
