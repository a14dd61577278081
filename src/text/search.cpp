#include "search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/byte_search.h"

namespace tarvelle::text {

namespace {

constexpr size_t kWindowBytes = 64 * 1024;

bool isAsciiLetter(char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }

// foldAsciiByte over n bytes, eight at a time: the searches fold megabytes.
void foldAsciiBytes(const char* in, char* out, size_t n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, in + i, 8);
        // Per byte: the high bit of `upper` is set when the byte is 'A' to 'Z'.
        const std::uint64_t low = x & (0x7F * kOnes);
        const std::uint64_t fromA = low + (0x80 - 'A') * kOnes;
        const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;
        const std::uint64_t upper = (fromA ^ pastZ) & ~x & (0x80 * kOnes);
        x |= upper >> 2;
        std::memcpy(out + i, &x, 8);
    }
    for (; i < n; ++i) out[i] = foldAsciiByte(in[i]);
}

}  // namespace

ByteSearch::ByteSearch(std::string_view haystack, std::string_view needle, bool caseInsensitive)
    : m_haystack(haystack),
      m_needle(needle),
      // Without letters in the needle, folding changes nothing a match depends on.
      m_caseInsensitive(caseInsensitive &&
                        std::any_of(needle.begin(), needle.end(), isAsciiLetter)) {
    if (!m_caseInsensitive) return;
    m_foldedNeedle.resize(needle.size());
    std::transform(needle.begin(), needle.end(), m_foldedNeedle.begin(), foldAsciiByte);
    m_needle = m_foldedNeedle;
}

size_t ByteSearch::next(size_t from) {
    if (!m_caseInsensitive) return findBytes(m_haystack, from, m_needle);

    const size_t m = m_needle.size();
    while (from + m <= m_haystack.size()) {
        const bool inWindow = !m_window.empty() && from >= m_windowStart &&
                              from + m <= m_windowStart + m_window.size();
        if (!inWindow) {
            // Windows overlap by m - 1 bytes so that no match straddles two.
            const size_t len = std::min(kWindowBytes + m - 1, m_haystack.size() - from);
            m_window.resize(len);
            foldAsciiBytes(m_haystack.data() + from, m_window.data(), len);
            m_windowStart = from;
        }
        const size_t hit = findBytes(m_window, from - m_windowStart, m_needle);
        if (hit != npos) return m_windowStart + hit;
        from = m_windowStart + m_window.size() - m + 1;
    }
    return npos;
}

size_t FindFoldingCase(std::string_view haystack, std::string_view needle, size_t from) {
    if (needle.empty()) return std::string_view::npos;
    return ByteSearch(haystack, needle, true).next(from);
}

BoundaryMatcher::BoundaryMatcher(std::string_view haystack, std::string_view needle,
                                 bool caseInsensitive, size_t searchEnd)
    : m_haystack(haystack), m_search(haystack.substr(0, searchEnd), needle, caseInsensitive) {}

size_t BoundaryMatcher::next(size_t from) {
    for (size_t at = m_search.next(from); at != npos; at = m_search.next(at + 1)) {
        if (startsCharacter(at)) return at;
    }
    return npos;
}

bool BoundaryMatcher::startsCharacter(size_t at) {
    size_t base = at;
    while (base > m_knownBoundary && static_cast<unsigned char>(m_haystack[base - 1]) >= 0x80) {
        --base;
    }
    // `base` starts a character, and every byte from it up to `at` is a lead
    // byte taking the next one with it.
    const bool boundary = (at - base) % 2 == 0;
    m_knownBoundary = boundary ? at : at - 1;
    // A lead byte with nothing after it ends the scan: no match starts there.
    if (boundary && at + 1 == m_haystack.size() &&
        static_cast<unsigned char>(m_haystack[at]) >= 0x80) {
        return false;
    }
    return boundary;
}

}  // namespace tarvelle::text
