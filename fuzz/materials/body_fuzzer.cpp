// Any bytes as an article page: the body comes out of it without reading
// outside it, no longer than the page's bytes plus the src attributes given
// to lazy images, and its plain text has no blank lines at either end and
// grows by no more than a replacement character per byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "materials/body.h"

namespace {

// Each lazy image gains at most " src=" and its data-src address, quoted,
// with any '"' in an unquoted address written as "&quot;".
std::size_t srcAllowance(std::string_view page) {
    std::size_t images = 0;
    for (std::size_t i = 0; i + 8 <= page.size(); ++i) {
        std::size_t k = 0;
        while (k < 8 && (page[i + k] | 0x20) == "data-src"[k]) ++k;
        images += k == 8 ? 1 : 0;
    }
    return images * 7 + page.size() * 6;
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
    const std::string body = tarvelle::materials::ExtractArticleBody(page);
    if (body.size() > page.size() + srcAllowance(page)) std::abort();
    checkPlainText(body);
    checkPlainText(page);

    const std::string doc = tarvelle::materials::BodyDocument(body, page.substr(0, 64));
    if (doc.find(body) == std::string::npos) std::abort();
    return 0;
}
