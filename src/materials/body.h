#pragma once

// The article body for "复制正文": the body's HTML as the official-account
// editor takes it when pasted, its plain-text form and a document around it.
// Everything here is UTF-8, the page as it was received, so nothing that code
// page 936 cannot hold (emoji, rare characters) is lost.

#include <functional>
#include <string>
#include <string_view>

namespace tarvelle::materials {

// The link of the video in a frame, from the frame's start tag as the page
// writes it (e.g. `<iframe class="video_iframe" data-src="…">`); empty when
// the frame holds no video.
using VideoLinkOfFrame = std::function<std::string(std::string_view frameStartTag)>;

struct ArticleBody {
    std::string html;      // ready to paste; empty when there is none
    bool givenUp = false;  // the page nests too deep for its body to be taken in time
};

// The content of the article's body container, the first HTML element whose id
// is "js_content", as an HTML5 parser builds it from the page (a standards-mode
// document, as WeChat serves it), written out again as HTML with nothing
// active left in it:
//   - only passive elements are kept: text and layout (p, div, section, span,
//     b, strong, font, h1-h6, lists, tables, img, ...) and a small passive
//     part of inline SVG (svg, g, path, rect, circle, ellipse, line, polyline,
//     polygon, text, tspan, defs, linearGradient, radialGradient, stop);
//     xmp, listing and plaintext become pre, dir and menu ul, fieldset
//     section, and other elements (WeChat's own, such as mp-common-mpaudio)
//     become span, keeping their content; so does an element that misnested
//     markup moved where the parser would close another when reading the
//     body again (a block in a paragraph, a link in a link);
//   - dropped with all they hold: scripts, styles, frames, object, embed,
//     applet, forms and their controls, media, marquee, template, noscript,
//     link, meta, base, MathML, comments, and inside SVG everything outside
//     that part (animate, set, use, foreignObject, any HTML element, ...);
//   - only passive attributes are kept (class, id, style, title, lang, dir,
//     align, width, height, border, colspan, color, face, size, alt, data-*,
//     aria-*, ...): never an event handler (on...); href only on a and src
//     only on img, and only when their address is http:, https:, mailto:
//     (href) or has no scheme, read as a browser reads it (entities undone,
//     tabs and line breaks removed, case ignored); styles lose the hiding
//     declarations "visibility: hidden" and "opacity: 0" (the page's scripts
//     would have lifted them) and any declaration holding expression(,
//     javascript:, vbscript:, behavior: or -moz-binding (CSS escapes and
//     comments undone); a style left empty goes;
//   - a lazy image's data-src address becomes its src (an existing src, a
//     placeholder, is replaced; an empty data-src is left alone);
//   - a video frame (an iframe, or any element carrying data-mpvid, as a page
//     re-saved from a browser shows a native video) becomes its link as a
//     paragraph, `<p>LINK</p>`, in the frame's place; inside a paragraph the
//     link is a line of that paragraph (separated by <br> from what stands
//     beside it). `videoLinkOf` decides the link from the frame's start tag;
//     a frame whose link is empty, or any frame when `videoLinkOf` is empty,
//     is dropped.
// Text is escaped as the HTML serialisation does (& < > and no-break spaces
// as &nbsp;), attribute values are double-quoted with & " < > escaped, line
// ends are LF (the parser reads CR LF as LF), and characters the parser
// replaces when it reads them (controls other than white space) are written
// as U+FFFD. Reading the result again gives the same result.
// Only a real element counts as the container, as an HTML5 parser sees the
// page: the id quoted in text, in a script, in a comment or in an attribute
// value does not. The container's id must be spelled plainly in the page (no
// character references). A container the page never closes runs to the end of
// the page. `html` is empty when the page has no container or the container
// holds nothing to paste.
// The parser's time grows with the depth at which tags stand: before parsing,
// the page's tags are scanned and a page whose elements would nest deeper than
// 1000 levels, or whose parse would take a good part of a second, is given up
// (`givenUp`, `html` empty); so is a body that would not itself be read again
// within that bound. Real articles nest tens of levels.
ArticleBody ExtractArticleBody(std::string_view utf8Page, const VideoLinkOfFrame& videoLinkOf);

// The body's text for the clipboard's plain-text form: text as it reads, one
// line per paragraph. Block elements (p, div, section, h1-h6, li, blockquote,
// tr, ...) start and end lines, <br> ends one (so "<p><br></p>" is an empty
// line), cells of a row are separated by tabs; white space runs become one
// space inside lines (pre keeps its own), no-break spaces become spaces and
// entities are decoded. Scripts and styles give nothing. Lines are joined by
// "\n", with no blank lines before the first or after the last. Html that
// nests too deep to be read in time, by the measure ExtractArticleBody
// applies to pages and to the bodies it gives, gives "".
std::string BodyPlainText(std::string_view bodyHtml);

// A complete UTF-8 HTML document holding the body in a <div id="js_content">,
// titled `titleUtf8` (escaped for HTML).
std::string BodyDocument(std::string_view bodyHtml, std::string_view titleUtf8);

}  // namespace tarvelle::materials
