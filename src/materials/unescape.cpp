/*
 * Turns escaped text back into UTF-8: JavaScript string literals, HTML character references, and
 * the literal line-break escapes \n and \x0a. Each public function walks its input once, copying
 * plain bytes and handing decoded code points to appendUtf8, which turns values beyond Unicode and
 * lone surrogates into U+FFFD. readHex and readEntity only look ahead and report what they
 * consumed; the caller moves its own index.
 */
#include "materials/unescape.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

namespace tarvelle::materials {
namespace {

// Encodes one code point in 1 to 4 bytes chosen by its range; for example 0xA9 becomes 0xC2 0xA9
// (0xC0 | 0xA9 >> 6, then 0x80 | 0xA9 & 0x3F).
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// `digits` hexadecimal digits at `at`, or nothing.
bool readHex(std::string_view s, size_t at, size_t digits, std::uint32_t& value) {
    // Too few characters left fails before parsing; from_chars must then consume exactly `digits`
    // characters, so "4G" or a sign fails rather than giving a shorter value.
    if (at + digits > s.size()) return false;
    const char* first = s.data() + at;
    const auto [end, error] = std::from_chars(first, first + digits, value, 16);
    return error == std::errc() && end == first + digits;
}

constexpr std::array<std::pair<std::string_view, std::uint32_t>, 20> kNamedEntities{{
    {"amp", '&'},      {"lt", '<'},       {"gt", '>'},        {"quot", '"'},     {"apos", '\''},
    {"nbsp", 0xA0},    {"middot", 0xB7},  {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013},
    {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C},  {"rdquo", 0x201D}, {"times", 0xD7},
    {"divide", 0xF7},  {"copy", 0xA9},    {"reg", 0xAE},      {"yen", 0xA5},     {"emsp", 0x2003},
}};

// The character a reference at s[at] == '&' stands for, and its length.
bool readEntity(std::string_view s, size_t at, std::uint32_t& c, size_t& length) {
    const size_t semicolon = s.find(';', at);
    // Only a ';' at most 12 characters after the '&' ends a reference, so a stray '&' far from any
    // ';' stays text; the first ';' is taken even past another '&'.
    if (semicolon == std::string_view::npos || semicolon - at > 12) return false;
    const std::string_view name = s.substr(at + 1, semicolon - at - 1);
    length = semicolon - at + 1;
    if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return false;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), c, hex ? 16 : 10);
        // Every character must be a digit of the base; a value too big for 32 bits still consumes
        // them all but reports out of range with c left unchanged, so it is replaced below.
        if (end != digits.data() + digits.size()) return false;
        // As browsers read them: no NUL in a text, nothing beyond Unicode.
        if (error == std::errc::result_out_of_range || c == 0) c = 0xFFFD;
        return true;
    }
    // Names are matched exactly, case included; anything else leaves the reference as written.
    for (const auto& [entity, value] : kNamedEntities) {
        if (entity == name) {
            c = value;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string DecodeScriptString(std::string_view literal) {
    std::string out;
    if (literal.empty()) return out;
    const char quote = literal[0];
    for (size_t i = 1; i < literal.size(); ++i) {
        const char c = literal[i];
        if (c == quote) break;
        // A backslash as the last character has nothing to escape and is kept.
        if (c != '\\' || i + 1 == literal.size()) {
            out += c;
            continue;
        }
        // i now points at the escape letter; each case leaves i on the last character it consumed,
        // and the loop's ++i moves past it.
        const char e = literal[++i];
        std::uint32_t code = 0;
        switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x':
                if (readHex(literal, i + 1, 2, code)) {
                    appendUtf8(out, code);
                    i += 2;
                } else {
                    out += e;
                }
                break;
            case 'u':
                if (readHex(literal, i + 1, 4, code)) {
                    i += 4;
                    std::uint32_t low = 0;
                    if (code >= 0xD800 && code <= 0xDBFF && i + 2 < literal.size() &&
                        literal[i + 1] == '\\' && literal[i + 2] == 'u' &&
                        readHex(literal, i + 3, 4, low) && low >= 0xDC00 && low <= 0xDFFF) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        i += 6;
                    }
                    appendUtf8(out, code);
                } else {
                    out += e;
                }
                break;
            default:
                out += e;  // \' \" \\ and the rest stand for themselves
        }
    }
    return out;
}

std::string DecodeHtmlEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = 0;
        size_t length = 0;
        // length runs from '&' through ';'; adding length - 1 leaves i on the ';', so the loop's
        // ++i resumes after it.
        if (text[i] == '&' && readEntity(text, i, c, length)) {
            appendUtf8(out, c);
            i += length - 1;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string DecodeLiteralLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 2) == "\\n") {
            out += '\n';
            i += 1;
        } else if (text.substr(i, 4) == "\\x0a" || text.substr(i, 4) == "\\x0A") {
            out += '\n';
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace tarvelle::materials
