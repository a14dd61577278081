#include "search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/byte_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvelle::text {

namespace {

constexpr size_t kWindowBytes = 64 * 1024;
// Up to this length a needle is looked for by its two ends; longer ones fold
// the haystack and search it, which stays linear whatever the haystack holds.
constexpr size_t kShortNeedle = 64;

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

bool ByteSearch::matchesAt(size_t at) const {
    for (size_t i = 0; i < m_needle.size(); ++i) {
        if (foldAsciiByte(m_haystack[at + i]) != m_needle[i]) return false;
    }
    return true;
}

size_t ByteSearch::nextByEnds(size_t from) const {
    const size_t m = m_needle.size();
    if (m > m_haystack.size() || from > m_haystack.size() - m) return npos;
    const size_t end = m_haystack.size() - m + 1;  // where a match may start, at most
    const char* h = m_haystack.data();
    const char first = m_needle.front();
    const char last = m_needle.back();
    size_t at = from;
#if defined(__SSE2__)
    // A letter compares with its case bit set: only 'A'-'Z' and 'a'-'z' become 'a'-'z'.
    const __m128i firstCase = _mm_set1_epi8(isAsciiLetter(first) ? 0x20 : 0);
    const __m128i lastCase = _mm_set1_epi8(isAsciiLetter(last) ? 0x20 : 0);
    const __m128i firstByte = _mm_set1_epi8(first);
    const __m128i lastByte = _mm_set1_epi8(last);
    for (; at + 16 <= end; at += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at + m - 1));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstCase), firstByte),
                                           _mm_cmpeq_epi8(_mm_or_si128(b, lastCase), lastByte));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(both)); mask != 0;
             mask &= mask - 1) {
            const size_t candidate = at + static_cast<size_t>(__builtin_ctz(mask));
            if (matchesAt(candidate)) return candidate;
        }
    }
#endif
    for (; at < end; ++at) {
        if (foldAsciiByte(h[at]) == first && matchesAt(at)) return at;
    }
    return npos;
}

size_t ByteSearch::next(size_t from) {
    if (!m_caseInsensitive) return findBytes(m_haystack, from, m_needle);
    if (m_needle.size() <= kShortNeedle) return nextByEnds(from);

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
