// Any bytes, repeated into an article body of a hundred kilobytes (the
// page's body element is the container, which nothing closes): the
// shapes whose parse grows with nesting (formatting elements reopened,
// misnested lists and tables, SVG breaking out) show up within a unit of a
// few bytes. When the body is not given up, the parser's tree inside the
// container nests no deeper than twice the bound the scan applies (the scan
// may misjudge the parser a little, never by much), and run with -timeout=1
// the fuzzer finds any body that takes too long either way.

#include <gumbo.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "materials/body.h"

namespace {

constexpr std::size_t kNestingBound = 1000;  // as the body's scan bounds it
constexpr std::size_t kPage = 100000;

// The deepest element inside the first element with the container's id.
std::size_t containerDepth(const std::string& page) {
    const std::string document = "<!DOCTYPE html>" + page;
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, document.data(), document.size());
    const auto children = [](const GumboNode* n) { return &n->v.element.children; };
    const GumboNode* container = nullptr;
    std::vector<const GumboNode*> stack{output->root};
    while (!stack.empty() && container == nullptr) {
        const GumboNode* n = stack.back();
        stack.pop_back();
        if (n->type != GUMBO_NODE_ELEMENT) continue;
        const GumboAttribute* id = gumbo_get_attribute(&n->v.element.attributes, "id");
        if (id != nullptr && std::string_view(id->value) == "js_content") container = n;
        for (unsigned i = children(n)->length; i-- > 0;) {
            stack.push_back(static_cast<const GumboNode*>(children(n)->data[i]));
        }
    }
    std::size_t deepest = 0;
    std::vector<std::pair<const GumboNode*, std::size_t>> inside;
    if (container != nullptr) inside.emplace_back(container, 0);
    while (!inside.empty()) {
        const auto [n, depth] = inside.back();
        inside.pop_back();
        deepest = std::max(deepest, depth);
        if (n->type != GUMBO_NODE_ELEMENT) continue;
        for (unsigned i = 0; i < children(n)->length; ++i) {
            inside.emplace_back(static_cast<const GumboNode*>(children(n)->data[i]), depth + 1);
        }
    }
    gumbo_destroy_output(&options, output);
    return deepest;
}

bool mentions(std::string_view unit, std::string_view lowerWord) {
    for (std::size_t i = 0; i + lowerWord.size() <= unit.size(); ++i) {
        std::size_t k = 0;
        while (k < lowerWord.size() && (unit[i + k] | 0x20) == lowerWord[k]) ++k;
        if (k == lowerWord.size()) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view unit(reinterpret_cast<const char*>(data), size);
    // The body element is the container: nothing closes it, so the body is
    // the whole page, parsed as the fuzzer parses it. A unit naming the body
    // or the container would change what is parsed.
    if (size == 0 || mentions(unit, "body") || mentions(unit, "js_content")) return 0;
    std::string page = "<body id=\"js_content\">";
    while (page.size() + unit.size() <= kPage) page += unit;
    const auto body = tarvelle::materials::ExtractArticleBody(page, nullptr);
    if (body.givenUp) return 0;
    if (containerDepth(page) > 2 * kNestingBound) std::abort();
    tarvelle::materials::BodyPlainText(body.html);
    return 0;
}
