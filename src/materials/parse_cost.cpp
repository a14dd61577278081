#include "materials/parse_cost.h"

#include <gumbo.h>

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "materials/html_scan.h"

namespace tarvelle::materials {
namespace {

using namespace html;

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

std::size_t afterGreaterThan(std::string_view s, std::size_t from) {
    const std::size_t gt = s.find('>', from);
    return gt == std::string_view::npos ? s.size() : gt + 1;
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

}  // namespace

bool ParseFits(std::string_view html, std::uint64_t& budget) {
    return ParseCost::fits(html, budget);
}

}  // namespace tarvelle::materials
