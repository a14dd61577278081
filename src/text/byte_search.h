#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace tarvelle::text {

// The standard library's search: the answer on every platform.
inline size_t findBytesPortable(std::string_view haystack, size_t from, std::string_view needle) {
    if (from >= haystack.size()) return std::string_view::npos;
    return haystack.find(needle, from);
}

// The first position at or after `from` where `needle` occurs in `haystack`,
// byte for byte (NULs included), or npos; npos too when `from` is at or past
// the end. The C library's memmem where it has one: it beats the standard
// search on the folded windows of case-insensitive searches.
inline size_t findBytes(std::string_view haystack, size_t from, std::string_view needle) {
#if defined(__GLIBC__) || defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || \
    defined(__OpenBSD__)
    if (from >= haystack.size()) return std::string_view::npos;
    const void* hit =
        ::memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - haystack.data())
               : std::string_view::npos;
#else
    return findBytesPortable(haystack, from, needle);
#endif
}

}  // namespace tarvelle::text
