/*
 * Tests the process-wide cookie store. Cookies are set, replaced, removed and cleared directly and
 * keyed by name, domain and path, some entries are refused or hidden, and requests made with
 * ReadUrlBytes send stored cookies and keep the ones a server sets. A listener given to
 * setListener is told of changes that come from server answers, while changes made through set or
 * remove are not passed to it. Every test reaches the same store through CookieStore::shared().
 */
#include "http/cookie_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

#include "http/read_url.h"
#include "raw_server.h"
#include "test_support.h"

namespace tarvelle::http {
namespace {

using ::testing::HasSubstr;
using testing::httpResponse;
using testing::HttpTest;
using ::testing::Not;
using testing::RawConnection;
using testing::RawServer;
using ::testing::UnorderedElementsAre;

class CookieStoreTest : public HttpTest {
protected:
    // A reference to the one shared store, the same one that ReadUrlBytes requests read and fill.
    CookieStore& store = CookieStore::shared();
};

TEST_F(CookieStoreTest, SetReplaceRemoveAndClear) {
    // An hour ahead, so the full cookie is still live when all() is read.
    const std::int64_t later = std::time(nullptr) + 3600;
    const StoredCookie session{.name = "sid", .value = "abc", .domain = "example.com"};
    const StoredCookie full{.name = "pref",
                            .value = "a=b c",
                            .domain = "example.com",
                            .path = "/app",
                            .hostOnly = false,
                            .secure = true,
                            .httpOnly = true,
                            .expires = later};
    store.set(session);
    store.set(full);
    EXPECT_THAT(store.all(), UnorderedElementsAre(session, full));

    // Same name, domain and path: replaced, also when only the domain matching differs.
    StoredCookie changed = full;
    changed.value = "new";
    changed.hostOnly = true;
    store.set(changed);
    EXPECT_THAT(store.all(), UnorderedElementsAre(session, changed));

    StoredCookie otherPath = session;
    otherPath.path = "/other";
    // A different path makes a separate entry, so the store now holds 3.
    store.set(otherPath);
    EXPECT_EQ(store.all().size(), 3u);

    // Removal matches on name, domain and path and ignores the value. The empty value still
    // removes sid at the default path and leaves the /other copy.
    store.remove(StoredCookie{.name = "sid", .value = "", .domain = "example.com"});
    EXPECT_THAT(store.all(), UnorderedElementsAre(changed, otherPath));

    // The browser's way of writing a domain cookie.
    store.set({.name = "dotted", .value = "d", .domain = ".example.org"});
    // Stored without the leading dot and with hostOnly false.
    StoredCookie dotted{.name = "dotted", .value = "d", .domain = "example.org"};
    dotted.hostOnly = false;
    EXPECT_THAT(store.all(), UnorderedElementsAre(changed, otherPath, dotted));
    // Removal takes the dotted form too.
    store.remove({.name = "dotted", .value = "", .domain = ".example.org"});
    EXPECT_THAT(store.all(), UnorderedElementsAre(changed, otherPath));

    store.clear();
    EXPECT_TRUE(store.all().empty());
}

// None of these shows up in all(): a tab or CR LF in the value, an empty name, an empty domain,
// and an expiry of 1000 seconds after 1970, which is long past.
TEST_F(CookieStoreTest, RefusesWhatItCannotHoldAndHidesExpired) {
    store.set({.name = "tab", .value = "a\tb", .domain = "example.com"});
    store.set({.name = "line", .value = "a\r\nb", .domain = "example.com"});
    store.set({.name = "", .value = "v", .domain = "example.com"});
    store.set({.name = "nodomain", .value = "v", .domain = ""});
    store.set({.name = "old", .value = "v", .domain = "example.com", .expires = 1000});
    EXPECT_TRUE(store.all().empty());
}

TEST_F(CookieStoreTest, ReadsSendAndKeepCookies) {
    RawServer server([](RawConnection& c) {
        if (c.requestLine().starts_with("GET /login"))
            c.send(httpResponse("200 OK", "Set-Cookie: token=t1; Path=/\r\n", "in"));
        else if (c.requestLine().starts_with("GET /renew"))
            c.send(httpResponse("200 OK", "Set-Cookie: token=t2; Path=/\r\n", "renewed"));
        else if (c.requestLine().starts_with("GET /logout"))
            c.send(httpResponse("200 OK", "Set-Cookie: token=; Max-Age=0; Path=/\r\n", "out"));
        else
            c.send(httpResponse("200 OK", "", "page"));
    });
    store.set({.name = "browser", .value = "b1", .domain = "127.0.0.1"});
    store.set({.name = "elsewhere", .value = "e1", .domain = "127.0.0.1", .path = "/private"});

    std::vector<std::pair<StoredCookie, bool>> heard;
    store.setListener([&](const StoredCookie& c, bool removed) { heard.emplace_back(c, removed); });

    ReadUrlBytes(server.url("/login"));
    // The cookies set directly before the request go out with it, and the listener hears only the
    // server's token, as a new cookie (removed false).
    EXPECT_THAT(server.requests().back(), HasSubstr("\r\nCookie: browser=b1\r\n"));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first.name, "token");
    EXPECT_EQ(heard[0].first.value, "t1");
    EXPECT_EQ(heard[0].first.domain, "127.0.0.1");
    EXPECT_FALSE(heard[0].second);

    // Sending the token again with the same value raises no notice, so heard stays at 1.
    ReadUrlBytes(server.url("/page"));
    EXPECT_THAT(server.requests().back(), HasSubstr("token=t1"));
    EXPECT_THAT(server.requests().back(), Not(HasSubstr("elsewhere")));
    EXPECT_EQ(heard.size(), 1u);

    // The same cookie with another value is a change the browser must hear of.
    ReadUrlBytes(server.url("/renew"));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].first.name, "token");
    EXPECT_EQ(heard[1].first.value, "t2");
    EXPECT_EQ(heard[1].first.domain, "127.0.0.1");
    EXPECT_EQ(heard[1].first.path, "/");
    EXPECT_FALSE(heard[1].second);
    ReadUrlBytes(server.url("/page"));
    EXPECT_THAT(server.requests().back(), HasSubstr("token=t2"));
    EXPECT_THAT(server.requests().back(), Not(HasSubstr("token=t1")));

    // Max-Age=0 deletes the cookie, and the listener hears it with removed set to true.
    ReadUrlBytes(server.url("/logout"));
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[2].first.name, "token");
    EXPECT_TRUE(heard[2].second);

    // Changes made through the interface are not echoed back.
    store.set({.name = "quiet", .value = "q", .domain = "127.0.0.1"});
    store.remove({.name = "browser", .value = "", .domain = "127.0.0.1"});
    EXPECT_EQ(heard.size(), 3u);

    // Only quiet remains for this path. browser was removed directly, token was removed at logout,
    // and elsewhere is limited to /private.
    ReadUrlBytes(server.url("/page"));
    EXPECT_THAT(server.requests().back(), HasSubstr("\r\nCookie: quiet=q\r\n"));
}

}  // namespace
}  // namespace tarvelle::http
