// Any bytes as an article page: the native videos come out of it without
// reading outside it, each once and named, their files' texts no longer than
// the page could spell, and the best file one of the video's own.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "materials/native_video.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const auto videos = tarvelle::materials::NativeVideosOf(page);
    std::set<std::string> ids;
    for (const auto& video : videos) {
        if (video.id.empty() || !ids.insert(video.id).second) std::abort();
        for (const auto& file : video.files) {
            // Undoing escapes and entities never lengthens a text.
            if (file.url.size() > size || file.qualityWording.size() > size) std::abort();
            if (file.size < 0 || file.width < 0 || file.height < 0) std::abort();
        }
        const auto* best = tarvelle::materials::BestFile(video);
        if (best && (best < video.files.data() || best >= video.files.data() + video.files.size()))
            std::abort();
        if (!best) {
            for (const auto& file : video.files)
                if (file.url.starts_with("http://") || file.url.starts_with("https://"))
                    std::abort();
        }
    }
    tarvelle::materials::LooksLikeMp4(page);
    return 0;
}
