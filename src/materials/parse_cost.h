#pragma once

// The work gumbo will do to parse a piece of HTML, foreseen by a scan of its
// tags, so that a page that would keep the parser busy for seconds is given
// up before it is parsed.

#include <cstdint>
#include <string_view>

namespace tarvelle::materials {

// The work of all parses of one page (or of one body's plain text): each tag
// counts the open elements and formatting elements it may look through, text
// in a formatting element or a table the same per byte. The slowest shapes
// take under 3 ns of gumbo's time a unit here, so a page at the bound is
// parsed in about a quarter of a second; the benchmark's long article (512 KB
// of styled sections) takes under 300 000 units, and 100 000 tags nested 60
// deep some 12 million.
constexpr std::uint64_t kParseWork = 100'000'000;

// Whether parsing `html` (a page slice or a div's content) nests no deeper
// than a thousand levels and fits in what `budget` has left; the estimate is
// taken from the budget.
bool ParseFits(std::string_view html, std::uint64_t& budget);

}  // namespace tarvelle::materials
