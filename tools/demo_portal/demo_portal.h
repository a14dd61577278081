#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

    // Waits up to the delay, in short steps, so that setting it to zero ends
    // a wait under way.
    void waitUpTo(const std::chrono::milliseconds DemoPortal::*delay) const;
    void delayToolRead() const;
    void delayBrowserRead() const;
};

// The cover image served at /img/<name>.jpg: a small JPEG of our own.
std::string CoverJpeg(const std::string& name);

}  // namespace tarvelle::demo
