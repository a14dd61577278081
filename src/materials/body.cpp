#include "materials/body.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tarvelle::materials {
namespace {

constexpr std::string_view kContainerId = "js_content";

bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `lowerWord` stands at `at` in `s`, ASCII case ignored.
bool wordAt(std::string_view s, std::size_t at, std::string_view lowerWord) {
    if (at > s.size() || s.size() - at < lowerWord.size()) return false;
    for (std::size_t i = 0; i < lowerWord.size(); ++i) {
        if (asciiLower(s[at + i]) != lowerWord[i]) return false;
    }
    return true;
}

bool equalsNoCase(std::string_view s, std::string_view lowerWord) {
    return s.size() == lowerWord.size() && wordAt(s, 0, lowerWord);
}

bool sameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isHtmlSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isHtmlSpace(s.back())) s.remove_suffix(1);
    return s;
}

// A tag name ends at white space, "/" or ">" (or the end of the text).
bool endsTagName(std::string_view s, std::size_t at) {
    return at >= s.size() || isHtmlSpace(s[at]) || s[at] == '/' || s[at] == '>';
}

bool isOneOf(GumboTag tag, std::initializer_list<GumboTag> tags) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// ---- the parser ----

// gumbo allocates for every token and frees piece by piece; all of a parse's
// memory goes at once, so bump allocation saves the allocator's bookkeeping
// (a fifth of the parse's time on a typical body, a third on a long one).
class Arena {
public:
    void* allocate(std::size_t n) {
        n = (n + kAlign - 1) & ~(kAlign - 1);
        if (n > kChunk / 4) {
            m_chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(n));
            return m_chunks.back().get();
        }
        if (n > m_left) {
            m_chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(kChunk));
            m_next = m_chunks.back().get();
            m_left = kChunk;
        }
        void* p = m_next;
        m_next += n;
        m_left -= n;
        return p;
    }

private:
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    static constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::vector<std::unique_ptr<std::byte[]>> m_chunks;
    std::byte* m_next = nullptr;
    std::size_t m_left = 0;
};

// WeChat serves its pages as standards-mode documents; a slice of one is
// parsed as such, so that it builds what a browser builds of the page (in
// quirks mode a table would stay inside a paragraph).
constexpr std::string_view kStandardsMode = "<!DOCTYPE html>";

class Parse {
public:
    enum Kind { kPageSlice, kDivContent };

    Parse(std::string_view html, Kind kind) {
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = [](void* arena, std::size_t n) {
            return static_cast<Arena*>(arena)->allocate(n);
        };
        options.deallocator = [](void*, void*) {};
        options.userdata = &m_arena;
        options.max_errors = 0;  // never read; recording them costs time
        if (kind == kPageSlice) {
            m_text.reserve(kStandardsMode.size() + html.size());
            m_text.append(kStandardsMode).append(html);
            m_start = kStandardsMode.size();
        } else {
            options.fragment_context = GUMBO_TAG_DIV;
            m_text.assign(html);
        }
        m_output = gumbo_parse_with_options(&options, m_text.c_str(), m_text.size());
    }
    Parse(const Parse&) = delete;
    Parse& operator=(const Parse&) = delete;

    const GumboNode* root() const { return m_output->root; }
    // The parser's pointer to the byte at `offset` of the html parsed.
    const char* at(std::size_t offset) const { return m_text.data() + m_start + offset; }

private:
    Arena m_arena;  // owns everything m_output points to
    std::string m_text;
    std::size_t m_start = 0;
    GumboOutput* m_output = nullptr;
};

bool isElement(const GumboNode* n) {
    return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

const GumboNode* child(const GumboNode* n, unsigned i) {
    return static_cast<const GumboNode*>(n->v.element.children.data[i]);
}

const GumboAttribute* attribute(const GumboNode* n, unsigned i) {
    return static_cast<const GumboAttribute*>(n->v.element.attributes.data[i]);
}

// Pre-order over `root`'s subtree; `visit` returns whether to go into a node.
// A stack of our own: pages nest deeper than the call stack would allow.
template <class Visit>
void walk(const GumboNode* root, Visit visit) {
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (!visit(node) || !isElement(node)) continue;
        for (unsigned i = node->v.element.children.length; i-- > 0;) {
            stack.push_back(child(node, i));
        }
    }
}

// ---- the parser's work, foreseen ----

// gumbo's time grows with the depth at which tags stand: most tags look down
// the stack of open elements for one that closes or scopes them, text in a
// formatting element or a table looks for it on every character, and a
// hundred thousand unclosed <div>s take half a minute. Before a parse the
// tags are scanned, the elements gumbo will keep open are followed (as
// gumbo closes them: sibling paragraphs, list items and cells, end tags
// within their scope, formatting elements reopened, self-closing tags inside
// SVG) and the work is summed. Where the scan cannot follow gumbo it assumes
// more nesting, never less (select, frameset, MathML and template content:
// every tag nests); fuzz/materials/body_nesting_fuzzer holds it to that.

// Chromium's parser puts elements deeper than 512 levels beside the 512th
// rather than inside it, so no article can count on deeper nesting; real ones
// nest tens of levels, seldom over a couple of hundred. The bound leaves room
// for what the scan overestimates.
constexpr std::size_t kMaxNesting = 1000;

// The work of all parses of one page (or of one body's plain text): each tag
// counts the open elements and formatting elements it may look through, text
// in a formatting element or a table the same per byte. The slowest shapes
// take under 3 ns of gumbo's time a unit here, so a page at the bound is
// parsed in about a quarter of a second; the benchmark's long article (512 KB
// of styled sections) takes under 300 000 units, and 100 000 tags nested 60
// deep some 12 million.
constexpr std::uint64_t kParseWork = 100'000'000;

// A tag as the tokenizer reads it.
struct ScannedTag {
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    std::string_view name;        // as written
    std::string_view attributes;  // as written, to tell formatting elements apart
    std::uint64_t count = 0;      // attributes
    bool selfClosing = false;
    bool fontBreaksOut = false;  // color, face or size: a font tag ends SVG content
};

// Reads the tag whose name starts at `at` through its ">"; the position after
// it, or npos when the text ends first (the tokenizer drops such a tag).
std::size_t scanTag(std::string_view s, std::size_t at, ScannedTag& tag) {
    std::size_t i = at;
    while (!endsTagName(s, i)) ++i;
    tag.name = s.substr(at, i - at);
    tag.tag = gumbo_tagn_enum(tag.name.data(), static_cast<unsigned>(tag.name.size()));
    const std::size_t attributesStart = i;
    enum {
        kBefore,
        kName,
        kAfterName,
        kBeforeValue,
        kDouble,
        kSingle,
        kUnquoted,
        kAfterQuoted,
        kSelfClosing
    } state = kBefore;
    std::size_t nameStart = 0;
    const auto nameEnds = [&](std::size_t end) {
        const std::string_view name = s.substr(nameStart, end - nameStart);
        tag.fontBreaksOut = tag.fontBreaksOut || equalsNoCase(name, "color") ||
                            equalsNoCase(name, "face") || equalsNoCase(name, "size");
    };
    const auto finish = [&](std::size_t end) {
        tag.attributes = s.substr(attributesStart, end - attributesStart);
        return end;
    };
    for (; i < s.size(); ++i) {
        const char c = s[i];
        switch (state) {
            case kBefore:
            case kAfterName:
                if (isHtmlSpace(c)) break;
                if (c == '/') {
                    state = kSelfClosing;
                } else if (c == '>') {
                    return finish(i + 1);
                } else if (c == '=' && state == kAfterName) {
                    state = kBeforeValue;
                } else {
                    state = kName;
                    nameStart = i;
                    ++tag.count;
                }
                break;
            case kName:
                if (isHtmlSpace(c) || c == '/' || c == '=' || c == '>') {
                    nameEnds(i);
                    if (c == '>') return finish(i + 1);
                    state = c == '/' ? kSelfClosing : c == '=' ? kBeforeValue : kAfterName;
                }
                break;
            case kBeforeValue:
                if (isHtmlSpace(c)) break;
                if (c == '>') return finish(i + 1);
                state = c == '"' ? kDouble : c == '\'' ? kSingle : kUnquoted;
                break;
            case kDouble:
            case kSingle:
                if (c == (state == kDouble ? '"' : '\'')) state = kAfterQuoted;
                break;
            case kUnquoted:
                if (isHtmlSpace(c) || c == '>') {
                    if (c == '>') return finish(i + 1);
                    state = kBefore;
                }
                break;
            case kAfterQuoted:
                if (isHtmlSpace(c)) {
                    state = kBefore;
                } else if (c == '/') {
                    state = kSelfClosing;
                } else if (c == '>') {
                    return finish(i + 1);
                } else {
                    state = kBefore;
                    --i;
                }
                break;
            case kSelfClosing:
                if (c == '>') {
                    tag.selfClosing = true;
                    return finish(i + 1);
                }
                state = kBefore;
                --i;
                break;
        }
    }
    return std::string_view::npos;
}

// Where a comment starting at `at` ("<!--") ends, as the tokenizer ends it.
std::size_t commentEnd(std::string_view s, std::size_t at) {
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

std::size_t afterGreaterThan(std::string_view s, std::size_t from) {
    const std::size_t gt = s.find('>', from);
    return gt == std::string_view::npos ? s.size() : gt + 1;
}

bool isHeading(GumboTag tag) {
    return isOneOf(
        tag, {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6});
}

bool isFormatting(GumboTag tag) {
    return isOneOf(tag, {GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM,
                         GUMBO_TAG_FONT, GUMBO_TAG_I, GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL,
                         GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG, GUMBO_TAG_TT, GUMBO_TAG_U});
}

// Start tags that close an open paragraph.
bool closesParagraph(GumboTag tag) {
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
bool closesInScope(GumboTag tag) {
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
bool isVoid(GumboTag tag) {
    return isOneOf(
        tag,
        {GUMBO_TAG_AREA,   GUMBO_TAG_BR,   GUMBO_TAG_EMBED, GUMBO_TAG_IMG,      GUMBO_TAG_IMAGE,
         GUMBO_TAG_KEYGEN, GUMBO_TAG_WBR,  GUMBO_TAG_INPUT, GUMBO_TAG_PARAM,    GUMBO_TAG_SOURCE,
         GUMBO_TAG_TRACK,  GUMBO_TAG_HR,   GUMBO_TAG_BASE,  GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND,
         GUMBO_TAG_LINK,   GUMBO_TAG_META, GUMBO_TAG_COL,   GUMBO_TAG_FRAME,    GUMBO_TAG_ISINDEX});
}

// Elements whose content the tokenizer reads as text (in HTML content).
bool holdsText(GumboTag tag) {
    return isOneOf(
        tag, {GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED,
              GUMBO_TAG_NOFRAMES, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE});
}

// A start tag that ends SVG content (the parser pops the SVG elements).
bool breaksOut(const ScannedTag& t) {
    return isOneOf(t.tag,
                   {GUMBO_TAG_B,       GUMBO_TAG_BIG,    GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,
                    GUMBO_TAG_BR,      GUMBO_TAG_CENTER, GUMBO_TAG_CODE,       GUMBO_TAG_DD,
                    GUMBO_TAG_DIV,     GUMBO_TAG_DL,     GUMBO_TAG_DT,         GUMBO_TAG_EM,
                    GUMBO_TAG_EMBED,   GUMBO_TAG_H1,     GUMBO_TAG_H2,         GUMBO_TAG_H3,
                    GUMBO_TAG_H4,      GUMBO_TAG_H5,     GUMBO_TAG_H6,         GUMBO_TAG_HEAD,
                    GUMBO_TAG_HR,      GUMBO_TAG_I,      GUMBO_TAG_IMG,        GUMBO_TAG_LI,
                    GUMBO_TAG_LISTING, GUMBO_TAG_MENU,   GUMBO_TAG_META,       GUMBO_TAG_NOBR,
                    GUMBO_TAG_OL,      GUMBO_TAG_P,      GUMBO_TAG_PRE,        GUMBO_TAG_RUBY,
                    GUMBO_TAG_S,       GUMBO_TAG_SMALL,  GUMBO_TAG_SPAN,       GUMBO_TAG_STRONG,
                    GUMBO_TAG_STRIKE,  GUMBO_TAG_SUB,    GUMBO_TAG_SUP,        GUMBO_TAG_TABLE,
                    GUMBO_TAG_TT,      GUMBO_TAG_U,      GUMBO_TAG_UL,         GUMBO_TAG_VAR}) ||
           (t.tag == GUMBO_TAG_FONT && t.fontBreaksOut);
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

std::uint8_t htmlStopsAt(GumboTag tag) {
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
std::uint8_t stopsAt(GumboTag tag, GumboNamespaceEnum ns, bool integration) {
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

class ParseCost {
public:
    // Whether parsing `html` (a page slice or a div's content) nests no
    // deeper than kMaxNesting and fits in what `budget` has left; the
    // estimate is taken from the budget.
    static bool fits(std::string_view html, std::uint64_t& budget) {
        ParseCost cost(budget);
        cost.scan(html);
        if (cost.m_over) return false;
        budget -= cost.m_work;
        return true;
    }

private:
    struct Open {
        GumboTag tag;
        std::string_view name;  // as written, for foreign and unknown elements
        GumboNamespaceEnum ns;
        bool integration;  // an SVG element holding HTML (foreignObject, desc, title)
        bool tableText;    // text here goes before a table (foster parenting)
        std::uint8_t stops;
        int formatting;  // its entry in m_formatting, or -1
    };
    struct Formatting {
        GumboTag tag;
        std::string_view attributes;
        int open;  // its element in m_open, or -1 when closed
        bool marker;
    };

    explicit ParseCost(std::uint64_t budget) : m_budget(budget) {}

    void scan(std::string_view s) {
        std::size_t i = 0;
        while (i < s.size() && !m_over) {
            const std::size_t lt = s.find('<', i);
            if (lt != i) text((lt == std::string_view::npos ? s.size() : lt) - i);
            if (lt == std::string_view::npos) break;
            i = lt;
            const char next = lt + 1 < s.size() ? s[lt + 1] : '\0';
            if (isAsciiAlpha(next)) {
                ScannedTag tag;
                i = scanTag(s, lt + 1, tag);
                if (i == std::string_view::npos) break;
                start(tag, s, i);
            } else if (next == '/' && lt + 2 < s.size() && isAsciiAlpha(s[lt + 2])) {
                ScannedTag tag;
                i = scanTag(s, lt + 2, tag);
                if (i == std::string_view::npos) break;
                end(tag);
            } else if (next == '/' && lt + 2 < s.size()) {
                i = s[lt + 2] == '>' ? lt + 3 : afterGreaterThan(s, lt + 2);  // bogus comment
            } else if (next == '!' && s.substr(lt, 4) == "<!--") {
                i = commentEnd(s, lt);
            } else if ((next == '!' || next == '?') && lt + 2 < s.size()) {
                // Doctypes and bogus comments; CDATA too, which inside SVG would
                // run further and hide more tags from the parser.
                i = afterGreaterThan(s, lt + 2);
            } else {
                text(1);
                i = lt + 1;
            }
        }
    }

    void charge(std::uint64_t work) {
        m_work += work;
        if (m_work > m_budget) m_over = true;
    }

    std::uint64_t depth() const { return m_open.size(); }

    Open& top() { return m_open.back(); }

    bool topIs(GumboTag tag) const {
        return !m_open.empty() && m_open.back().ns == GUMBO_NAMESPACE_HTML &&
               m_open.back().tag == tag;
    }

    // The next tag goes to SVG content rather than HTML.
    bool inForeign() const {
        return !m_open.empty() && m_open.back().ns != GUMBO_NAMESPACE_HTML &&
               !m_open.back().integration;
    }

    void push(GumboTag tag, std::string_view name, GumboNamespaceEnum ns = GUMBO_NAMESPACE_HTML,
              bool integration = false) {
        bool tableText = false;
        if (ns == GUMBO_NAMESPACE_HTML) {
            if (isOneOf(tag, {GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT,
                              GUMBO_TAG_TR})) {
                tableText = true;
            } else if (!isOneOf(tag, {GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_CAPTION,
                                      GUMBO_TAG_TEMPLATE}) &&
                       !m_open.empty()) {
                tableText = top().tableText;
            }
        }
        m_open.push_back(
            {tag, name, ns, integration, tableText, stopsAt(tag, ns, integration), -1});
        if (ns != GUMBO_NAMESPACE_HTML) ++m_foreign;
        if (ns == GUMBO_NAMESPACE_HTML &&
            isOneOf(tag, {GUMBO_TAG_APPLET, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TD,
                          GUMBO_TAG_TH, GUMBO_TAG_CAPTION, GUMBO_TAG_TEMPLATE})) {
            m_formatting.push_back({GUMBO_TAG_UNKNOWN, {}, -1, true});
        }
        if (m_open.size() > kMaxNesting) m_over = true;
    }

    void popOne() {
        const Open& e = top();
        if (e.formatting >= 0) m_formatting[static_cast<std::size_t>(e.formatting)].open = -1;
        if (e.ns != GUMBO_NAMESPACE_HTML) --m_foreign;
        const bool marker =
            e.ns == GUMBO_NAMESPACE_HTML &&
            isOneOf(e.tag, {GUMBO_TAG_APPLET, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TD,
                            GUMBO_TAG_TH, GUMBO_TAG_CAPTION, GUMBO_TAG_TEMPLATE});
        m_open.pop_back();
        if (!marker) return;
        while (!m_formatting.empty()) {
            const Formatting f = m_formatting.back();
            m_formatting.pop_back();
            if (f.marker) break;
            if (f.open >= 0) m_open[static_cast<std::size_t>(f.open)].formatting = -1;
        }
    }

    // Pops the element at `k` and everything above it.
    void popTo(int k) {
        while (!m_open.empty() && static_cast<int>(m_open.size()) > k) popOne();
    }

    // The innermost open element for which `match` holds, unless an element
    // in `stops` stands above it; -1 for none.
    template <class Match>
    int reachable(Match match, std::uint8_t stops) const {
        for (std::size_t k = m_open.size(); k-- > 0;) {
            if (match(m_open[k])) return static_cast<int>(k);
            if (m_open[k].stops & stops) return -1;
        }
        return -1;
    }

    static auto html(GumboTag tag) {
        return [tag](const Open& e) { return e.ns == GUMBO_NAMESPACE_HTML && e.tag == tag; };
    }

    // A table's parts are read as such only inside a table; elsewhere the
    // parser ignores their tags.
    bool inTable() const {
        for (std::size_t k = m_open.size(); k-- > 0;) {
            const Open& e = m_open[k];
            if (e.ns != GUMBO_NAMESPACE_HTML) continue;
            if (isOneOf(e.tag, {GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT,
                                GUMBO_TAG_TR, GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_CAPTION,
                                GUMBO_TAG_COLGROUP})) {
                return true;
            }
        }
        return false;
    }

    void closeParagraph() { closeIfReachable(reachable(html(GUMBO_TAG_P), kButtonScope)); }

    void closeIfReachable(int k) {
        if (k >= 0) popTo(k);
    }

    int lastFormatting(GumboTag tag) const {
        for (std::size_t f = m_formatting.size(); f-- > 0;) {
            if (m_formatting[f].marker) return -1;
            if (m_formatting[f].tag == tag) return static_cast<int>(f);
        }
        return -1;
    }

    void removeFormatting(int f) {
        charge(m_formatting.size());
        const auto at = static_cast<std::size_t>(f);
        if (m_formatting[at].open >= 0) {
            m_open[static_cast<std::size_t>(m_formatting[at].open)].formatting = -1;
        }
        m_formatting.erase(m_formatting.begin() + f);
        for (std::size_t j = at; j < m_formatting.size(); ++j) {
            if (m_formatting[j].open >= 0) {
                m_open[static_cast<std::size_t>(m_formatting[j].open)].formatting =
                    static_cast<int>(j);
            }
        }
    }

    void pushFormatting(const ScannedTag& t) {
        push(t.tag, t.name);
        // At most three equal entries after the last marker are kept.
        std::size_t equal = 0;
        std::size_t earliest = 0;
        for (std::size_t f = m_formatting.size(); f-- > 0;) {
            const Formatting& e = m_formatting[f];
            if (e.marker) break;
            if (e.tag == t.tag && e.attributes == t.attributes) {
                ++equal;
                earliest = f;
            }
        }
        charge(m_formatting.size() * (1 + t.count));
        if (equal >= 3) removeFormatting(static_cast<int>(earliest));
        m_formatting.push_back({t.tag, t.attributes, static_cast<int>(m_open.size() - 1), false});
        top().formatting = static_cast<int>(m_formatting.size() - 1);
    }

    // Formatting elements closed by a block's end are opened again in the
    // next text or inline element: one element each.
    void reconstruct() {
        if (m_formatting.empty()) return;
        std::size_t f = m_formatting.size() - 1;
        if (m_formatting[f].marker || m_formatting[f].open >= 0) return;
        while (f > 0 && !m_formatting[f - 1].marker && m_formatting[f - 1].open < 0) --f;
        for (; f < m_formatting.size() && !m_over; ++f) {
            charge(depth());
            push(m_formatting[f].tag, {});
            m_formatting[f].open = static_cast<int>(m_open.size() - 1);
            top().formatting = static_cast<int>(f);
        }
    }

    void text(std::size_t length) {
        if (m_anyNesting) {
            charge(length * (depth() + 1));
            return;
        }
        if (inForeign()) {
            charge(length);
            return;
        }
        reconstruct();
        const bool searches = (!m_formatting.empty() && !m_formatting.back().marker) ||
                              (!m_open.empty() && top().tableText);
        charge(searches ? length * (depth() + 1) : length);
    }

    void start(const ScannedTag& t, std::string_view s, std::size_t& next) {
        charge(depth() + m_formatting.size() + t.count * t.count);
        if (m_anyNesting) {
            push(t.tag, t.name);
            return;
        }
        if (inForeign()) {
            if (!breaksOut(t)) {
                if (!t.selfClosing) {
                    const bool integration = t.tag == GUMBO_TAG_FOREIGNOBJECT ||
                                             t.tag == GUMBO_TAG_DESC || t.tag == GUMBO_TAG_TITLE;
                    push(t.tag, t.name, GUMBO_NAMESPACE_SVG, integration);
                }
                return;
            }
            while (inForeign()) popOne();
        }
        const GumboTag tag = t.tag;
        switch (tag) {
            case GUMBO_TAG_HTML:
            case GUMBO_TAG_BODY: {
                // Their attributes join the element already open, each
                // compared with those it has.
                std::uint64_t& joined = tag == GUMBO_TAG_HTML ? m_htmlAttributes : m_bodyAttributes;
                joined += t.count;
                charge(t.count * joined);
                return;
            }
            case GUMBO_TAG_HEAD:
                return;
            case GUMBO_TAG_SELECT:
            case GUMBO_TAG_FRAMESET:
            case GUMBO_TAG_MATH:
            case GUMBO_TAG_TEMPLATE:
                // Their content follows insertion modes of their own (and
                // MathML its own integration points), which the scan does not
                // follow: from here on every tag counts as nesting.
                m_anyNesting = true;
                push(tag, t.name);
                return;
            case GUMBO_TAG_SVG:
                reconstruct();
                if (!t.selfClosing) push(tag, t.name, GUMBO_NAMESPACE_SVG);
                return;
            case GUMBO_TAG_PLAINTEXT:
                closeParagraph();
                if (m_foreign == 0) {
                    next = s.size();
                } else {
                    push(tag, t.name);
                }
                return;
            case GUMBO_TAG_LI:
                closeIfReachable(reachable(html(GUMBO_TAG_LI), kListItem));
                closeParagraph();
                push(tag, t.name);
                return;
            case GUMBO_TAG_DD:
            case GUMBO_TAG_DT:
                closeIfReachable(reachable(
                    [](const Open& e) {
                        return e.ns == GUMBO_NAMESPACE_HTML &&
                               (e.tag == GUMBO_TAG_DD || e.tag == GUMBO_TAG_DT);
                    },
                    kListItem));
                closeParagraph();
                push(tag, t.name);
                return;
            case GUMBO_TAG_BUTTON:
                closeIfReachable(reachable(html(GUMBO_TAG_BUTTON), kScope));
                reconstruct();
                push(tag, t.name);
                return;
            case GUMBO_TAG_A:
            case GUMBO_TAG_NOBR:
                // A second one first ends the first, as its end tag would.
                reconstruct();
                if (tag == GUMBO_TAG_A || reachable(html(tag), kScope) >= 0) adopt(tag);
                reconstruct();
                pushFormatting(t);
                return;
            case GUMBO_TAG_CAPTION:
            case GUMBO_TAG_COLGROUP:
                if (inTable()) push(tag, t.name);
                return;
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                if (!inTable()) return;
                closeIfReachable(reachable(
                    [](const Open& e) {
                        return e.ns == GUMBO_NAMESPACE_HTML &&
                               (e.tag == GUMBO_TAG_TD || e.tag == GUMBO_TAG_TH);
                    },
                    kTableScope));
                // The parser adds the body and row a cell lacks.
                if (topIs(GUMBO_TAG_TABLE)) push(GUMBO_TAG_TBODY, {});
                if (topIs(GUMBO_TAG_TBODY) || topIs(GUMBO_TAG_THEAD) || topIs(GUMBO_TAG_TFOOT)) {
                    push(GUMBO_TAG_TR, {});
                }
                push(tag, t.name);
                return;
            case GUMBO_TAG_TR:
                if (!inTable()) return;
                closeIfReachable(reachable(html(GUMBO_TAG_TR), kTableScope));
                if (topIs(GUMBO_TAG_TABLE)) push(GUMBO_TAG_TBODY, {});
                push(tag, t.name);
                return;
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TFOOT:
                if (!inTable()) return;
                closeIfReachable(reachable(
                    [](const Open& e) {
                        return e.ns == GUMBO_NAMESPACE_HTML &&
                               (e.tag == GUMBO_TAG_TBODY || e.tag == GUMBO_TAG_THEAD ||
                                e.tag == GUMBO_TAG_TFOOT);
                    },
                    kTableScope));
                push(tag, t.name);
                return;
            case GUMBO_TAG_OPTION:
            case GUMBO_TAG_OPTGROUP:
                if (topIs(GUMBO_TAG_OPTION)) popOne();
                reconstruct();
                push(tag, t.name);
                return;
            case GUMBO_TAG_RB:
            case GUMBO_TAG_RTC:
            case GUMBO_TAG_RP:
            case GUMBO_TAG_RT:
                if (reachable(html(GUMBO_TAG_RUBY), kScope) >= 0) {
                    while (!m_open.empty() && m_open.back().ns == GUMBO_NAMESPACE_HTML &&
                           isOneOf(top().tag, {GUMBO_TAG_RB, GUMBO_TAG_RP, GUMBO_TAG_RT})) {
                        popOne();
                    }
                    if ((tag == GUMBO_TAG_RB || tag == GUMBO_TAG_RTC) && topIs(GUMBO_TAG_RTC)) {
                        popOne();
                    }
                }
                push(tag, t.name);
                return;
            default:
                break;
        }
        if (isHeading(tag)) {
            closeParagraph();
            if (!m_open.empty() && m_open.back().ns == GUMBO_NAMESPACE_HTML &&
                isHeading(top().tag)) {
                popOne();
            }
            push(tag, t.name);
            return;
        }
        if (holdsText(tag)) {
            if (tag == GUMBO_TAG_XMP) closeParagraph();
            reconstruct();
            if (m_foreign == 0) {
                next = rawTextEnd(s, next, t.name);
            } else {
                push(tag, t.name);  // the scan cannot tell text from tags here
            }
            return;
        }
        if (isVoid(tag)) {
            if (tag == GUMBO_TAG_HR) closeParagraph();
            reconstruct();
            return;
        }
        if (closesParagraph(tag)) {
            closeParagraph();
            push(tag, t.name);
            return;
        }
        reconstruct();
        if (isFormatting(tag)) {
            pushFormatting(t);
            return;
        }
        push(tag, t.name);
    }

    // After the end tag of a script, style, textarea... whose start tag ends
    // at `from`: its content is text.
    static std::size_t rawTextEnd(std::string_view s, std::size_t from, std::string_view name) {
        for (std::size_t at = s.find("</", from); at != std::string_view::npos;
             at = s.find("</", at + 2)) {
            const std::size_t after = at + 2 + name.size();
            if (after < s.size() && sameNoCase(s.substr(at + 2, name.size()), name) &&
                endsTagName(s, after)) {
                ScannedTag tag;
                const std::size_t end = scanTag(s, at + 2, tag);
                return end == std::string_view::npos ? s.size() : end;
            }
        }
        return s.size();
    }

    void end(const ScannedTag& t) {
        charge(depth() + m_formatting.size());
        if (m_anyNesting) return;
        if (!m_open.empty() && top().ns != GUMBO_NAMESPACE_HTML) {
            // An end tag in SVG content closes the nearest SVG element of its
            // name; past the SVG elements it is read as HTML.
            for (std::size_t k = m_open.size(); k-- > 0;) {
                if (m_open[k].ns == GUMBO_NAMESPACE_HTML) break;
                if (sameNoCase(m_open[k].name, t.name)) {
                    popTo(static_cast<int>(k));
                    return;
                }
            }
        }
        const GumboTag tag = t.tag;
        switch (tag) {
            case GUMBO_TAG_P:
                closeParagraph();
                return;
            case GUMBO_TAG_LI:
                closeIfReachable(reachable(html(tag), kListScope));
                return;
            case GUMBO_TAG_BODY:
            case GUMBO_TAG_HTML:
            case GUMBO_TAG_HEAD:
            case GUMBO_TAG_FORM:  // removed wherever it stands; the scan keeps it
                return;
            case GUMBO_TAG_TABLE:
            case GUMBO_TAG_CAPTION:
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_TFOOT:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TR:
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                closeIfReachable(reachable(html(tag), kTableScope));
                return;
            case GUMBO_TAG_COLGROUP:
            case GUMBO_TAG_OPTION:
            case GUMBO_TAG_OPTGROUP:
                if (topIs(tag)) popOne();
                return;
            case GUMBO_TAG_BR:
                reconstruct();
                return;
            default:
                break;
        }
        if (isHeading(tag)) {
            closeIfReachable(reachable(
                [](const Open& e) { return e.ns == GUMBO_NAMESPACE_HTML && isHeading(e.tag); },
                kScope));
            return;
        }
        if (closesInScope(tag)) {
            closeIfReachable(reachable(html(tag), kScope));
            return;
        }
        if (isFormatting(tag) && adopt(tag)) return;
        // Any other end tag closes the nearest element of its name unless a
        // special element stands above it.
        closeIfReachable(reachable(
            [&t](const Open& e) {
                return e.ns == GUMBO_NAMESPACE_HTML &&
                       (t.tag != GUMBO_TAG_UNKNOWN
                            ? e.tag == t.tag
                            : e.tag == GUMBO_TAG_UNKNOWN && sameNoCase(e.name, t.name));
            },
            kSpecial));
    }

    // The end tag of a formatting element; false when the element is not
    // among the formatting elements and the tag is read as any other.
    bool adopt(GumboTag tag) {
        const int f = lastFormatting(tag);
        if (f < 0) return false;
        charge(8 * (depth() + m_formatting.size()));
        const int k = m_formatting[static_cast<std::size_t>(f)].open;
        if (k < 0) {
            removeFormatting(f);
            return true;
        }
        for (auto j = static_cast<std::size_t>(k) + 1; j < m_open.size(); ++j) {
            // Out of scope: ignored. A block opened inside it: the parser
            // moves elements around, which leaves no more open than the scan
            // keeps.
            if (m_open[j].stops & (kScope | kSpecial)) return true;
        }
        popTo(k);
        removeFormatting(f);
        return true;
    }

    std::vector<Open> m_open;
    std::vector<Formatting> m_formatting;
    std::uint64_t m_budget;
    std::uint64_t m_work = 0;
    bool m_over = false;
    bool m_anyNesting = false;
    int m_foreign = 0;
    std::uint64_t m_htmlAttributes = 0;
    std::uint64_t m_bodyAttributes = 0;
};

// ---- finding the container ----

// "js_content" at `at` could be the whole value of an id attribute as
// written: id="js_content", id='js_content' or id=js_content. Mentions in
// scripts and style sheets (getElementById("js_content"), #js_content) are
// not worth a parse.
bool couldBeIdValue(std::string_view page, std::size_t at) {
    std::size_t i = at;
    const std::size_t after = at + kContainerId.size();
    char quote = 0;
    if (i > 0 && (page[i - 1] == '"' || page[i - 1] == '\'')) quote = page[--i];
    if (quote != 0) {
        if (after >= page.size() || page[after] != quote) return false;
    } else if (after < page.size() && !isHtmlSpace(page[after]) && page[after] != '>') {
        return false;
    }
    while (i > 0 && isHtmlSpace(page[i - 1])) --i;
    if (i == 0 || page[--i] != '=') return false;
    while (i > 0 && isHtmlSpace(page[i - 1])) --i;
    if (i < 2 || !wordAt(page, i - 2, "id")) return false;
    i -= 2;
    return i > 0 && (isHtmlSpace(page[i - 1]) || page[i - 1] == '/' || page[i - 1] == '"' ||
                     page[i - 1] == '\'');
}

// Elements whose content is text to the parser, not markup (and template,
// whose content is not part of the document).
constexpr std::string_view kTextContentElements[] = {
    "script",  "style",    "textarea", "title",     "xmp",     "iframe",
    "noembed", "noframes", "noscript", "plaintext", "template"};

// How far before a candidate the parse starts at least. The margin lets the
// parser see an attribute value or a tag the candidate stands in.
constexpr std::size_t kLeadIn = 2048;

// Where the parse of the page around a candidate starts. Parsing a 3 MB page
// whole takes a hundred times as long as converting it, so only the body's
// surroundings are parsed; what the parser would have known from before the
// start is whether the candidate stands inside a script, comment or other
// text content. Looking back from the candidate, the nearest end of such
// content (</script>, -->) means it does not, and the parse starts there at
// the earliest; the nearest start of one means it may, and the parse starts
// at that start so that the parser decides.
std::size_t parseStart(std::string_view page, std::size_t candidate) {
    std::size_t start = candidate > kLeadIn ? candidate - kLeadIn : 0;
    for (std::size_t i = candidate; i-- > 0;) {
        if (page[i] == '>') {
            const bool commentEnd = (i >= 2 && page.substr(i - 2, 3) == "-->") ||
                                    (i >= 3 && page.substr(i - 3, 4) == "--!>");
            if (commentEnd) {
                start = std::max(start, i + 1);
                break;
            }
            continue;
        }
        if (page[i] != '<') continue;
        const bool closing = i + 1 < page.size() && page[i + 1] == '/';
        const std::size_t name = i + (closing ? 2 : 1);
        if (!closing && page.substr(i, 4) == "<!--") {
            start = i;
            break;
        }
        const bool textContent =
            std::any_of(std::begin(kTextContentElements), std::end(kTextContentElements),
                        [&](std::string_view tag) {
                            return wordAt(page, name, tag) && endsTagName(page, name + tag.size());
                        });
        if (!textContent) continue;
        start = closing ? std::max(start, i) : i;
        break;
    }
    // The candidate's own tag is parsed whole, and the parse starts at a
    // character, not inside one.
    const std::size_t tag = page.rfind('<', candidate);
    if (tag != std::string_view::npos) start = std::min(start, tag);
    while (start > 0 && (static_cast<unsigned char>(page[start]) & 0xC0) == 0x80) --start;
    return start;
}

// A guess at where the container ends, counting the candidate tag's name
// opening and closing after it; the parse tells whether the guess was long
// enough.
std::size_t guessedEnd(std::string_view page, std::size_t candidate) {
    const std::size_t tag = page.rfind('<', candidate);
    if (tag == std::string_view::npos) return page.size();
    std::size_t nameEnd = tag + 1;
    while (!endsTagName(page, nameEnd)) ++nameEnd;
    std::string name(page.substr(tag + 1, nameEnd - tag - 1));
    if (name.empty()) return page.size();
    std::transform(name.begin(), name.end(), name.begin(), asciiLower);

    int depth = 1;
    for (std::size_t i = page.find('<', candidate); i != std::string_view::npos;
         i = page.find('<', i + 1)) {
        const bool closing = i + 1 < page.size() && page[i + 1] == '/';
        const std::size_t at = i + (closing ? 2 : 1);
        if (!wordAt(page, at, name) || !endsTagName(page, at + name.size())) continue;
        if (!closing) {
            ++depth;
        } else if (--depth == 0) {
            const std::size_t close = page.find('>', at);
            return close == std::string_view::npos ? page.size() : close + 1;
        }
    }
    return page.size();
}

// The HTML element, first in tree order, with the container's id whose start
// tag holds `candidate` or comes after it (an SVG element's content is no
// HTML). Template content is not part of the document.
const GumboNode* containerFrom(const Parse& parse, const char* candidate) {
    const GumboNode* found = nullptr;
    walk(parse.root(), [&](const GumboNode* n) {
        if (found != nullptr || n->type != GUMBO_NODE_ELEMENT) return false;
        const GumboElement& e = n->v.element;
        const GumboAttribute* id = gumbo_get_attribute(&e.attributes, "id");
        if (id != nullptr && id->value == kContainerId && e.original_tag.length > 0 &&
            e.tag_namespace == GUMBO_NAMESPACE_HTML &&
            candidate < e.original_tag.data + e.original_tag.length) {
            found = n;
        }
        return true;
    });
    return found;
}

std::size_t nextCandidate(std::string_view page, std::size_t from) {
    for (std::size_t at = page.find(kContainerId, from); at != std::string_view::npos;
         at = page.find(kContainerId, at + 1)) {
        if (couldBeIdValue(page, at)) return at;
    }
    return std::string_view::npos;
}

// After this many parses that found no container, the rest of the page is
// parsed at once: a page quoting the id over and over costs a bounded number
// of parses.
constexpr int kMaxParses = 8;

// ---- what may be pasted ----

enum class Treatment {
    kKeep,    // written as an element (under `name`)
    kUnwrap,  // its content kept, inside a span (`name`) that parses as it did
    kDrop,    // gone with all it holds
    kFrame,   // a video frame: its link
};

struct Rule {
    Treatment treatment;
    GumboTag tag;  // written as
};

// The parser treats an unknown element as it treats a span, so renaming
// keeps the tree; the elements renamed otherwise parse as their new names do.
Rule htmlRule(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_P:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_SPAN:
        case GUMBO_TAG_A:
        case GUMBO_TAG_B:
        case GUMBO_TAG_STRONG:
        case GUMBO_TAG_I:
        case GUMBO_TAG_EM:
        case GUMBO_TAG_U:
        case GUMBO_TAG_S:
        case GUMBO_TAG_STRIKE:
        case GUMBO_TAG_DEL:
        case GUMBO_TAG_INS:
        case GUMBO_TAG_SUB:
        case GUMBO_TAG_SUP:
        case GUMBO_TAG_SMALL:
        case GUMBO_TAG_BIG:
        case GUMBO_TAG_MARK:
        case GUMBO_TAG_CODE:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_KBD:
        case GUMBO_TAG_SAMP:
        case GUMBO_TAG_VAR:
        case GUMBO_TAG_TT:
        case GUMBO_TAG_Q:
        case GUMBO_TAG_CITE:
        case GUMBO_TAG_ABBR:
        case GUMBO_TAG_ACRONYM:
        case GUMBO_TAG_DFN:
        case GUMBO_TAG_TIME:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_FIGURE:
        case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_FONT:
        case GUMBO_TAG_NOBR:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_NAV:
        case GUMBO_TAG_MAIN:
        case GUMBO_TAG_ADDRESS:
        case GUMBO_TAG_HGROUP:
        case GUMBO_TAG_DETAILS:
        case GUMBO_TAG_SUMMARY:
        case GUMBO_TAG_RUBY:
        case GUMBO_TAG_RB:
        case GUMBO_TAG_RT:
        case GUMBO_TAG_RTC:
        case GUMBO_TAG_RP:
        case GUMBO_TAG_BDI:
        case GUMBO_TAG_BDO:
        case GUMBO_TAG_WBR:
            return {Treatment::kKeep, tag};
        case GUMBO_TAG_XMP:
        case GUMBO_TAG_LISTING:
        case GUMBO_TAG_PLAINTEXT:
            return {Treatment::kKeep, GUMBO_TAG_PRE};
        case GUMBO_TAG_DIR:
        case GUMBO_TAG_MENU:
            return {Treatment::kKeep, GUMBO_TAG_UL};
        case GUMBO_TAG_FIELDSET:
            return {Treatment::kKeep, GUMBO_TAG_SECTION};
        case GUMBO_TAG_IFRAME:
            return {Treatment::kFrame, GUMBO_TAG_IFRAME};
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_META:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_VIDEO:
        case GUMBO_TAG_AUDIO:
        case GUMBO_TAG_SOURCE:
        case GUMBO_TAG_TRACK:
        case GUMBO_TAG_CANVAS:
        case GUMBO_TAG_MAP:
        case GUMBO_TAG_AREA:
        case GUMBO_TAG_MATH:
        case GUMBO_TAG_FORM:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_DATALIST:
        case GUMBO_TAG_OPTGROUP:
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_KEYGEN:
        case GUMBO_TAG_PROGRESS:
        case GUMBO_TAG_METER:
        case GUMBO_TAG_MENUITEM:
        case GUMBO_TAG_BGSOUND:
        case GUMBO_TAG_BASEFONT:
        case GUMBO_TAG_FRAME:
        case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_ISINDEX:
        case GUMBO_TAG_NEXTID:
        case GUMBO_TAG_MARQUEE:  // moves, and holds a scope the parser keeps
            return {Treatment::kDrop, tag};
        default:
            return {Treatment::kUnwrap, GUMBO_TAG_SPAN};
    }
}

// The passive part of SVG that articles decorate with, by the parser's
// lower-case names.
constexpr std::pair<std::string_view, std::string_view> kSvgElements[] = {
    {"svg", "svg"},
    {"g", "g"},
    {"path", "path"},
    {"rect", "rect"},
    {"circle", "circle"},
    {"ellipse", "ellipse"},
    {"line", "line"},
    {"polyline", "polyline"},
    {"polygon", "polygon"},
    {"text", "text"},
    {"tspan", "tspan"},
    {"defs", "defs"},
    {"lineargradient", "linearGradient"},
    {"radialgradient", "radialGradient"},
    {"stop", "stop"}};

std::string_view svgName(const GumboElement& e) {
    GumboStringPiece name = e.original_tag;
    if (e.tag == GUMBO_TAG_SVG) return "svg";
    if (name.length == 0) return {};
    gumbo_tag_from_original_text(&name);
    const std::string_view written(name.data, name.length);
    for (const auto& [lower, canonical] : kSvgElements) {
        if (sameNoCase(written, lower)) return canonical;
    }
    return {};
}

constexpr std::string_view kHtmlAttributes[] = {
    "class",    "id",      "style",    "title",  "lang",        "dir",         "align",
    "valign",   "width",   "height",   "border", "cellpadding", "cellspacing", "colspan",
    "rowspan",  "bgcolor", "color",    "face",   "size",        "alt",         "start",
    "reversed", "span",    "datetime", "open",   "nowrap",      "scope",       "hspace",
    "vspace",   "role",    "summary",  "frame",  "rules"};

constexpr std::string_view kSvgAttributes[] = {"id",
                                               "class",
                                               "style",
                                               "width",
                                               "height",
                                               "viewBox",
                                               "preserveAspectRatio",
                                               "version",
                                               "x",
                                               "y",
                                               "x1",
                                               "y1",
                                               "x2",
                                               "y2",
                                               "cx",
                                               "cy",
                                               "r",
                                               "rx",
                                               "ry",
                                               "fx",
                                               "fy",
                                               "d",
                                               "points",
                                               "transform",
                                               "fill",
                                               "fill-opacity",
                                               "fill-rule",
                                               "stroke",
                                               "stroke-width",
                                               "stroke-opacity",
                                               "stroke-linecap",
                                               "stroke-linejoin",
                                               "stroke-dasharray",
                                               "stroke-dashoffset",
                                               "stroke-miterlimit",
                                               "opacity",
                                               "offset",
                                               "stop-color",
                                               "stop-opacity",
                                               "gradientUnits",
                                               "gradientTransform",
                                               "spreadMethod",
                                               "font-size",
                                               "font-family",
                                               "font-weight",
                                               "font-style",
                                               "text-anchor",
                                               "dominant-baseline",
                                               "dx",
                                               "dy",
                                               "letter-spacing"};

// data-* and aria-* names as plain words (the tokenizer lets quotes and "<"
// into names).
bool isDataName(std::string_view name) {
    if (!name.starts_with("data-") && !name.starts_with("aria-")) return false;
    return name.size() > 5 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || isAsciiDigit(c) || c == '-' || c == '_' || c == '.';
           });
}

// An address a pasted page may hold: http:, https:, mailto: (when allowed)
// or no scheme, read as the URL parser reads it (leading and trailing
// controls and spaces trimmed, tabs and line breaks ignored, case ignored).
// The parser has undone the character references.
bool allowedAddress(std::string_view url, bool mailto) {
    while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
    while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
    std::string scheme;
    for (const char c : url) {
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (c == ':') {
            return scheme.empty() || scheme == "http" || scheme == "https" ||
                   (mailto && scheme == "mailto");
        }
        const bool schemeChar =
            isAsciiAlpha(c) ||
            (!scheme.empty() && (isAsciiDigit(c) || c == '+' || c == '-' || c == '.'));
        if (!schemeChar) return true;  // no scheme: relative
        scheme += asciiLower(c);
    }
    return true;
}

// ---- styles ----

// Declarations of a style's text, each [begin, end) without its ";". A ";"
// ends one only outside strings, brackets and comments.
std::vector<std::pair<std::size_t, std::size_t>> declarations(std::string_view css) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    std::size_t start = 0;
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < css.size(); ++i) {
        const char c = css[i];
        if (c == '\\') {
            ++i;
        } else if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const std::size_t close = css.find("*/", i + 2);
            i = close == std::string_view::npos ? css.size() : close + 1;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            depth = std::max(0, depth - 1);
        } else if (c == ';' && depth == 0) {
            found.emplace_back(start, i);
            start = i + 1;
        }
    }
    found.emplace_back(start, css.size());
    return found;
}

bool isZero(std::string_view number) {
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        number.remove_prefix(1);
    }
    if (!number.empty() && number.back() == '%') number.remove_suffix(1);
    bool digit = false;
    bool point = false;
    for (char c : number) {
        if (c == '0') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

// "visibility: hidden" or "opacity: 0", !important or not.
bool hides(std::string_view declaration) {
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view property = trim(declaration.substr(0, colon));
    std::string_view value = trim(declaration.substr(colon + 1));
    if (const std::size_t bang = value.find('!'); bang != std::string_view::npos) {
        if (!equalsNoCase(trim(value.substr(bang + 1)), "important")) return false;
        value = trim(value.substr(0, bang));
    }
    if (equalsNoCase(property, "visibility")) return equalsNoCase(value, "hidden");
    if (equalsNoCase(property, "opacity")) return isZero(value);
    return false;
}

int hexValue(char c) {
    if (isAsciiDigit(c)) return c - '0';
    const char l = asciiLower(c);
    return l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
}

// A declaration that runs code or loads behaviour in some browser: IE's
// expression() and behavior, Firefox's -moz-binding, script addresses. Read
// as CSS reads it: comments and escapes undone, white space and case ignored.
bool runsCode(std::string_view declaration) {
    thread_local std::string plain;
    plain.clear();
    for (std::size_t i = 0; i < declaration.size(); ++i) {
        const char c = declaration[i];
        if (c == '/' && i + 1 < declaration.size() && declaration[i + 1] == '*') {
            const std::size_t close = declaration.find("*/", i + 2);
            if (close == std::string_view::npos) break;
            i = close + 1;
        } else if (c == '\\' && i + 1 < declaration.size()) {
            std::size_t j = i + 1;
            int code = 0;
            while (j < declaration.size() && j < i + 7 && hexValue(declaration[j]) >= 0) {
                code = code * 16 + hexValue(declaration[j]);
                ++j;
            }
            if (j > i + 1) {
                if (j < declaration.size() && isHtmlSpace(declaration[j])) ++j;
                plain += code < 0x80 ? asciiLower(static_cast<char>(code)) : '?';
                i = j - 1;
            } else if (declaration[j] != '\n') {
                plain += asciiLower(declaration[j]);
                i = j;
            } else {
                i = j;
            }
        } else if (!isHtmlSpace(c)) {
            plain += asciiLower(c);
        }
    }
    static constexpr std::string_view kCodeWords[] = {
        "expression(", "javascript:", "vbscript:", "behavior:", "-moz-binding"};
    for (const std::string_view word : kCodeWords) {
        if (plain.find(word) != std::string::npos) return true;
    }
    return false;
}

// Whether a style may hold a declaration that hides or runs code: most hold
// neither, and are kept as they are without being taken apart.
bool mayHideOrRunCode(std::string_view css) {
    if (css.find('\\') != std::string_view::npos || css.find("/*") != std::string_view::npos) {
        return true;  // escapes and comments: read declaration by declaration
    }
    static constexpr std::string_view kStyleWords[] = {
        "visibility", "opacity", "expression", "javascript", "vbscript", "behavior", "binding"};
    // Without them a word stands in the text as it is, white space aside.
    const auto wordFrom = [&](std::size_t i, std::string_view word) {
        for (const char w : word) {
            while (i < css.size() && isHtmlSpace(css[i])) ++i;
            if (i == css.size() || asciiLower(css[i]) != w) return false;
            ++i;
        }
        return true;
    };
    for (std::size_t i = 0; i < css.size(); ++i) {
        const char c = asciiLower(css[i]);
        if (c != 'v' && c != 'o' && c != 'e' && c != 'j' && c != 'b') continue;
        for (const std::string_view word : kStyleWords) {
            if (c == word[0] && wordFrom(i, word)) return true;
        }
    }
    return false;
}

// The style without the declarations that hide or run code; empty when none is left.
std::string passiveStyle(std::string_view css) {
    if (!mayHideOrRunCode(css)) return std::string(trim(css).empty() ? std::string_view() : css);
    const auto found = declarations(css);
    // Each declaration from its first character to the next one's.
    std::vector<std::size_t> starts;
    for (const auto& [begin, end] : found) {
        std::size_t s = begin;
        while (s < end && isHtmlSpace(css[s])) ++s;
        starts.push_back(s);
    }
    starts.push_back(css.size());
    std::string kept(css.substr(0, starts.front()));
    bool any = false;
    for (std::size_t k = 0; k < found.size(); ++k) {
        const std::string_view text = css.substr(found[k].first, found[k].second - found[k].first);
        if (trim(text).empty() || hides(text) || runsCode(text)) continue;
        kept.append(css.substr(starts[k], starts[k + 1] - starts[k]));
        any = true;
    }
    return any ? kept : std::string();
}

// ---- writing the body ----

// Text as the parser reads it back unchanged: valid UTF-8, LF line ends, no
// NUL, and none of the characters gumbo replaces (controls other than white
// space, noncharacters) — each of those, and each byte that is not UTF-8, a
// replacement character.
std::string asParsedText(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\r') {
            out += '\n';
            i += i + 1 < s.size() && s[i + 1] == '\n' ? std::size_t{2} : std::size_t{1};
            continue;
        }
        if (c == 0) {
            ++i;
            continue;
        }
        std::size_t length = c < 0x80                 ? 1
                             : c >= 0xC2 && c <= 0xDF ? 2
                             : c >= 0xE0 && c <= 0xEF ? 3
                             : c >= 0xF0 && c <= 0xF4 ? 4
                                                      : 0;
        std::uint32_t code = length == 1   ? c
                             : length == 2 ? c & 0x1Fu
                             : length == 3 ? c & 0x0Fu
                                           : c & 0x07u;
        // The second byte's range narrows for overlong forms, surrogates and
        // values past U+10FFFF.
        const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned b = i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) {
                length = 0;
            } else {
                code = (code << 6) | (b & 0x3Fu);
            }
        }
        const bool replaced = (code >= 0x01 && code <= 0x08) || code == 0x0B ||
                              (code >= 0x0E && code <= 0x1F) || (code >= 0x7F && code <= 0x9F) ||
                              (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
        if (length == 0 || replaced) {
            out += "\xEF\xBF\xBD";
            i += std::max<std::size_t>(length, 1);
        } else {
            out.append(s.substr(i, length));
            i += length;
        }
    }
    return out;
}

// Writes text or an attribute value (valid UTF-8) escaped as the HTML
// serialisation does, with the characters a second reading would change
// already changed: the parser keeps a control character or a noncharacter
// written as a reference, but replaces one that stands in the text itself.
void appendEscaped(std::string& out, std::string_view s, bool attributeValue) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    // Bytes that may start something to change; any other is copied.
    static constexpr auto kLooked = [] {
        std::array<bool, 256> looked{};
        for (std::size_t c = 0; c < 0x20; ++c) looked[c] = c != '\t' && c != '\n' && c != '\f';
        for (const int c :
             {0x26, 0x3C, 0x3E, 0x22, 0x7F, 0xC2, 0xEF, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4}) {
            looked[static_cast<std::size_t>(c)] = true;  // & < > " DEL, and the lead bytes checked
        }
        return looked;
    }();
    std::size_t copied = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!kLooked[c]) {
            ++i;
            continue;
        }
        const auto at = [&](std::size_t k) {
            return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
        };
        std::string_view replacement;
        bool replaced = false;
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (c < 0x80) {
            replaced = c == '&' || c == '<' || c == '>' || (c == '"' && attributeValue) ||
                       c == '\r' || c == 0 || c == 0x7F ||
                       (c < 0x20 && c != '\t' && c != '\n' && c != '\f');
            replacement = c == '&'    ? "&amp;"
                          : c == '<'  ? "&lt;"
                          : c == '>'  ? "&gt;"
                          : c == '"'  ? "&quot;"
                          : c == '\r' ? (at(1) == '\n' ? "" : "\n")
                          : c == 0    ? ""
                                      : kReplacement;
        } else if (c == 0xC2 && at(1) <= 0xA0) {
            replaced = true;  // C1 controls, and the no-break space
            replacement = at(1) == 0xA0 ? "&nbsp;" : kReplacement;
        } else if (c == 0xEF) {
            replaced = (at(1) == 0xB7 && at(2) >= 0x90 && at(2) <= 0xAF) ||
                       (at(1) == 0xBF && at(2) >= 0xBE);
            replacement = kReplacement;
        } else if (c >= 0xF0) {
            replaced = (at(1) & 0x0F) == 0x0F && at(2) == 0xBF && at(3) >= 0xBE;
            replacement = kReplacement;
        }
        if (replaced) {
            out.append(s.substr(copied, i - copied));
            out.append(replacement);
            copied = std::min(i + length, s.size());
        }
        i += length;
    }
    if (copied < s.size()) out.append(s.substr(copied));
}

bool hasText(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return !isHtmlSpace(c); });
}

class BodyWriter {
public:
    explicit BodyWriter(const VideoLinkOfFrame& videoLinkOf) : m_videoLinkOf(videoLinkOf) {}

    std::string write(const GumboNode* container) {
        struct Step {
            const GumboNode* node;
            bool leaving;
        };
        std::vector<Step> stack;
        const auto pushChildren = [&](const GumboNode* n) {
            for (unsigned i = n->v.element.children.length; i-- > 0;) {
                stack.push_back({child(n, i), false});
            }
        };
        pushChildren(container);
        while (!stack.empty()) {
            const Step step = stack.back();
            stack.pop_back();
            const GumboNode* n = step.node;
            if (step.leaving) {
                m_out += "</";
                m_out += m_open.back().name;
                m_out += '>';
                m_open.pop_back();
                continue;
            }
            switch (n->type) {
                case GUMBO_NODE_TEXT:
                case GUMBO_NODE_CDATA:
                case GUMBO_NODE_WHITESPACE:
                    text(n->v.text.text);
                    continue;
                case GUMBO_NODE_ELEMENT:
                    break;
                default:  // comments, template content
                    continue;
            }
            if (!element(n)) continue;
            if (isVoid(m_open.back().tag)) {
                m_open.pop_back();
                continue;
            }
            stack.push_back({n, true});
            pushChildren(n);
        }
        return hasText(m_out) ? std::move(m_out) : std::string();
    }

private:
    // Where an element stands among the open ones that the parser looks for
    // when it reads a start tag: -1 for none.
    struct Context {
        int paragraph;   // a p, unless a table or cell stands between
        int listItem;    // an li, unless a special element other than address, div or p does
        int definition;  // a dd or dt, likewise
        int link;        // an a, unless a cell or caption does
        int nobr;        // a nobr, unless a table or cell does
    };

    struct Written {
        std::string_view name;
        GumboTag tag;               // GUMBO_TAG_UNKNOWN for an SVG element
        Context context;            // of what is written inside it
        bool empty;                 // nothing written inside yet
        bool svg;                   // an SVG element
        bool lineOpen = false;      // (a paragraph) its last line holds something
        bool breakPending = false;  // (a paragraph) that is a video link
    };

    int paragraph() const { return context().paragraph; }

    void markWritten() {
        if (!m_open.empty()) m_open.back().empty = false;
    }

    // Something visible is written: a line a video link ended is broken first.
    void visible() {
        if (!m_open.empty() && m_open.back().svg) return;  // the SVG element counted
        if (const int p = paragraph(); p >= 0) {
            Written& w = m_open[static_cast<std::size_t>(p)];
            if (w.breakPending) m_out += "<br>";
            w.breakPending = false;
            w.lineOpen = true;
        }
    }

    void text(std::string_view s) {
        if (s.empty()) return;
        // The parser drops a line break right after <pre>'s start tag.
        if (!m_open.empty() && m_open.back().name == "pre" && m_open.back().empty &&
            s.front() == '\n') {
            m_out += '\n';
        }
        if (hasText(s)) visible();
        markWritten();
        appendEscaped(m_out, s, false);
    }

    void link(std::string_view url) {
        markWritten();
        if (const int p = paragraph(); p >= 0) {
            Written& w = m_open[static_cast<std::size_t>(p)];
            if (w.lineOpen) m_out += "<br>";
            appendEscaped(m_out, url, false);
            w.lineOpen = true;
            w.breakPending = true;
            return;
        }
        m_out += "<p>";
        appendEscaped(m_out, url, false);
        m_out += "</p>";
    }

    // Writes the start tag of what stands for `n`; true when an element was
    // opened (m_open's last).
    bool element(const GumboNode* n) {
        const GumboElement& e = n->v.element;
        if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
            const std::string_view name = svgName(e);
            if (name.empty()) return false;
            visible();
            open(name, GUMBO_TAG_UNKNOWN);
            writeAttributes(n, name, true);
            return true;
        }
        // HTML inside SVG would end the SVG when read again (the parser puts a
        // paragraph there for a stray </p>).
        if (e.tag_namespace != GUMBO_NAMESPACE_HTML || (!m_open.empty() && m_open.back().svg)) {
            return false;
        }
        Rule rule = htmlRule(e.tag);
        if (gumbo_get_attribute(&e.attributes, "data-mpvid") != nullptr) {
            rule.treatment = Treatment::kFrame;
        }
        switch (rule.treatment) {
            case Treatment::kDrop:
                return false;
            case Treatment::kFrame: {
                if (!m_videoLinkOf) return false;
                const std::string url =
                    m_videoLinkOf(std::string_view(e.original_tag.data, e.original_tag.length));
                if (!url.empty()) link(asParsedText(url));
                return false;
            }
            case Treatment::kKeep:
            case Treatment::kUnwrap:
                break;
        }
        const GumboTag tag = asReadAgain(rule.tag);
        if (tag == GUMBO_TAG_UNKNOWN) return false;
        if (tag == GUMBO_TAG_IMG || tag == GUMBO_TAG_HR) visible();
        if (tag == GUMBO_TAG_BR) {
            if (const int p = paragraph(); p >= 0) {
                m_open[static_cast<std::size_t>(p)].breakPending = false;
                m_open[static_cast<std::size_t>(p)].lineOpen = false;
            }
        }
        const std::string_view name = gumbo_normalized_tagname(tag);
        open(name, tag);
        writeAttributes(n, name, false);
        return true;
    }

    Context context() const {
        return m_open.empty() ? Context{-1, -1, -1, -1, -1} : m_open.back().context;
    }

    // The parser builds some nestings only from misnested markup (content
    // moved out of a table, formatting elements reopened): an element that
    // would close an open one when read again is written as a span, which
    // closes nothing; GUMBO_TAG_UNKNOWN to leave it out (a rule).
    GumboTag asReadAgain(GumboTag tag) const {
        const Context c = context();
        const bool closesParagraph =
            (isHeading(tag) || ::tarvelle::materials::closesParagraph(tag) ||
             isOneOf(tag, {GUMBO_TAG_LI, GUMBO_TAG_DD, GUMBO_TAG_DT, GUMBO_TAG_HR})) &&
            tag != GUMBO_TAG_TABLE;  // a table inside a paragraph: none is built that way
        const bool closes =
            (closesParagraph && c.paragraph >= 0) || (tag == GUMBO_TAG_LI && c.listItem >= 0) ||
            ((tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT) && c.definition >= 0) ||
            (isHeading(tag) && !m_open.empty() && isHeading(m_open.back().tag)) ||
            (tag == GUMBO_TAG_A && c.link >= 0) || (tag == GUMBO_TAG_NOBR && c.nobr >= 0);
        if (!closes) return tag;
        return tag == GUMBO_TAG_HR ? GUMBO_TAG_UNKNOWN : GUMBO_TAG_SPAN;
    }

    // `tag` is GUMBO_TAG_UNKNOWN for an SVG element.
    void open(std::string_view name, GumboTag tag) {
        markWritten();
        Context c = context();
        const int self = static_cast<int>(m_open.size());
        const bool cell = tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH || tag == GUMBO_TAG_CAPTION;
        if (tag == GUMBO_TAG_P) c.paragraph = self;
        if (tag == GUMBO_TAG_TABLE || cell) c.paragraph = c.nobr = -1;
        if (cell) c.link = -1;
        if (tag == GUMBO_TAG_A) c.link = self;
        if (tag == GUMBO_TAG_NOBR) c.nobr = self;
        if (tag == GUMBO_TAG_LI) {
            c.listItem = self;
        } else if (tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT) {
            c.definition = self;
        } else if (stopsAt(tag, GUMBO_NAMESPACE_HTML, false) & kListItem) {
            c.listItem = c.definition = -1;
        }
        m_open.push_back({name, tag, c, true, tag == GUMBO_TAG_UNKNOWN});
        m_out += '<';
        m_out += name;
    }

    void writeAttribute(std::string_view name, std::string_view value) {
        m_out += ' ';
        m_out += name;
        m_out += "=\"";
        appendEscaped(m_out, value, true);
        m_out += '"';
    }

    void writeAttributes(const GumboNode* n, std::string_view element, bool svg) {
        const GumboElement& e = n->v.element;
        std::string_view lazySrc;
        if (element == "img") {
            const GumboAttribute* dataSrc = gumbo_get_attribute(&e.attributes, "data-src");
            if (dataSrc != nullptr && *dataSrc->value != '\0') lazySrc = dataSrc->value;
            // A src of its own, first, when the image has none.
            if (!lazySrc.empty() && gumbo_get_attribute(&e.attributes, "src") == nullptr &&
                allowedAddress(lazySrc, false)) {
                writeAttribute("src", lazySrc);
            }
        }
        for (unsigned i = 0; i < e.attributes.length; ++i) {
            const GumboAttribute* a = attribute(n, i);
            if (a->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE) continue;
            const std::string_view name = a->name;
            std::string_view value = a->value;
            std::string_view written;
            if (svg) {
                for (const std::string_view known : kSvgAttributes) {
                    if (sameNoCase(known, name)) written = known;
                }
                if (written.empty() && isDataName(name)) written = name;
            } else if (isDataName(name) ||
                       std::find(std::begin(kHtmlAttributes), std::end(kHtmlAttributes), name) !=
                           std::end(kHtmlAttributes)) {
                written = name;
            } else if (name == "type" && (element == "ol" || element == "ul" || element == "li")) {
                written = name;
            } else if (name == "href" && element == "a") {
                if (allowedAddress(value, true)) written = name;
            } else if (name == "src" && element == "img") {
                if (!lazySrc.empty()) value = lazySrc;
                if (allowedAddress(value, false)) written = name;
            }
            if (written.empty()) continue;
            if (name == "style") {
                const std::string style = passiveStyle(value);
                if (!style.empty()) writeAttribute(written, style);
                continue;
            }
            writeAttribute(written, value);
        }
        m_out += '>';
    }

    const VideoLinkOfFrame& m_videoLinkOf;
    std::string m_out;
    std::vector<Written> m_open;
};

// ---- plain text ----

class PlainTextWriter {
public:
    void text(std::string_view s, bool preformatted) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            if (preformatted) {
                if (c == '\n') {
                    endLine();
                } else if (c != '\r') {
                    m_line += c;
                }
                continue;
            }
            if (isHtmlSpace(c)) {
                m_space = true;
                continue;
            }
            if (m_space && !m_line.empty()) m_line += ' ';
            m_space = false;
            // A no-break space is a space that does not collapse.
            if (c == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA0') {
                m_line += ' ';
                ++i;
            } else {
                m_line += c;
            }
        }
    }

    // A block starts or ends: a line with text in it ends.
    void blockEdge() {
        if (!m_line.empty()) {
            endLine();
        } else {
            m_space = false;
        }
    }

    void endLine() {
        while (!m_line.empty() && (m_line.back() == ' ' || m_line.back() == '\t')) {
            m_line.pop_back();
        }
        m_lines.push_back(std::move(m_line));
        m_line.clear();
        m_space = false;
    }

    void cell() {
        if (!m_line.empty()) m_line += '\t';
        m_space = false;
    }

    std::string finish() {
        blockEdge();
        std::size_t first = 0;
        std::size_t last = m_lines.size();
        while (first < last && m_lines[first].empty()) ++first;
        while (last > first && m_lines[last - 1].empty()) --last;
        std::string out;
        for (std::size_t i = first; i < last; ++i) {
            if (i > first) out += '\n';
            out += m_lines[i];
        }
        return out;
    }

private:
    std::vector<std::string> m_lines;
    std::string m_line;
    bool m_space = false;
};

bool isBlock(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_P:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_NAV:
        case GUMBO_TAG_MAIN:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_HGROUP:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_LISTING:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_FIGURE:
        case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_ADDRESS:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_DETAILS:
        case GUMBO_TAG_SUMMARY:
        case GUMBO_TAG_FIELDSET:
        case GUMBO_TAG_LEGEND:
        case GUMBO_TAG_FORM:
            return true;
        default:
            return false;
    }
}

bool isUnread(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_HEAD:
            return true;
        default:
            return false;
    }
}

bool keepsWhiteSpace(GumboTag tag) {
    return tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_LISTING || tag == GUMBO_TAG_TEXTAREA ||
           tag == GUMBO_TAG_PLAINTEXT;
}

std::string escapeHtml(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

ArticleBody ExtractArticleBody(std::string_view utf8Page, const VideoLinkOfFrame& videoLinkOf) {
    // The parser's offsets are 32-bit.
    if (utf8Page.size() >= UINT_MAX - kStandardsMode.size()) return {};
    std::uint64_t budget = kParseWork;
    int parses = 0;
    for (std::size_t candidate = nextCandidate(utf8Page, 0); candidate != std::string_view::npos;) {
        const std::size_t begin = parseStart(utf8Page, candidate);
        std::size_t end = ++parses > kMaxParses
                              ? utf8Page.size()
                              : std::max(guessedEnd(utf8Page, candidate), candidate + 1);
        for (;;) {
            const std::string_view slice = utf8Page.substr(begin, end - begin);
            if (!ParseCost::fits(slice, budget)) return {{}, true};
            const Parse parse(slice, Parse::kPageSlice);
            const GumboNode* container = containerFrom(parse, parse.at(candidate - begin));
            if (container == nullptr) break;
            // A container closed inside the slice is what the whole page makes of
            // it: what follows its end tag cannot change it.
            if (container->v.element.original_end_tag.length > 0 || end == utf8Page.size()) {
                std::string html = BodyWriter(videoLinkOf).write(container);
                // The body is read again (its plain text, the editor it is
                // pasted into): it must be within the bound itself. Reopened
                // formatting elements can make it longer than the page.
                std::uint64_t readAgain = kParseWork;
                if (!ParseCost::fits(html, readAgain)) return {{}, true};
                return {std::move(html), false};
            }
            end = std::min(utf8Page.size(), end + (end - begin));
        }
        if (end == utf8Page.size()) break;
        // Every mention the parse saw is quoted, not an element; one in a tag
        // the slice cut short is looked at again.
        std::size_t seen = end;
        while (seen > candidate + 1 && utf8Page[seen - 1] != '<') --seen;
        candidate = nextCandidate(utf8Page, seen > candidate + 1 ? seen - 1 : candidate + 1);
    }
    return {};
}

std::string BodyPlainText(std::string_view bodyHtml) {
    std::uint64_t budget = kParseWork;
    if (bodyHtml.size() >= UINT_MAX || !ParseCost::fits(bodyHtml, budget)) return {};
    const Parse parse(bodyHtml, Parse::kDivContent);
    PlainTextWriter writer;
    struct Step {
        const GumboNode* node;
        bool leaving;
    };
    std::vector<Step> stack{{parse.root(), false}};
    int preformatted = 0;
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const GumboNode* n = step.node;
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE ||
            n->type == GUMBO_NODE_CDATA) {
            writer.text(n->v.text.text, preformatted > 0);
            continue;
        }
        if (n->type != GUMBO_NODE_ELEMENT) continue;  // comments, template content
        const GumboTag tag = n->v.element.tag;
        if (step.leaving) {
            if (isBlock(tag)) writer.blockEdge();
            if (keepsWhiteSpace(tag)) --preformatted;
            continue;
        }
        if (isUnread(tag)) continue;
        if (tag == GUMBO_TAG_BR) writer.endLine();
        if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) writer.cell();
        if (isBlock(tag)) writer.blockEdge();
        if (keepsWhiteSpace(tag)) ++preformatted;
        stack.push_back({n, true});
        for (unsigned i = n->v.element.children.length; i-- > 0;)
            stack.push_back({child(n, i), false});
    }
    return writer.finish();
}

std::string BodyDocument(std::string_view bodyHtml, std::string_view titleUtf8) {
    std::string doc = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                      escapeHtml(titleUtf8) + "</title>\n</head>\n<body>\n<div id=\"js_content\">";
    doc += bodyHtml;
    doc += "</div>\n</body>\n</html>\n";
    return doc;
}

}  // namespace tarvelle::materials
