#pragma once

// The article body for "复制正文": the body's HTML as the official-account
// editor takes it when pasted, its plain-text form and a document around it.
// Everything here is UTF-8, the page as it was received, so nothing that code
// page 936 cannot hold (emoji, rare characters) is lost.

#include <functional>
#include <string>
#include <string_view>

namespace tarvelle::materials {

// The inner HTML of the article's body container, the first element whose id
// is "js_content", cut out of the page's own bytes (line ends and entities as
// the page has them) and made ready to paste:
//   - a lazy image's data-src address becomes its src (an existing src, a
//     placeholder, is replaced);
//   - "visibility: hidden" and "opacity: 0" declarations are dropped from
//     style attributes (the page's scripts would have lifted them); a style
//     left empty goes with them;
//   - script elements are removed.
// Only a real element counts, as an HTML5 parser sees the page: the id quoted
// in text, in a script, in a comment or in an attribute value does not.
// The container's id must be spelled plainly in the page (no character
// references). A container the page never closes runs to the end of its last
// content. Empty when the page has no container or the container is empty.
using VideoLinkOfFrame = std::function<std::string(std::string_view frameStartTag)>;

struct ArticleBody {
    std::string html;      // ready to paste; empty when there is none
    bool givenUp = false;  // the page nests too deep for its body to be taken in time
};

ArticleBody ExtractArticleBody(std::string_view utf8Page, const VideoLinkOfFrame& videoLinkOf);

// The body's text for the clipboard's plain-text form: text as it reads, one
// line per paragraph. Block elements (p, div, section, h1-h6, li, blockquote,
// tr, ...) start and end lines, <br> ends one (so "<p><br></p>" is an empty
// line), cells of a row are separated by tabs; white space runs become one
// space inside lines (pre keeps its own), no-break spaces become spaces and
// entities are decoded. Scripts and styles give nothing. Lines are joined by
// "\n", with no blank lines before the first or after the last.
std::string BodyPlainText(std::string_view bodyHtml);

// A complete UTF-8 HTML document holding the body in a <div id="js_content">,
// titled `titleUtf8` (escaped for HTML).
std::string BodyDocument(std::string_view bodyHtml, std::string_view titleUtf8);

}  // namespace tarvelle::materials
