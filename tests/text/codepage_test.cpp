/*
 * Checks the conversions between UTF-8 and code page 936. A table of Utf8ToGbk cases shows
 * unmappable or malformed input turning into '?' marks. The tests also cover the _gbk literal and
 * GbkToUtf8 going back, the sizing and zero ending of the wide-text pair, the agreement of UTF-8 →
 * wide → 936 with the direct conversion, and TextFromReceivedPage re-encoding only valid UTF-8.
 */
#include "text/codepage.h"

#include <gtest/gtest.h>

namespace tarvelle::text {
namespace {

TEST(Utf8ToGbk, Table) {
    struct Case {
        const char* name;
        Text utf8;
        Text gbk;
    };
    // The malformed rows fix how many '?' each bad sequence yields: one for a stray byte, a lone
    // continuation byte or a cut-off sequence; three for an encoded surrogate; two for a character
    // beyond the BMP.
    const Case cases[] = {
        {"Chinese", "素材复制", "\xCB\xD8\xB2\xC4\xB8\xB4\xD6\xC6"},
        {"ASCII unchanged", "<html> a=1&b=\"2\";\r\n", "<html> a=1&b=\"2\";\r\n"},
        {"euro sign is 0x80", "5€", "5\x80"},
        {"full-width forms", "（１）", "\xA3\xA8\xA3\xB1\xA3\xA9"},
        {"empty", "", ""},
        {"unmappable", "a\u0E01b", "a?b"},
        {"beyond the BMP, one ? per UTF-16 unit", "a\U0001F600b", "a??b"},
        {"invalid byte in the middle",
         "素\xFF"
         "材",
         "\xCB\xD8?\xB2\xC4"},
        {"lone continuation byte", "a\x80z", "a?z"},
        {"truncated sequence at the end", "素\xE6\x9D", "\xCB\xD8?"},
        {"encoded surrogate", "a\xED\xA0\x80z", "a???z"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.name;
}

TEST(Utf8ToGbk, LiteralOperatorAndWayBack) {
    EXPECT_EQ("复制失败，请重试"_gbk, Utf8ToGbk("复制失败，请重试"));
    EXPECT_EQ(GbkToUtf8("复制失败，请重试€"_gbk), "复制失败，请重试€");
    EXPECT_EQ(GbkToUtf8(""), "");
}

TEST(WideText, SizedByTheAnsiReading) {
    // "素" is E7 B4 A0 in UTF-8. Read in 936 that is two characters (the
    // last one a lone lead byte), so three units are reserved; read as UTF-8
    // it is one unit: U+7D20.
    const Bytes wide = MultiByteToWideText("素");
    // The reserved units that the conversion does not fill stay zero in the result and are not
    // trimmed.
    EXPECT_EQ(wide, Bytes("\x20\x7D\0\0\0\0", 6));
    EXPECT_EQ(MultiByteToWideText("\xCB\xD8", 936), Bytes("\x20\x7D\0\0", 4));
    // Code page 0 gives here the same units as 936.
    EXPECT_EQ(MultiByteToWideText("\xCB\xD8", 0), Bytes("\x20\x7D\0\0", 4));
    // Each result shown ends in at least one zero unit, even for empty input on the next line.
    EXPECT_EQ(MultiByteToWideText("ab"), Bytes("a\0b\0\0\0", 6));
    EXPECT_EQ(MultiByteToWideText(""), Bytes("\0\0", 2));
    // With 4711 the characters come back as zero units, yet three units are still reserved from
    // the byte count.
    EXPECT_EQ(MultiByteToWideText("ab", 4711), Bytes("\0\0\0\0\0\0", 6));

    // With no code page given, the way back writes 936 bytes and stops at the first zero unit, so
    // the padding is dropped.
    EXPECT_EQ(WideTextToMultiByte(wide), Text("\xCB\xD8"));
    EXPECT_EQ(WideTextToMultiByte(wide, 65001), Text("素"));
    EXPECT_EQ(WideTextToMultiByte(Bytes("a\0\0\0b\0", 6)), Text("a"));  // stops at a zero unit
    EXPECT_EQ(WideTextToMultiByte(Bytes("a\0b", 3)), Text("a"));        // odd byte ignored
    EXPECT_EQ(WideTextToMultiByte(Bytes()), Text());
    EXPECT_EQ(WideTextToMultiByte(Bytes("a\0", 2), 4711), Text());
}

TEST(WideText, TheTwoStepsAgreeWithTheDirectConversion) {
    const Text samples[] = {"素材复制 abc €", "a\U0001F600b\u0E01", "x\xFFy\xE6\x9D"};
    for (const auto& s : samples) {
        // Bad input must give the same '?' marks on both routes, including the UTF-16 pair of the
        // emoji and the cut-off sequence ending the third sample.
        EXPECT_EQ(WideTextToMultiByte(MultiByteToWideText(s), 936), Utf8ToGbk(s)) << s.str();
    }
}

TEST(TextFromReceivedPage, OnlySureUtf8IsConverted) {
    const struct {
        const char* name;
        Bytes page;
        Text expected;
    } cases[] = {
        {"utf-8", "<p>正式版</p>", "<p>\xD5\xFD\xCA\xBD\xB0\xE6</p>"},
        {"ascii", "<title>v1.3</title>", "<title>v1.3</title>"},
        {"936", "<p>\xD5\xFD\xCA\xBD</p>", "<p>\xD5\xFD\xCA\xBD</p>"},
        {"broken utf-8", "\xE6\xAD<p>", "\xE6\xAD<p>"},
        {"overlong", "\xC0\xAF", "\xC0\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
        {"cut at NUL", Bytes("正\0\xFF", 5), "\xD5\xFD"},
    };
    // Overlong forms and encoded surrogates count as invalid, so such pages pass through byte for
    // byte; a NUL ends the page before the stray byte after it.
    for (const auto& c : cases) EXPECT_EQ(TextFromReceivedPage(c.page), c.expected) << c.name;
}

}  // namespace
}  // namespace tarvelle::text
