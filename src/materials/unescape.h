#pragma once

#include <string>
#include <string_view>

namespace tarvelle::materials {

// These work on UTF-8 and produce UTF-8; line breaks come out as "\n".

// The value of a JavaScript string literal whose opening quote stands at
// `literal[0]`, its escapes undone: \xNN, \uNNNN (surrogate pairs joined),
// \n, \r, \t, \', \", \\ and any other escaped character as itself. Ends at
// the closing quote, or at the end of the input when there is none.
std::string DecodeScriptString(std::string_view literal);

// HTML character references undone: &#NNN;, &#xHH; and the named ones
// WeChat writes (amp, lt, gt, quot, apos, nbsp and common punctuation).
// Unknown or malformed references stay as written.
std::string DecodeHtmlEntities(std::string_view text);

// The literal escapes "\n" and "\x0a" (as text) read as line breaks.
std::string DecodeLiteralLineBreaks(std::string_view text);

}  // namespace tarvelle::materials
