#include "text/byte_search.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "text/search.h"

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

// The first match at or after `from`, ASCII case folded, the slow way.
size_t naiveFolding(std::string_view haystack, std::string_view needle, size_t from) {
    for (size_t at = from; at + needle.size() <= haystack.size(); ++at) {
        bool same = true;
        for (size_t i = 0; i < needle.size() && same; ++i) {
            same = foldAsciiByte(haystack[at + i]) == foldAsciiByte(needle[i]);
        }
        if (same) return at;
    }
    return std::string_view::npos;
}

TEST(FindFoldingCase, AgreesWithASlowSearchWhereverTheNeedleStands) {
    // Needles short (found by their two ends, sixteen places at a time) and
    // long (through folded windows), with letters, other bytes and bytes of
    // UTF-8 at their ends, placed across every offset of a 16-byte block and
    // at the very end of the haystack.
    const std::string longNeedle = "Var Msg_Title = '" + std::string(60, 'x') + "'";
    const std::string_view needles[] = {"var msg_title = '", "A", "zZ", "=\"", "'x", "é", "Qé", "_",
                                        longNeedle};
    for (std::string_view needle : needles) {
        for (size_t offset = 0; offset < 40; ++offset) {
            std::string haystack(offset, '.');
            haystack += "\xC3\x81";  // 0xC1 | 0x20 is no letter
            std::string upper(needle);
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            haystack += upper;
            haystack += std::string(offset % 7, 'v');
            haystack += needle;  // at the very end
            for (size_t from : {size_t{0}, offset, offset + 3, haystack.size()}) {
                EXPECT_EQ(FindFoldingCase(haystack, needle, from),
                          naiveFolding(haystack, needle, from))
                    << needle << " offset " << offset << " from " << from;
            }
        }
    }
    EXPECT_EQ(FindFoldingCase("abc", ""), std::string_view::npos);
    EXPECT_EQ(FindFoldingCase("ab", "abc"), std::string_view::npos);
}

}  // namespace
}  // namespace tarvelle::text
