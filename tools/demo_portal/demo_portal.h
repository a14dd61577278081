#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class DataSink;
}

namespace tarvelle::demo {

// A stand-in for the maker's portal and for WeChat article pages, served on
// two loopback ports so that the tool's two address tests can tell them apart.
// All pages are UTF-8 and our own writing.
class DemoPortal {
public:
    DemoPortal();
    ~DemoPortal();
    DemoPortal(const DemoPortal&) = delete;
    DemoPortal& operator=(const DemoPortal&) = delete;

    // Binds both servers to 127.0.0.1 (0 picks a free port) and serves them
    // on threads of their own. False when a port cannot be bound.
    bool start(int portalPort = 0, int articlePort = 0);
    void stop();

    int portalPort() const { return m_portalPort; }
    int articlePort() const { return m_articlePort; }
    std::string portalHost() const;   // "127.0.0.1:<port>"
    std::string articleHost() const;  // "127.0.0.1:<port>"

    // A [hosts] configuration that points the tool at this portal.
    std::string configIni() const;

    // The <title> of the version page (aid 1602); empty serves a page without one.
    void setVersionTitle(std::string title);

    // Every article read over HTTP/1.0 (the tool's own reads) gets the
    // verification page, as WeChat serves it to clients it distrusts.
    void setDistrustPlainReads(bool distrust);
    bool distrustsPlainReads() const;

    // Reads over HTTP/1.0 (the tool's own: portal pages, articles, covers)
    // wait this long before the answer, as a slow server does; setting zero
    // ends waits under way.
    void setToolReadDelay(std::chrono::milliseconds delay);

    // Articles read by a browser (anything but HTTP/1.0) wait this long, as
    // a slow server does, while the tool's reads are answered at once.
    void setBrowserArticleDelay(std::chrono::milliseconds delay);

    // Serves `html` at `path` on the article host, before anything else
    // there: pages of a test's own, in the shapes WeChat writes.
    void servePage(const std::string& path, std::string html);
    // The files of the WeChat-hosted videos (/mpvideo/…) go out at this many
    // bytes per second, in short steps, to watch a download's progress; zero
    // sends them at full speed. stop() ends a slow answer under way.
    void setVideoBytesPerSecond(std::int64_t rate);
    // The size of a video's best file (the others are smaller); a few MB
    // unless set. Pages read afterwards declare it.
    void setVideoFileSize(std::int64_t bytes);

    // The targets (path and query) requested from the portal so far.
    std::vector<std::string> portalRequests() const;

private:
    struct Servers;
    std::unique_ptr<Servers> m_servers;
    int m_portalPort = 0;
    int m_articlePort = 0;
    mutable std::mutex m_mutex;
    std::string m_versionTitle;
    std::vector<std::string> m_portalRequests;
    std::map<std::string, std::string> m_extraPages;
    bool m_distrustPlainReads = false;
    std::chrono::milliseconds m_toolReadDelay{0};
    std::chrono::milliseconds m_browserArticleDelay{0};
    std::int64_t m_videoBytesPerSecond = 0;
    std::int64_t m_videoFileSize = 0;
    std::atomic<bool> m_stopping{false};

    // Waits up to the delay, in short steps, so that setting it to zero ends
    // a wait under way.
    void waitUpTo(const std::chrono::milliseconds DemoPortal::*delay) const;
    void delayToolRead() const;
    void delayBrowserRead() const;
    // The next piece of a video file of `size` bytes at `offset`, paced as
    // set; false once the portal stops.
    bool sendVideoPiece(std::int64_t size, std::size_t offset, std::size_t length,
                        httplib::DataSink& sink) const;
};

// The cover image served at /img/<name>.jpg: a small JPEG of our own.
std::string CoverJpeg(const std::string& name);

// A video file as the demo serves it: an MP4 of our own, an ftyp box and then
// filler boxes, `size` bytes exactly (40 at least).
std::string DemoMp4(std::int64_t size);

}  // namespace tarvelle::demo
