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

#include "materials/html_scan.h"
#include "materials/parse_cost.h"

namespace tarvelle::materials {
namespace {

using namespace html;

constexpr std::string_view kContainerId = "js_content";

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
            if (!ParseFits(slice, budget)) return {{}, true};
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
                if (!ParseFits(html, readAgain)) return {{}, true};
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
    if (bodyHtml.size() >= UINT_MAX || !ParseFits(bodyHtml, budget)) return {};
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
