#include "http/url.h"

#include <gtest/gtest.h>

namespace tarvelle::http {
namespace {

struct AddressCase {
    const char* url;
    const char* host;
    int port;
    const char* path;
};

TEST(AddressParts, HostPortAndPath) {
    const AddressCase cases[] = {
        {"HTTP://WWW.Example.COM:8080/A/B?X=1", "www.example.com", 8080, "/A/B?X=1"},
        {"HTTPS://WWW.Example.COM/A/B?X=1", "www.example.com", 443, "/A/B?X=1"},
        {"www.example.com/a", "www.example.com", 80, "/a"},
        {"https://example.com", "example.com", 443, "/"},
        {"http://example.com/", "example.com", 80, "/"},
        // A query straight after the host belongs to the host.
        {"http://example.com?x=1", "example.com?x=1", 80, "/"},
        // Without a scheme, a later "http://" decides the host.
        {"example.com/go?to=http://other.org/x", "other.org", 80, "/x"},
        // A one-letter host is found first inside the scheme.
        {"http://p/q", "p", 80, "//p/q"},
        {"", "", 80, "/"},
        {"http://example.com:/a", "example.com", 0, "/a"},
        {"http://example.com:port/a", "example.com", 0, "/a"},
        {"http://example.com:+81/a", "example.com", 81, "/a"},
        // User name and password in front of the host.
        {"http://user:secret@example.com/a", "user", 0, "/a"},
        {"http://user:9secret@example.com/a", "user", 9, "/a"},
        // Another scheme reads as a host with an empty port.
        {"ftp://example.com/a", "ftp", 0, "//example.com/a"},
        // A double-byte character whose second byte reads as "A" is not folded.
        {"http://\x81\x41.cn/\x81\x41", "\x81\x41.cn", 80, "/\x81\x41"},
    };
    for (const AddressCase& c : cases) {
        EXPECT_EQ(UrlHost(c.url).str(), c.host) << c.url;
        EXPECT_EQ(UrlPort(c.url), c.port) << c.url;
        EXPECT_EQ(UrlPath(c.url).str(), c.path) << c.url;
    }
}

TEST(UrlHost, ShorteningModes) {
    struct Case {
        const char* url;
        bool mainDomainOnly;
        bool keepPort;
        std::optional<int> dotLevel;
        const char* host;
    };
    const Case cases[] = {
        {"http://a.b.example.com:81/x", true, false, std::nullopt, "example.com"},
        {"http://a.b.example.com:81/x", true, true, std::nullopt, "example.com:81"},
        {"http://a.b.example.com:81/x", false, true, std::nullopt, "a.b.example.com:81"},
        {"http://localhost/x", true, false, std::nullopt, "localhost"},
        {"https://www.example.com/x", true, false, std::nullopt, "example.com"},
        // Dot counting, on a host of four labels.
        {"http://a.b.c.d/x", true, false, 1, "c.d"},
        {"http://a.b.c.d/x", false, false, 1, "b.c.d"},
        {"http://a.b.c.d/x", true, false, 0, "d"},
        {"http://a.b.c.d/x", false, false, 0, "c.d"},
        {"http://a.b.c.d/x", true, false, 5, "a.b.c.d"},
        {"http://a.b.c.d/x", false, false, 5, "a.b.c.d"},
        {"http://a.b.c.d/x", false, false, -3, "c.d"},
        {"https://A.B.C.D:8080/x", true, true, 1, "c.d:8080"},
        {"https://a.b.c.d:8080/x", true, false, 1, "c.d"},
        // A trailing dot is never counted.
        {"a.b.c.", true, false, 0, "c."},
        {"x.y", false, false, 0, "x.y"},
        {"", true, false, 2, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlHost(c.url, c.mainDomainOnly, c.keepPort, c.dotLevel).str(), c.host)
            << c.url << " main=" << c.mainDomainOnly << " level=" << c.dotLevel.value_or(-99);
    }
}

}  // namespace
}  // namespace tarvelle::http
