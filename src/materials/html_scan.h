#pragma once

// What the article body's code shares about HTML as a tokenizer reads it:
// ASCII case, white space, tag names, comments and the classes of elements
// the tree builder treats alike.

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace tarvelle::materials::html {

inline bool isHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

inline bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

inline char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `lowerWord` stands at `at` in `s`, ASCII case ignored.
inline bool wordAt(std::string_view s, std::size_t at, std::string_view lowerWord) {
    if (at > s.size() || s.size() - at < lowerWord.size()) return false;
    for (std::size_t i = 0; i < lowerWord.size(); ++i) {
        if (asciiLower(s[at + i]) != lowerWord[i]) return false;
    }
    return true;
}

inline bool equalsNoCase(std::string_view s, std::string_view lowerWord) {
    return s.size() == lowerWord.size() && wordAt(s, 0, lowerWord);
}

inline bool sameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && isHtmlSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isHtmlSpace(s.back())) s.remove_suffix(1);
    return s;
}

// A tag name ends at white space, "/" or ">" (or the end of the text).
inline bool endsTagName(std::string_view s, std::size_t at) {
    return at >= s.size() || isHtmlSpace(s[at]) || s[at] == '/' || s[at] == '>';
}

inline bool isOneOf(GumboTag tag, std::initializer_list<GumboTag> tags) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Where a comment starting at `at` ("<!--") ends, as the tokenizer ends it.
inline std::size_t commentEnd(std::string_view s, std::size_t at) {
    const std::size_t body = at + 4;
    if (body < s.size() && s[body] == '>') return body + 1;  // <!-->
    if (s.substr(body, 2) == "->") return body + 2;          // <!--->
    for (std::size_t dashes = s.find("--", body); dashes != std::string_view::npos;
         dashes = s.find("--", dashes + 1)) {
        if (s.substr(dashes + 2, 1) == ">") return dashes + 3;
        if (s.substr(dashes + 2, 2) == "!>") return dashes + 4;
    }
    return s.size();
}

inline bool isHeading(GumboTag tag) {
    return isOneOf(
        tag, {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6});
}

inline bool isFormatting(GumboTag tag) {
    return isOneOf(tag, {GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM,
                         GUMBO_TAG_FONT, GUMBO_TAG_I, GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL,
                         GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG, GUMBO_TAG_TT, GUMBO_TAG_U});
}

// Start tags that close an open paragraph.
inline bool closesParagraph(GumboTag tag) {
    return isOneOf(
        tag, {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE,  GUMBO_TAG_ASIDE,      GUMBO_TAG_BLOCKQUOTE,
              GUMBO_TAG_CENTER,  GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,        GUMBO_TAG_DIV,
              GUMBO_TAG_DL,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
              GUMBO_TAG_FOOTER,  GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,     GUMBO_TAG_MAIN,
              GUMBO_TAG_MENU,    GUMBO_TAG_NAV,      GUMBO_TAG_OL,         GUMBO_TAG_P,
              GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY,  GUMBO_TAG_UL,         GUMBO_TAG_PRE,
              GUMBO_TAG_LISTING, GUMBO_TAG_FORM,     GUMBO_TAG_TABLE});
}

// End tags of elements closed when in scope, whatever they hold.
inline bool closesInScope(GumboTag tag) {
    return isOneOf(tag,
                   {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,    GUMBO_TAG_BLOCKQUOTE,
                    GUMBO_TAG_BUTTON,  GUMBO_TAG_CENTER,  GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,
                    GUMBO_TAG_DIV,     GUMBO_TAG_DL,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION,
                    GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER,  GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,
                    GUMBO_TAG_LISTING, GUMBO_TAG_MAIN,    GUMBO_TAG_MENU,     GUMBO_TAG_NAV,
                    GUMBO_TAG_OL,      GUMBO_TAG_PRE,     GUMBO_TAG_SECTION,  GUMBO_TAG_SUMMARY,
                    GUMBO_TAG_UL,      GUMBO_TAG_APPLET,  GUMBO_TAG_MARQUEE,  GUMBO_TAG_OBJECT,
                    GUMBO_TAG_DD,      GUMBO_TAG_DT});
}

// Elements gumbo never keeps open.
inline bool isVoid(GumboTag tag) {
    return isOneOf(
        tag,
        {GUMBO_TAG_AREA,   GUMBO_TAG_BR,   GUMBO_TAG_EMBED, GUMBO_TAG_IMG,      GUMBO_TAG_IMAGE,
         GUMBO_TAG_KEYGEN, GUMBO_TAG_WBR,  GUMBO_TAG_INPUT, GUMBO_TAG_PARAM,    GUMBO_TAG_SOURCE,
         GUMBO_TAG_TRACK,  GUMBO_TAG_HR,   GUMBO_TAG_BASE,  GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND,
         GUMBO_TAG_LINK,   GUMBO_TAG_META, GUMBO_TAG_COL,   GUMBO_TAG_FRAME,    GUMBO_TAG_ISINDEX});
}

// Elements whose content the tokenizer reads as text (in HTML content).
inline bool holdsText(GumboTag tag) {
    return isOneOf(
        tag, {GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED,
              GUMBO_TAG_NOFRAMES, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE});
}

// Where searches down the stack of open elements stop.
enum Stops : std::uint8_t {
    kScope = 1,        // "has an element in scope"
    kButtonScope = 2,  // ... in button scope
    kListScope = 4,    // ... in list item scope
    kTableScope = 8,   // ... in table scope
    kSpecial = 16,     // the special elements: an unknown end tag stops there
    kListItem = 32,    // a new list item stops there (special but address, div, p)
};

inline std::uint8_t htmlStopsAt(GumboTag tag) {
    std::uint8_t stops = 0;
    if (isOneOf(tag,
                {GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TD,
                 GUMBO_TAG_TH, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE})) {
        stops |= kScope | kButtonScope | kListScope;
    }
    if (isOneOf(tag, {GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE})) stops |= kTableScope;
    if (tag == GUMBO_TAG_BUTTON) stops |= kButtonScope;
    if (tag == GUMBO_TAG_OL || tag == GUMBO_TAG_UL) stops |= kListScope;
    const bool special =
        closesParagraph(tag) || closesInScope(tag) || isVoid(tag) || holdsText(tag) ||
        isHeading(tag) ||
        isOneOf(tag,
                {GUMBO_TAG_BODY,     GUMBO_TAG_CAPTION,   GUMBO_TAG_COLGROUP, GUMBO_TAG_FRAMESET,
                 GUMBO_TAG_HEAD,     GUMBO_TAG_HTML,      GUMBO_TAG_LI,       GUMBO_TAG_MENUITEM,
                 GUMBO_TAG_NOSCRIPT, GUMBO_TAG_PLAINTEXT, GUMBO_TAG_SELECT,   GUMBO_TAG_TABLE,
                 GUMBO_TAG_TBODY,    GUMBO_TAG_TD,        GUMBO_TAG_TEMPLATE, GUMBO_TAG_TFOOT,
                 GUMBO_TAG_TH,       GUMBO_TAG_THEAD,     GUMBO_TAG_TR,       GUMBO_TAG_BUTTON});
    if (special) stops |= kSpecial;
    if (special && !isOneOf(tag, {GUMBO_TAG_ADDRESS, GUMBO_TAG_DIV, GUMBO_TAG_P})) {
        stops |= kListItem;
    }
    return stops;
}

// Looked up once per tag: every element the scan keeps open is classified.
inline std::uint8_t stopsAt(GumboTag tag, GumboNamespaceEnum ns, bool integration) {
    static const auto table = [] {
        std::array<std::uint8_t, GUMBO_TAG_LAST + 1> stops{};
        for (std::size_t t = 0; t < stops.size(); ++t)
            stops[t] = htmlStopsAt(static_cast<GumboTag>(t));
        return stops;
    }();
    if (ns != GUMBO_NAMESPACE_HTML) {
        return integration ? kScope | kButtonScope | kListScope | kSpecial | kListItem : 0;
    }
    return table[static_cast<std::size_t>(tag)];
}

}  // namespace tarvelle::materials::html
