// Any bytes as an article page: the body comes out of it without reading
// outside it, and what comes out holds nothing active. Read again as HTML it
// has only the passive elements and attributes, no event handler, no address
// but http:, https:, mailto: or a relative one, no style that runs code; it
// reads back to itself; and its plain text has no blank lines at either end
// and grows by no more than a replacement character per byte.

#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "materials/body.h"

namespace {

using tarvelle::materials::ArticleBody;

// A frame's link names what its tag holds, markup and all, so that the link
// must be escaped to stay text.
std::string videoLink(std::string_view tag) {
    const std::size_t vid = tag.find("vid");
    if (vid == std::string_view::npos) return {};
    return "https://v.example/?" + std::string(tag.substr(vid, 40));
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with ASCII letters in lower case and white space and controls removed.
std::string squeezed(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (static_cast<unsigned char>(c) > 0x20) out += lower(c);
    }
    return out;
}

bool contains(std::string_view s, std::string_view word) {
    return s.find(word) != std::string_view::npos;
}

bool inList(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) {
        if (n == name) return true;
    }
    return false;
}

bool passiveHtmlElement(std::string_view name) {
    return inList(
        name,
        {"p",        "div",    "section",    "span",   "a",       "b",      "strong",  "i",
         "em",       "u",      "s",          "strike", "del",     "ins",    "sub",     "sup",
         "small",    "big",    "mark",       "code",   "pre",     "kbd",    "samp",    "var",
         "tt",       "q",      "cite",       "abbr",   "acronym", "dfn",    "time",    "blockquote",
         "br",       "hr",     "h1",         "h2",     "h3",      "h4",     "h5",      "h6",
         "ul",       "ol",     "li",         "dl",     "dt",      "dd",     "table",   "caption",
         "colgroup", "col",    "thead",      "tbody",  "tfoot",   "tr",     "th",      "td",
         "img",      "figure", "figcaption", "center", "font",    "nobr",   "article", "aside",
         "header",   "footer", "nav",        "main",   "address", "hgroup", "details", "summary",
         "ruby",     "rb",     "rt",         "rtc",    "rp",      "bdi",    "bdo",     "wbr"});
}

bool passiveSvgElement(std::string_view name) {
    return inList(name,
                  {"svg", "g", "path", "rect", "circle", "ellipse", "line", "polyline", "polygon",
                   "text", "tspan", "defs", "lineargradient", "radialgradient", "stop"});
}

// As the URL parser reads an address: controls and spaces trimmed at the
// ends, tabs and line breaks ignored; a scheme is letters, digits, "+", "-"
// and "." from a letter to the first ":".
void checkAddress(std::string_view value, bool mailto) {
    while (!value.empty() && static_cast<unsigned char>(value.front()) <= 0x20) {
        value.remove_prefix(1);
    }
    std::string scheme;
    bool colon = false;
    for (char c : value) {
        if (c == '\t' || c == '\n' || c == '\r') continue;
        colon = c == ':';
        if (colon) break;
        const char l = lower(c);
        const bool schemeChar =
            (l >= 'a' && l <= 'z') ||
            (!scheme.empty() && ((l >= '0' && l <= '9') || l == '+' || l == '-' || l == '.'));
        if (!schemeChar) return;  // no scheme: relative
        scheme += l;
    }
    if (!colon || scheme.empty()) return;
    if (scheme == "http" || scheme == "https" || (mailto && scheme == "mailto")) return;
    std::abort();
}

void checkElement(const GumboElement& e) {
    GumboStringPiece written = e.original_tag;
    gumbo_tag_from_original_text(&written);
    std::string name;
    for (std::size_t i = 0; i < written.length; ++i) name += lower(written.data[i]);
    if (e.tag_namespace == GUMBO_NAMESPACE_HTML) {
        // Elements the parser adds (tbody, a paragraph for a stray </p>) have no tag.
        if (e.original_tag.length == 0) name = gumbo_normalized_tagname(e.tag);
        if (!passiveHtmlElement(name)) std::abort();
    } else if (e.tag_namespace != GUMBO_NAMESPACE_SVG || !passiveSvgElement(name)) {
        std::abort();
    }
    for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
        const std::string attribute = squeezed(a->name);
        if (a->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE) std::abort();
        if (attribute.starts_with("on") || attribute == "srcdoc" || attribute == "action" ||
            attribute == "formaction" || attribute == "xlink:href") {
            std::abort();
        }
        if (attribute == "href") {
            if (name != "a") std::abort();
            checkAddress(a->value, true);
        }
        if (attribute == "src") {
            if (name != "img") std::abort();
            checkAddress(a->value, false);
        }
        if (attribute == "style") {
            const std::string css = squeezed(a->value);
            for (std::string_view word :
                 {"expression(", "javascript:", "vbscript:", "behavior:", "-moz-binding"}) {
                if (contains(css, word)) std::abort();
            }
        }
    }
}

// Reads the body as the editor's page would and looks at every element.
void checkPassive(std::string_view html) {
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_DIV;
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
    std::vector<const GumboNode*> stack{output->root};
    while (!stack.empty()) {
        const GumboNode* n = stack.back();
        stack.pop_back();
        if (n->type == GUMBO_NODE_TEMPLATE || n->type == GUMBO_NODE_COMMENT) std::abort();
        if (n->type != GUMBO_NODE_ELEMENT) continue;
        if (n != output->root) checkElement(n->v.element);
        for (unsigned i = 0; i < n->v.element.children.length; ++i) {
            stack.push_back(static_cast<const GumboNode*>(n->v.element.children.data[i]));
        }
    }
    gumbo_destroy_output(&options, output);
}

void checkPlainText(std::string_view html) {
    const std::string text = tarvelle::materials::BodyPlainText(html);
    if (text.size() > 3 * html.size()) std::abort();
    if (!text.empty() && (text.front() == '\n' || text.back() == '\n')) std::abort();
    if (text.find('\r') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const ArticleBody body = tarvelle::materials::ExtractArticleBody(page, videoLink);
    if (body.givenUp && !body.html.empty()) std::abort();
    const std::string lowered = squeezed(body.html);
    for (std::string_view word : {"<script", "<iframe", "<object", "<embed", "<style", "<form",
                                  "<math", "<template", "<!--"}) {
        if (contains(lowered, word)) std::abort();
    }
    checkPassive(body.html);
    if (!body.html.empty()) {
        const std::string doc = tarvelle::materials::BodyDocument(body.html, page.substr(0, 64));
        if (doc.find(body.html) == std::string::npos) std::abort();
        const ArticleBody again = tarvelle::materials::ExtractArticleBody(doc, videoLink);
        if (!again.givenUp && again.html != body.html) std::abort();
    }
    checkPlainText(body.html);
    checkPlainText(page);
    return 0;
}
