// The demo portal: serves the stand-in portal and WeChat article pages on
// loopback until interrupted.
//   demo_portal [--portal-port N] [--article-port N] [--write-config FILE]
//               [--version-title TEXT] [--tool-read-delay MS]
//               [--video-rate BYTES_PER_SECOND] [--video-size BYTES]
#include <unistd.h>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "demo_portal.h"

namespace {
// Set only by onSignal; the wait loop at the end of main polls it each time pause() returns.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    int portalPort = 0;
    int articlePort = 0;
    std::string configPath;
    std::string versionTitle;
    bool haveVersionTitle = false;
    int toolReadDelay = 0;
    long long videoRate = 0;
    long long videoSize = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the following argument as this option's value and advances i so the loop does not
        // parse it as an option; a missing value exits with status 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "demo_portal: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        // atoi and atoll give 0 for text that is not a number, so a malformed port falls back to
        // picking a free port.
        if (arg == "--portal-port")
            portalPort = std::atoi(next().c_str());
        else if (arg == "--article-port")
            articlePort = std::atoi(next().c_str());
        else if (arg == "--write-config")
            configPath = next();
        else if (arg == "--version-title")
            versionTitle = next(), haveVersionTitle = true;
        else if (arg == "--tool-read-delay")
            toolReadDelay = std::atoi(next().c_str());
        else if (arg == "--video-rate")
            videoRate = std::atoll(next().c_str());
        else if (arg == "--video-size")
            videoSize = std::atoll(next().c_str());
        else {
            // Any unrecognised argument prints usage and exits with status 2 before any server
            // starts.
            std::fprintf(stderr,
                         "usage: demo_portal [--portal-port N] [--article-port N] "
                         "[--write-config FILE] [--version-title TEXT] [--tool-read-delay MS]\n"
                         "                   [--video-rate BYTES_PER_SECOND] "
                         "[--video-size BYTES]\n");
            return 2;
        }
    }
    // Cover images are drawn with Qt's raster engine; no display is needed.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt sees only the program name, so the demo's own options never reach Qt's parser; qtArgc
    // must outlive app because QGuiApplication keeps a reference to it.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    tarvelle::demo::DemoPortal portal;
    if (haveVersionTitle) portal.setVersionTitle(versionTitle);
    // A slow server for the tool's own reads (the browser's stay quick).
    portal.setToolReadDelay(std::chrono::milliseconds(std::max(0, toolReadDelay)));
    // Video files served slowly, to watch a download's progress.
    portal.setVideoBytesPerSecond(videoRate);
    // A size of zero or less keeps the portal's default video size.
    if (videoSize > 0) portal.setVideoFileSize(videoSize);
    if (!portal.start(portalPort, articlePort)) {
        std::fprintf(stderr, "demo_portal: cannot listen on the requested ports\n");
        return 1;
    }
    // The config is written after start() so that ports chosen by the system (0 on the command
    // line) appear in it.
    if (!configPath.empty()) {
        std::ofstream out(configPath);
        out << portal.configIni();
        // Checked after writing, so a file that could not be opened is also reported here.
        if (!out) {
            std::fprintf(stderr, "demo_portal: cannot write %s\n", configPath.c_str());
            return 1;
        }
    }
    std::printf("portal   http://%s/plus/view.php?aid=1629\n", portal.portalHost().c_str());
    std::printf("articles http://%s/s/spring-tea\n", portal.articleHost().c_str());
    std::fflush(stdout);
    // Handlers are installed only once the servers are up; each handled signal wakes pause(), and
    // the loop exits once g_stop is set.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_stop) pause();
    portal.stop();
    return 0;
}
