#pragma once

// The files of the videos WeChat hosts itself, as an article page declares
// them in its data object (window.cgiDataNew … video_page_infos).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelle::materials {

struct VideoFile {
    std::string url;        // decoded as the page's script decodes it
    std::int64_t size = 0;  // filesize in bytes; 0 when the page names none
    int width = 0, height = 0;
    int qualityLevel = 0;        // video_quality_level
    std::string qualityWording;  // video_quality_wording, UTF-8 ("超清")
    int formatId = 0;
};

struct NativeVideo {
    std::string id;  // video_id, "wxv_…"
    std::vector<VideoFile> files;
};

// Every WeChat-hosted video the page declares, in page order, each once.
std::vector<NativeVideo> NativeVideosOf(std::string_view utf8Page);

// The file to download: highest qualityLevel, then the larger height, then the
// larger size; null when the video has no files (or none with an http/https url).
const VideoFile* BestFile(const NativeVideo& video);

// True when the bytes begin as an MP4 file does ("ftyp" at byte 4).
bool LooksLikeMp4(std::string_view firstBytes);

}  // namespace tarvelle::materials
