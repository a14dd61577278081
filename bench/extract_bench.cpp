// tarvelle-extract on a 3 MB article page of today's markup served from
// loopback, its cover included, against a bare fetch of the same page with
// curl; once without and once with --body. Prints the median times of the
// runs and their ratios.
//
//   extract_bench [--runs N]   (default 21)

#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "todays_page.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs the command, its output thrown away; the time it took, in ms.
double timed(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "extract_bench: cannot run %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "extract_bench: %s failed\n", argv[0]);
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 21;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: extract_bench [--runs N]\n");
            return 2;
        }
    }

    httplib::Server server;
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 1;
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::string page = tarvelle::bench::todaysPageWithBody(64u << 10, base + "/cover.jpg");
    std::string cover = "\xFF\xD8\xFF\xE0";
    cover.resize(150u << 10, 'j');  // a cover of a usual size; its bytes are not looked at
    server.Get("/s/article", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(page, "text/html; charset=utf-8");
    });
    server.Get("/cover.jpg", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(cover, "image/jpeg");
    });
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const fs::path dir = fs::temp_directory_path() / ("extract_bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path config = dir / "tarvelle.ini";
    std::ofstream(config) << "[hosts]\nwechat = 127.0.0.1:" << port << "\n";
    setenv("TARVELLE_CONFIG", config.c_str(), 1);
    const std::string url = base + "/s/article";
    const std::vector<std::string> curl = {"curl", "-s", "-o", "/dev/null", url};
    const std::vector<std::string> extract = {TARVELLE_EXTRACT, "--dir", dir.string(), url};
    std::vector<std::string> withBody = extract;
    withBody.insert(withBody.begin() + 1, {"--body", (dir / "body.html").string()});

    std::vector<double> curlMs, extractMs, bodyMs;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so that a busy moment of the machine falls on all three.
        curlMs.push_back(timed(curl));
        extractMs.push_back(timed(extract));
        bodyMs.push_back(timed(withBody));
    }
    server.stop();
    serving.join();
    fs::remove_all(dir);

    const double c = median(curlMs), e = median(extractMs), b = median(bodyMs);
    std::printf("page %zu bytes, cover %zu bytes, %d runs, medians:\n", page.size(), cover.size(),
                runs);
    std::printf("  curl, the page alone           %7.2f ms\n", c);
    std::printf("  tarvelle-extract               %7.2f ms   ratio %.2f  (target <= 1.5)\n", e,
                e / c);
    std::printf("  tarvelle-extract --body        %7.2f ms   ratio %.2f  (target <= 2.0)\n", b,
                b / c);
    return 0;
}
