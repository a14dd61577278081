// DownloadToFile against `curl -o` on the same file from a loopback server:
// each download runs as a process of its own, so that its time and its peak
// memory (max RSS) are its alone. Prints every run, the medians and the ratio.
//
//   download_bench [--size MB] [--runs N] [--curl PATH]   (200 MB, 5 runs, curl)
//   download_bench --fetch URL PATH SIZE                   (one download; used by the above)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "http/download.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Writes a file that starts as an MP4 file does, `size` bytes.
bool writeSource(const fs::path& path, std::int64_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // One 1 MiB block is built once and written again and again, so a file of any size costs only
    // this much memory; its bytes repeat the alphabet.
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
    // Twelve bytes of an MP4 box header, with size 32, type "ftyp" and brand "isom", go over the
    // start of the block, so the file passes the accept check in fetch.
    const char ftyp[] = {0, 0, 0, 32, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'};
    std::memcpy(block.data(), ftyp, sizeof ftyp);
    bool ok = true;
    for (std::int64_t left = size; ok && left > 0;) {
        // The last write may be short: for 1.5 MiB, 1 MiB is written first and then 0.5 MiB.
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, 1 << 20));
        ok = std::fwrite(block.data(), 1, n, file) == n;
        left -= static_cast<std::int64_t>(n);
        block[4] = 'x';  // only the first block starts as an MP4 file
    }
    // fclose is checked as well, because buffered data can still fail to reach the file at close.
    return std::fclose(file) == 0 && ok;
}

// Answers every GET with the whole file, sent by the kernel (sendfile), so
// that the server costs the clients as little as it can.
class FileServer {
public:
    // The address is zeroed, so its port is 0 and the kernel picks a free loopback port;
    // getsockname then reads that port back. A failed bind or listen ends the whole benchmark.
    FileServer(const fs::path& file, std::int64_t size) : m_file(file), m_size(size) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 8) != 0) {
            std::perror("download_bench: listen");
            std::exit(1);
        }
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The thread starts only after every field it reads has been set.
        m_thread = std::thread([this] { serve(); });
    }
    // serve polls with a 50 ms timeout, so join returns within about one poll, plus any answer
    // still being sent.
    ~FileServer() {
        m_stopping = true;
        m_thread.join();
        ::close(m_listener);
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/video.mp4?dis_k=1&dis_t=2";
    }

private:
    void serve() {
        // Connections are answered one at a time on this thread, which is enough while the
        // benchmark runs a single client at a time.
        while (!m_stopping) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0) continue;
            answer(connection);
            ::close(connection);
        }
    }

    void answer(int connection) const {
        std::string request;
        char buffer[4096];
        // Only the end of the request head is awaited; its content is ignored, and a client that
        // closes early gets no answer.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " +
                                 std::to_string(m_size) + "\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL makes a closed client an error return here, not a SIGPIPE that would end
        // the benchmark.
        if (::send(connection, head.data(), head.size(), MSG_NOSIGNAL) < 0) return;
        const int file = ::open(m_file.c_str(), O_RDONLY);
        if (file < 0) return;
        off_t offset = 0;
        // sendfile may send less than asked and advances offset itself, so the loop continues
        // until all m_size bytes are sent or a call sends nothing.
        while (offset < m_size) {
            if (::sendfile(connection, file, &offset, static_cast<std::size_t>(m_size - offset)) <=
                0)
                break;
        }
        ::close(file);
        ::shutdown(connection, SHUT_WR);
        // Until the client has read it all and closed.
        while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
    }

    fs::path m_file;
    std::int64_t m_size;
    int m_listener = -1;
    int m_port = 0;
    // The flag is atomic because the destructor writes it on the main thread while serve reads it
    // on the server thread.
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
};

// A default Run has ok false and zero costs; this is what a failed spawn returns.
struct Run {
    double seconds = 0;
    long maxRssKb = 0;
    bool ok = false;
};

// Runs `args` as a process of its own: its wall time, peak memory and success.
Run timeProcess(std::vector<std::string> args) {
    // argv points into args, which this function owns by value, so the pointers stay valid until
    // the spawn.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The clock starts before the spawn, so process start-up counts the same for both tools.
    const auto start = Clock::now();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a path: this executable's own path, or
    // the --curl path.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.maxRssKb = usage.ru_maxrss;
    // A signal or a nonzero exit, such as curl -f on an HTTP error, counts as a failure.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// For {3,1,2} the result is 2; for {4,1,3,2} it is (2+3)/2 = 2.5; an empty list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// This is the child side of timeProcess: exit 0 only when DownloadToFile reports no problem. The
// accept callback requires "ftyp" at bytes 4 to 7 of the first bytes.
int fetch(const std::string& url, const std::string& path, std::int64_t size) {
    tarvelle::http::DownloadOptions options;
    options.expectedSize = size;
    options.accept = [](std::string_view first) {
        return first.size() >= 8 && first.substr(4, 4) == "ftyp";
    };
    const tarvelle::http::DownloadResult result =
        tarvelle::http::DownloadToFile(url, path, options);
    if (result.problem != tarvelle::http::DownloadProblem::None) {
        std::fprintf(stderr, "download_bench: download failed (problem %d, status %d)\n",
                     static_cast<int>(result.problem), result.status);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Child mode is chosen only with exactly four words after the program name, before any option
    // is parsed.
    if (argc == 5 && std::string(argv[1]) == "--fetch")
        return fetch(argv[2], argv[3], std::atoll(argv[4]));

    std::int64_t megabytes = 200;
    int runs = 5;
    std::string curl = "/usr/bin/curl";
    // Options are read in pairs and unknown names are ignored; a lone trailing word makes argc-1
    // odd, and the check below then prints usage.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--size")
            megabytes = std::atoll(argv[i + 1]);
        else if (arg == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (arg == "--curl")
            curl = argv[i + 1];
    }
    // A value that atoll or atoi cannot read becomes 0, so it also leads to usage.
    if ((argc - 1) % 2 != 0 || megabytes <= 0 || runs <= 0) {
        std::fprintf(stderr,
                     "usage: download_bench [--size MB] [--runs N] [--curl PATH]\n"
                     "       download_bench --fetch URL PATH SIZE\n");
        return 2;
    }
    // For example, 200 MB becomes 200 << 20 = 209,715,200 bytes.
    const std::int64_t size = megabytes << 20;

    // mkdtemp rewrites the XXXXXX in place, so pattern then names the new folder.
    char pattern[] = "/tmp/tarvelle-download-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path folder = pattern;
    if (!writeSource(folder / "source.mp4", size)) {
        std::fprintf(stderr, "download_bench: cannot write %s\n", (folder / "source.mp4").c_str());
        return 1;
    }
    FileServer server(folder / "source.mp4", size);
    // The child re-runs this same binary in --fetch mode, using the absolute path that posix_spawn
    // needs.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string ours = (folder / "ours.mp4").string();
    const std::string theirs = (folder / "curl.mp4").string();

    std::printf("%lld MB from %s, %d runs each\n", static_cast<long long>(megabytes),
                server.url().c_str(), runs);
    std::printf("%-14s %10s %12s\n", "run", "seconds", "max RSS MB");
    std::vector<double> ourTimes, curlTimes, ourRss, curlRss;
    bool ok = true;
    for (int r = 0; r < runs; ++r) {
        // Alternate which goes first, so that neither always meets a warmer machine.
        for (int turn = 0; turn < 2; ++turn) {
            // On even runs, ours goes first; on odd runs, curl does. For r=1 and turn 0,
            // true==false is false, so curl goes first.
            const bool mine = (turn == 0) == (r % 2 == 0);
            const Run run =
                mine ? timeProcess({self, "--fetch", server.url(), ours, std::to_string(size)})
                     : timeProcess({curl, "-s", "-f", "-o", theirs, server.url()});
            const std::string& output = mine ? ours : theirs;
            std::error_code error;
            // file_size with an error code returns (uintmax_t)-1 on failure, so a missing file
            // never matches size.
            const bool whole =
                run.ok && fs::file_size(output, error) == static_cast<std::uintmax_t>(size);
            ok = ok && whole;
            // Each output is deleted after its run, so the next run writes a fresh file and the
            // disk holds at most one copy.
            fs::remove(output, error);
            (mine ? ourTimes : curlTimes).push_back(run.seconds);
            (mine ? ourRss : curlRss).push_back(static_cast<double>(run.maxRssKb) / 1024);
            std::printf("%-14s %10.3f %12.1f%s\n", mine ? "DownloadToFile" : "curl -o", run.seconds,
                        static_cast<double>(run.maxRssKb) / 1024, whole ? "" : "  FAILED");
        }
    }
    // The folder goes before the summary; the server is still up but gets no more clients.
    fs::remove_all(folder);

    const double ourMedian = median(ourTimes);
    const double curlMedian = median(curlTimes);
    std::printf("\nmedians\n");
    std::printf("  DownloadToFile: %.3f s, max RSS %.1f MB\n", ourMedian, median(ourRss));
    std::printf("  curl -o:        %.3f s, max RSS %.1f MB\n", curlMedian, median(curlRss));
    std::printf("  time ratio DownloadToFile / curl -o: %.3f  (target <= 1.2)\n",
                curlMedian > 0 ? ourMedian / curlMedian : 0.0);
    // This is the worst run, not the median; ourRss is never empty because runs is at least 1.
    std::printf("  DownloadToFile max RSS: %.1f MB  (target < 40)\n",
                *std::max_element(ourRss.begin(), ourRss.end()));
    // Any run that exited badly or left a file of the wrong size makes the exit code 1.
    return ok ? 0 : 1;
}
