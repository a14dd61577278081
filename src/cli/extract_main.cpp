// tarvelle-extract [--dir DIR] [--body FILE] [--video FILE] [--json] ADDRESS
//
// The post button's extraction for scripts and machines without a display:
// resolves the WeChat article behind ADDRESS (a portal page or an article),
// writes its cover to DIR/1.jpg and prints title, cover file and video link.

#include <unistd.h>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "http/read_url.h"
#include "materials/body.h"
#include "materials/materials.h"
#include "platform/files.h"
#include "portal/config.h"

namespace {

using namespace tarvelle;
using materials::Outcome;

// Exit statuses as the help text lists them; main returns 0 on success.
constexpr int kUsageError = 1;
constexpr int kNotArticleAddress = 2;
constexpr int kCannotWrite = 3;
constexpr int kNoArticle = 4;

// Printed by help and put at the start of every usage failure message.
constexpr const char* kUsage =
    "Usage: tarvelle-extract [--dir DIR] [--body FILE] [--video FILE] [--json] ADDRESS\n";

// Always returns 0, and main returns it the moment it meets --help or -h, so arguments after it
// are never parsed.
int help() {
    std::cout << kUsage << R"(
Fetches the WeChat article behind ADDRESS, as the post button of Tarvelle does:
ADDRESS is a page of the portal (the WeChat address is read from it) or a
WeChat article. Writes the article's cover to DIR/1.jpg and prints, in UTF-8,
the title, the cover file's path and the video link, one per line.

  --dir DIR     where 1.jpg goes (default: the current folder)
  --body FILE   write the article's body, ready to paste into the editor, as
                a UTF-8 HTML document (not written when the article has none)
  --video FILE  save the file of the article's video when WeChat hosts it
                (its best quality, an MP4 file; not written when the first
                video is hosted elsewhere or there is none)
  --json        print one JSON object instead, on failure too: problem (""
                when the article was read), message, article_url, title,
                cover_url, cover_file ("" when the article has no cover),
                video_url, video_file and body_file ("" when not written),
                videos (each WeChat-hosted video: id, width, height, size,
                quality, url of its best file)
  --help        this text

The hosts ([hosts] portal, wechat, video_player, weishi_embed, weishi_page)
come from tarvelle.ini beside the program, then from
$XDG_CONFIG_HOME/tarvelle/tarvelle.ini (~/.config/tarvelle/tarvelle.ini),
whose keys win; or from the one file named by TARVELLE_CONFIG. Lines of
those files that cannot be used are named on standard error.

Exit status: 0 done, 1 usage, 2 ADDRESS is neither a portal page nor a WeChat
article, 3 the cover, the --body file or the --video file cannot be written,
4 no article was read (WeChat asked for verification, the article was deleted, WeChat answered
with another message page, or nothing usable was read).
)";
    return 0;
}

// A failure as the caller asked to hear of it: one JSON object on standard
// output, or the message on standard error.
struct Report {
    bool json = false;

    // In JSON mode the object holds only problem and message; the message also goes to standard
    // error in both modes. Returns `status` so main can return it directly.
    int fail(int status, std::string_view problem, const std::string& message) const {
        if (json) {
            std::cout << nlohmann::ordered_json{{"problem", problem}, {"message", message}}.dump()
                      << '\n';
        }
        std::cerr << message << '\n';
        return status;
    }
};

// The window's messages, with line feeds alone.
std::string plain(std::string_view message) {
    // Drops every carriage return: "a\r\nb" becomes "a\nb".
    std::string out;
    for (char c : message) {
        if (c != '\r') out += c;
    }
    return out;
}

// Why no article was read, in one line.
std::pair<const char*, const char*> problemOf(Outcome outcome) {
    // The default also covers Extracted and NotArticleAddress, but main calls this only for the
    // four outcomes where no article was read.
    switch (outcome) {
        case Outcome::Verification:
            return {"verification",
                    "WeChat asks for a verification instead of the article: pass it in a browser, "
                    "then try again"};
        case Outcome::Deleted:
            return {"deleted", "the article was deleted or may not be viewed"};
        case Outcome::Unavailable:
            return {"unavailable", "WeChat answered with a message page instead of the article"};
        default:
            return {"no_article",
                    "no article was read: the network failed, or the page names no article"};
    }
}

// Why the video's file was not saved, in one line.
std::string videoProblem(const http::DownloadResult& r, const materials::VideoFile& video,
                         const std::string& path) {
    using http::DownloadProblem;
    // Each problem is described in one phrase that main appends after the video path.
    switch (r.problem) {
        case DownloadProblem::Expired:
            return "its address has expired (HTTP " + std::to_string(r.status) +
                   "): fetch the article again";
        case DownloadProblem::HttpStatus:
            return "the server answered HTTP " + std::to_string(r.status);
        case DownloadProblem::NotExpected:
            return "what came is no MP4 video";
        case DownloadProblem::SizeMismatch:
            return "its size differs from the " + std::to_string(video.size) +
                   " bytes the page declares";
        case DownloadProblem::TooLarge:
            return "it is larger than 2 GiB";
        case DownloadProblem::Network:
            // The system's message is added only when the download left an error code.
            return "the download broke off" + (r.error ? ": " + r.error.message() : "");
        case DownloadProblem::CannotWrite:
            return "cannot write " + path + ": " + r.error.message();
        case DownloadProblem::None:
        case DownloadProblem::Cancelled:
            break;
    }
    // Reached for None and Cancelled.
    return "it was given up";
}

// Progress on a terminal, on one line that is written over.
void showProgress(std::int64_t done, std::int64_t total) {
    // With a known total it shows a percentage: 50 MB done of 200 MB gives 25%. Otherwise it shows
    // whole MiB received: 3,500,000 bytes gives 3 MB.
    if (total > 0) {
        std::cerr << "\rdownloading the video: " << done * 100 / total << "%" << std::flush;
    } else {
        std::cerr << "\rdownloading the video: " << done / (1 << 20) << " MB" << std::flush;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Report report;
    std::string dir = ".";
    std::string bodyFile;
    std::string videoPath;
    std::string address;
    std::string usageProblem;
    // Options may come before or after the address. Unknown options and extra addresses keep only
    // the first such problem, but an option that takes a value and ends the arguments sets its
    // problem even over an earlier one.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return help();
        if (arg == "--json") {
            report.json = true;
        } else if (arg == "--dir") {
            if (i + 1 == argc) {
                usageProblem = "--dir needs a folder";
            } else {
                // The next argument is taken as the value even when it starts with "-".
                dir = argv[++i];
            }
        } else if (arg == "--body") {
            if (i + 1 == argc) {
                usageProblem = "--body needs a file";
            } else {
                bodyFile = argv[++i];
            }
        } else if (arg == "--video") {
            if (i + 1 == argc) {
                usageProblem = "--video needs a file";
            } else {
                videoPath = argv[++i];
            }
        } else if (arg.starts_with("-") && arg.size() > 1) {
            if (usageProblem.empty()) usageProblem = "unknown option " + std::string(arg);
        } else if (!address.empty()) {
            if (usageProblem.empty()) usageProblem = "more than one address: " + std::string(arg);
        } else {
            address = arg;
        }
    }
    // A missing address is a usage problem only when no other one was found.
    if (usageProblem.empty() && address.empty()) usageProblem = "no address given";
    if (!usageProblem.empty()) {
        // The message is the usage line, the problem and a pointer to --help.
        return report.fail(kUsageError, "usage",
                           std::string(kUsage) + "tarvelle-extract: " + usageProblem +
                               " (tarvelle-extract --help explains)");
    }

    // The cover always goes to 1.jpg in the absolute, normalized folder; the folder is not created
    // here.
    const std::filesystem::path folder = std::filesystem::absolute(dir).lexically_normal();
    const std::string coverFile = (folder / "1.jpg").string();

    // Problems in the configuration files go to standard error before extraction, in JSON mode
    // too.
    const materials::Hosts hosts = materials::HostsFrom(portal::Hosts());
    std::cerr << portal::FormatConfigProblems(portal::ConfigProblems());
    materials::Io io;
    // Every page read goes through this, with the user agent the extraction asks for; only the
    // body and HTTP status reach it.
    io.read = [](const std::string& url, const std::string& agent) {
        http::UrlRead r = http::ReadUrl(url, {agent});
        return materials::Fetched{std::move(r.body), r.status};
    };
    // The body is extracted only when --body was given.
    materials::Extraction x =
        materials::ExtractFromAddress(address, hosts, io, {.body = !bodyFile.empty()});
    // Only Extracted goes on; every other outcome ends the program here.
    switch (x.outcome) {
        case Outcome::Extracted:
            break;
        case Outcome::NotArticleAddress:
            return report.fail(kNotArticleAddress, "not_an_article_address",
                               plain(materials::MessageFor(x.outcome)));
        case Outcome::Verification:
        case Outcome::Deleted:
        case Outcome::Unavailable:
        case Outcome::NoArticle: {
            const auto [problem, reason] = problemOf(x.outcome);
            return report.fail(kNoArticle, problem, reason);
        }
    }
    materials::ArticleMaterials& found = x.materials;
    // An article without a cover empties the file: never an earlier article's cover.
    if (const std::error_code error = platform::WriteFile(coverFile, x.cover)) {
        // The message joins the tool's own cover message with a line naming the folder and the
        // system's reason.
        return report.fail(kCannotWrite, "cover_not_written",
                           materials::CoverNotSavedMessage(coverFile, error) +
                               "\ncannot write 1.jpg in " + folder.string() + ": " +
                               error.message());
    }
    // An empty cover still writes 1.jpg but leaves coverFile as the extraction set it.
    if (!x.cover.empty()) found.coverFile = coverFile;

    std::string bodyWritten;
    if (!bodyFile.empty()) {
        // A body given up only warns: the program still succeeds, and body_file stays empty.
        if (found.bodyGivenUp) {
            std::cerr << "the body nests too deeply to be taken: " << bodyFile
                      << " is not written\n";
        } else if (!found.body.empty()) {
            if (const std::error_code error = platform::WriteFile(
                    bodyFile, materials::BodyDocument(found.body, found.title))) {
                return report.fail(kCannotWrite, "body_not_written",
                                   "cannot write the body to " + bodyFile + ": " + error.message());
            }
            // The reported path is absolute, like the cover's.
            bodyWritten = std::filesystem::absolute(bodyFile).lexically_normal().string();
        }
    }
    // Without --video or without a WeChat-hosted video to save, no video file is written and
    // nothing is said.
    if (!videoPath.empty() && found.videoToSave) {
        // The progress line rewrites itself with "\r", so it is shown only when standard error is
        // a terminal, and a line feed closes it afterwards.
        const bool terminal = isatty(STDERR_FILENO);
        const http::DownloadResult saved = materials::SaveVideoFile(
            *found.videoToSave, videoPath, nullptr, terminal ? showProgress : nullptr);
        if (terminal) std::cerr << '\n';
        // Any problem, including one after part of the file came, ends with status 3.
        if (saved.problem != http::DownloadProblem::None) {
            return report.fail(kCannotWrite, "video_not_written",
                               "the video is not written to " + videoPath + ": " +
                                   videoProblem(saved, *found.videoToSave, videoPath));
        }
        found.videoFile = std::filesystem::absolute(videoPath).lexically_normal().string();
    }
    if (report.json) {
        // problem and message come first as empty strings, so a success object starts with the
        // same keys as a failure object; the article's fields follow, then body_file.
        nlohmann::ordered_json out = {{"problem", ""}, {"message", ""}};
        out.update(materials::ToJson(found));
        out["body_file"] = bodyWritten;
        // Invalid UTF-8 in the fields is replaced instead of making the dump throw.
        std::cout << out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
    } else {
        // Three lines always; a missing cover or video leaves its line empty.
        std::cout << found.title << '\n' << found.coverFile << '\n' << found.videoUrl << '\n';
    }
    return 0;
}
