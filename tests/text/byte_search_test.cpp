#include "text/byte_search.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvelle::text {
namespace {

constexpr size_t npos = std::string_view::npos;

// The C library's search and the standard one answer alike, so that the
// platforms without memmem search as this one does.
TEST(FindBytes, BothSearchesGiveTheSameAnswers) {
    using namespace std::string_literals;
    struct Case {
        std::string haystack;
        size_t from;
        std::string needle;
        size_t expected;
    };
    const Case cases[] = {
        {"abcabc", 0, "bc", 1},
        {"abcabc", 1, "bc", 1},
        {"abcabc", 2, "bc", 4},
        {"abcabc", 5, "bc", npos},
        {"abcabc", 4, "bc", 4},          // a match that ends the haystack
        {"abcabc", 0, "abcabcd", npos},  // longer than the haystack
        {"abcabc", 6, "", npos},         // at the end, even for an empty needle
        {"abcabc", 9, "a", npos},
        {"abcabc", 3, "", 3},
        {"", 0, "", npos},
        {"a\0b\0c"s, 0, "\0c"s, 3},  // NULs are bytes like any other
        {"a\0b\0c"s, 2, "\0"s, 3},
        {"\xd6\xd0\xce\xc4", 1, "\xd0\xce", 1},  // no notion of characters here
        {std::string(70000, 'x') + "needle", 100, "needle", 70000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findBytes(c.haystack, c.from, c.needle), c.expected)
            << c.haystack.size() << " bytes from " << c.from;
        EXPECT_EQ(findBytesPortable(c.haystack, c.from, c.needle), c.expected)
            << c.haystack.size() << " bytes from " << c.from;
    }
}

}  // namespace
}  // namespace tarvelle::text
