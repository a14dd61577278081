#include "materials/body.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <memory>
#include <tuple>
#include <vector>

namespace tarvelle::materials {
namespace {

constexpr std::string_view kContainerId = "js_content";

bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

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

bool containsNoCase(std::string_view s, std::string_view lowerWord) {
    for (std::size_t i = 0; i + lowerWord.size() <= s.size(); ++i) {
        if (wordAt(s, i, lowerWord)) return true;
    }
    return false;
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

class Parse {
public:
    // A whole document, or with `fragmentContext` the content of such an element.
    explicit Parse(std::string_view html, GumboTag fragmentContext = GUMBO_TAG_LAST) {
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = [](void* arena, std::size_t n) {
            return static_cast<Arena*>(arena)->allocate(n);
        };
        options.deallocator = [](void*, void*) {};
        options.userdata = &m_arena;
        options.max_errors = 0;  // never read; recording them costs time
        options.fragment_context = fragmentContext;
        m_output = gumbo_parse_with_options(&options, html.empty() ? "" : html.data(), html.size());
    }
    Parse(const Parse&) = delete;
    Parse& operator=(const Parse&) = delete;

    const GumboNode* root() const { return m_output->root; }

private:
    Arena m_arena;  // owns everything m_output points to
    GumboOutput* m_output = nullptr;
};

bool isElement(const GumboNode* n) {
    return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

const GumboNode* child(const GumboNode* n, unsigned i) {
    return static_cast<const GumboNode*>(n->v.element.children.data[i]);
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

// Offsets into the page of the parser's pointers into it.
class PageBytes {
public:
    explicit PageBytes(std::string_view page) : m_page(page) {}

    std::string_view page() const { return m_page; }
    std::size_t at(const char* p) const { return static_cast<std::size_t>(p - m_page.data()); }
    std::size_t begin(const GumboStringPiece& s) const { return at(s.data); }
    std::size_t end(const GumboStringPiece& s) const { return at(s.data) + s.length; }

    // Where an element's bytes end: after its end tag, or, when the page never
    // closes it, after its last content. White space is left out: the parser
    // lets it run over the stray end tags (</body></html>) of such a page.
    std::size_t elementEnd(const GumboNode* element) const {
        const GumboElement& e = element->v.element;
        if (e.original_end_tag.length > 0) return end(e.original_end_tag);
        std::size_t last = end(e.original_tag);
        walk(element, [&](const GumboNode* n) {
            if (isElement(n)) {
                const GumboElement& d = n->v.element;
                if (d.original_tag.length > 0) last = std::max(last, end(d.original_tag));
                if (d.original_end_tag.length > 0) last = std::max(last, end(d.original_end_tag));
                return true;
            }
            if (n->type != GUMBO_NODE_WHITESPACE && n->v.text.original_text.length > 0) {
                last = std::max(last, end(n->v.text.original_text));
            }
            return false;
        });
        return last;
    }

private:
    std::string_view m_page;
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

// The element, first in tree order, with the container's id whose start tag
// holds `candidate` or comes after it. Template content is not part of the
// document.
const GumboNode* containerFrom(const Parse& parse, const char* candidate) {
    const GumboNode* found = nullptr;
    walk(parse.root(), [&](const GumboNode* n) {
        if (found != nullptr || n->type != GUMBO_NODE_ELEMENT) return false;
        const GumboElement& e = n->v.element;
        const GumboAttribute* id = gumbo_get_attribute(&e.attributes, "id");
        if (id != nullptr && id->value == kContainerId && e.original_tag.length > 0 &&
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

// ---- making the body ready to paste ----

// Replace [begin, end) of the page with `text` (insert when empty).
struct Edit {
    std::size_t begin;
    std::size_t end;
    std::string text;

    friend bool operator<(const Edit& a, const Edit& b) {
        return std::tie(a.begin, a.end, a.text) < std::tie(b.begin, b.end, b.text);
    }
    friend bool operator==(const Edit&, const Edit&) = default;
};

// An attribute's value as written, quotes included; empty for none. gumbo
// points a valueless attribute's original value at its name.
std::string_view writtenValue(const GumboAttribute& a) {
    if (a.original_value.data == nullptr || a.original_value.length == 0 ||
        a.original_value.data <= a.original_name.data) {
        return {};
    }
    return {a.original_value.data, a.original_value.length};
}

bool isQuoted(std::string_view v) {
    return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

// Declarations of a style attribute's text as written, each [begin, end)
// without its ";". A ";" ends one only outside strings and brackets, and
// not as the end of a character reference (&quot; quotes font names).
std::vector<std::pair<std::size_t, std::size_t>> declarations(std::string_view css) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    std::size_t start = 0;
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < css.size(); ++i) {
        char c = css[i];
        if (c == '&') {
            std::size_t j = i + 1;
            while (j < css.size() &&
                   (std::isalnum(static_cast<unsigned char>(css[j])) || css[j] == '#')) {
                ++j;
            }
            if (j < css.size() && css[j] == ';' && j > i + 1) {
                std::string name(css.substr(i + 1, j - i - 1));
                std::transform(name.begin(), name.end(), name.begin(), asciiLower);
                c = name == "quot" || name == "#34" || name == "#x22"   ? '"'
                    : name == "apos" || name == "#39" || name == "#x27" ? '\''
                                                                        : 0;
                i = j;
                if (c == 0) continue;
            }
        }
        if (c == '\\') {
            ++i;
        } else if (quote != 0) {
            if (c == quote) quote = 0;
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

class BodyEdits {
public:
    explicit BodyEdits(const PageBytes& bytes) : m_bytes(bytes) {}

    void removeScript(const GumboNode* script) {
        const GumboElement& e = script->v.element;
        m_edits.push_back({m_bytes.begin(e.original_tag), m_bytes.elementEnd(script), {}});
    }

    void dropHidingStyle(const GumboElement& e, const GumboAttribute& style) {
        if (!containsNoCase(style.value, "visibility") && !containsNoCase(style.value, "opacity")) {
            return;
        }
        const std::string_view written = writtenValue(style);
        const std::string_view css =
            isQuoted(written) ? written.substr(1, written.size() - 2) : written;
        if (css.empty()) return;
        const auto found = declarations(css);
        // Each declaration from its first character to the next one's.
        std::vector<std::size_t> starts;
        for (const auto& [begin, end] : found) {
            std::size_t s = begin;
            while (s < end && isHtmlSpace(css[s])) ++s;
            starts.push_back(s);
        }
        starts.push_back(css.size());

        const std::size_t base = m_bytes.at(css.data());
        std::vector<Edit> drops;
        bool kept = false;
        for (std::size_t k = 0; k < found.size(); ++k) {
            const std::string_view text =
                css.substr(found[k].first, found[k].second - found[k].first);
            if (trim(text).empty()) continue;
            if (!hides(text)) {
                kept = true;
                continue;
            }
            drops.push_back({base + starts[k], base + starts[k + 1], {}});
        }
        if (drops.empty()) return;
        if (kept) {
            m_edits.insert(m_edits.end(), drops.begin(), drops.end());
            return;
        }
        // Nothing left: the attribute goes, with the white space before it.
        std::size_t from = m_bytes.begin(style.original_name);
        const std::size_t tagStart = m_bytes.begin(e.original_tag);
        while (from > tagStart + 1 && isHtmlSpace(m_bytes.page()[from - 1])) --from;
        m_edits.push_back({from, m_bytes.at(written.data()) + written.size(), {}});
    }

    void showLazyImage(const GumboElement& img) {
        const GumboAttribute* dataSrc = gumbo_get_attribute(&img.attributes, "data-src");
        if (dataSrc == nullptr || *dataSrc->value == '\0') return;
        const std::string_view written = writtenValue(*dataSrc);
        std::string value;
        if (isQuoted(written)) {
            value = written;
        } else {
            value = '"';
            for (char c : written) {
                value += c == '"' ? std::string_view("&quot;") : std::string_view(&c, 1);
            }
            value += '"';
        }
        // The first src is the one that counts; a placeholder's value is replaced.
        if (const GumboAttribute* src = gumbo_get_attribute(&img.attributes, "src")) {
            const std::string_view current = writtenValue(*src);
            if (!current.empty()) {
                const std::size_t at = m_bytes.at(current.data());
                m_edits.push_back({at, at + current.size(), std::move(value)});
                return;
            }
        }
        // Otherwise a src of its own, first after the tag's name.
        const std::string_view tag(img.original_tag.data, img.original_tag.length);
        std::size_t nameEnd = 1;
        while (!endsTagName(tag, nameEnd)) ++nameEnd;
        const std::size_t at = m_bytes.begin(img.original_tag) + nameEnd;
        m_edits.push_back({at, at, " src=" + value});
    }

    // The page's bytes [begin, end) with the edits that fall inside. The
    // parser clones some elements (formatting ones reopened in a new block);
    // a clone's edits repeat its original's and are made once.
    std::string apply(std::size_t begin, std::size_t end) {
        std::sort(m_edits.begin(), m_edits.end());
        std::string out;
        out.reserve(end - begin);
        std::size_t at = begin;
        const Edit* last = nullptr;
        for (const Edit& edit : m_edits) {
            if (edit.begin < at || edit.end > end || (last != nullptr && edit == *last)) continue;
            out.append(m_bytes.page().substr(at, edit.begin - at));
            out += edit.text;
            at = edit.end;
            last = &edit;
        }
        out.append(m_bytes.page().substr(at, end - at));
        return out;
    }

private:
    const PageBytes& m_bytes;
    std::vector<Edit> m_edits;
};

std::string readyToPaste(const PageBytes& bytes, const GumboNode* container) {
    const GumboElement& c = container->v.element;
    const std::size_t begin = bytes.end(c.original_tag);
    const std::size_t end = c.original_end_tag.length > 0 ? bytes.begin(c.original_end_tag)
                                                          : bytes.elementEnd(container);
    if (end <= begin) return {};

    BodyEdits edits(bytes);
    walk(container, [&](const GumboNode* n) {
        if (n == container) return true;
        if (!isElement(n)) return false;
        const GumboElement& e = n->v.element;
        if (e.original_tag.length == 0) return true;  // implied by the parser: no bytes of its own
        if (e.tag == GUMBO_TAG_SCRIPT) {
            edits.removeScript(n);
            return false;
        }
        if (const GumboAttribute* style = gumbo_get_attribute(&e.attributes, "style")) {
            edits.dropHidingStyle(e, *style);
        }
        if (e.tag == GUMBO_TAG_IMG && e.tag_namespace == GUMBO_NAMESPACE_HTML) {
            edits.showLazyImage(e);
        }
        return true;
    });
    return edits.apply(begin, end);
}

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

ArticleBody ExtractArticleBody(std::string_view utf8Page, const VideoLinkOfFrame&) {
    if (utf8Page.size() >= UINT_MAX) return {};  // the parser's offsets are 32-bit
    const PageBytes bytes(utf8Page);
    int parses = 0;
    for (std::size_t candidate = nextCandidate(utf8Page, 0); candidate != std::string_view::npos;) {
        const std::size_t begin = parseStart(utf8Page, candidate);
        std::size_t end = ++parses > kMaxParses
                              ? utf8Page.size()
                              : std::max(guessedEnd(utf8Page, candidate), candidate + 1);
        for (;;) {
            const Parse parse(utf8Page.substr(begin, end - begin));
            const GumboNode* container = containerFrom(parse, utf8Page.data() + candidate);
            if (container == nullptr) break;
            // A container closed inside the slice is what the whole page makes of
            // it: what follows its end tag cannot change it.
            if (container->v.element.original_end_tag.length > 0 || end == utf8Page.size()) {
                return {readyToPaste(bytes, container)};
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
    const Parse parse(bodyHtml, GUMBO_TAG_DIV);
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
