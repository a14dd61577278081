#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvelle::text {

// What case-insensitive matching compares: every byte with A-Z lowered,
// trail bytes of double-byte characters included.
inline char foldAsciiByte(char c) {
    return static_cast<unsigned char>(c - 'A') < 26 ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Finds a needle in a haystack byte for byte, or with ASCII letters folded.
// A short needle is found with ASCII case folded by looking for its first and
// last bytes together, sixteen places at a time, and comparing it whole where
// both stand; a long one folds the haystack one cache-sized window at a time
// and searches the folded needle in it, so calls should not go backwards.
class ByteSearch {
public:
    static constexpr size_t npos = std::string_view::npos;

    ByteSearch(std::string_view haystack, std::string_view needle, bool caseInsensitive);

    // First occurrence at or after `from`, or npos. The needle must not be empty.
    size_t next(size_t from);

private:
    std::string_view m_haystack;
    std::string_view m_needle;  // folded when the search is case-insensitive
    bool m_caseInsensitive;
    std::string m_foldedNeedle;
    std::string m_window;
    size_t m_windowStart = 0;

    bool matchesAt(size_t at) const;
    size_t nextByEnds(size_t from) const;
};

// The first occurrence of `needle` at or after `from`, ASCII letters compared
// without regard to case; npos when there is none (or the needle is empty).
// No character rules: in UTF-8 an ASCII byte is always a character of its
// own, so every match there starts a character.
size_t FindFoldingCase(std::string_view haystack, std::string_view needle, size_t from = 0);

// Finds the occurrences of a needle that begin at a character boundary, in
// increasing order. A fast byte search proposes a candidate; the candidate
// counts only if it starts a character. Which positions start a character is
// decided by the run of lead bytes (>= 0x80) just before the candidate: a
// byte below 0x80 never leads, so the byte after it always starts one. The
// walk back stops at the last boundary already known, which keeps a whole
// scan linear however many candidates fail.
class BoundaryMatcher {
public:
    static constexpr size_t npos = std::string_view::npos;

    // Matches must end by `searchEnd`; boundaries still count from the
    // haystack's first byte.
    BoundaryMatcher(std::string_view haystack, std::string_view needle, bool caseInsensitive,
                    size_t searchEnd = npos);

    // First match at or after `from`; calls must not go backwards. The needle
    // must not be empty.
    size_t next(size_t from);

private:
    bool startsCharacter(size_t at);

    std::string_view m_haystack;
    ByteSearch m_search;  // over the part of the haystack a match may lie in
    size_t m_knownBoundary = 0;
};

}  // namespace tarvelle::text
