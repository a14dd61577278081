/*
 * Reads the hosts of a run from INI settings files. ApplyHostConfig scans one text line by line,
 * writes the known keys of its [hosts] group over a HostConfig, and records each line it skips as
 * a ConfigProblem. FindConfigFiles chooses the files, and LoadHostSettings applies them in turn
 * over the defaults, so a later file wins key by key. The result is cached in a function-local
 * optional on the first call to Hosts or ConfigProblems, and the testing hooks replace or clear
 * that cache.
 */
#include "portal/config.h"

#include <cstdlib>
#include <optional>

#include "platform/files.h"
#include "text/codepage.h"

namespace tarvelle::portal {
namespace {

std::string_view trimmed(std::string_view s) {
    const char* spaces = " \t\r\n";
    auto first = s.find_first_not_of(spaces);
    if (first == std::string_view::npos) return {};
    auto last = s.find_last_not_of(spaces);
    return s.substr(first, last - first + 1);
}

// Folds only A-Z, which makes key matching ASCII case-insensitive: "Portal" finds the portal slot.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// A line of a 936 file quoted for a UTF-8 terminal: short, no control bytes.
std::string quoted(std::string_view line) {
    // At most 60 bytes are shown, with "…" marking a longer line; control bytes become "?" before
    // the conversion from 936 to UTF-8.
    constexpr std::size_t kShown = 60;
    std::string shown(line.substr(0, kShown));
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return "\"" + text::GbkToUtf8(text::Text(shown)) + (line.size() > kShown ? "…\"" : "\"");
}

text::Text* hostSlot(HostConfig& hosts, const std::string& key) {
    if (key == "portal") return &hosts.portal;
    if (key == "wechat") return &hosts.wechat;
    if (key == "video_player") return &hosts.videoPlayer;
    if (key == "weishi_embed") return &hosts.weishiEmbed;
    if (key == "weishi_page") return &hosts.weishiPage;
    return nullptr;
}

// Empty until the first settings() call or SetHostsForTesting; ForgetHostsForTesting empties it
// again, so the next call reloads the files.
std::optional<HostSettings>& settingsSlot() {
    static std::optional<HostSettings> settings;
    return settings;
}

const HostSettings& settings() {
    if (!settingsSlot()) settingsSlot() = LoadHostSettings(FindConfigFiles());
    return *settingsSlot();
}

}  // namespace

void ApplyHostConfig(std::string_view ini, HostConfig& hosts, const std::string& file,
                     std::vector<ConfigProblem>& problems) {
    enum class Group { None, Hosts, Other };
    Group group = Group::None;
    int lineNumber = 0;
    auto problem = [&](std::string what) {
        problems.push_back({file, lineNumber, std::move(what)});
    };
    std::size_t pos = 0;
    // "<=" lets the last line be read when the text does not end in "\n"; a text that does end in
    // one yields a final empty line, which is skipped. For "a\nb" the lines are "a" (end 1) and
    // "b" (end 3).
    while (pos <= ini.size()) {
        // Every physical line is counted, comments and blanks included, so reported line numbers
        // match the file.
        ++lineNumber;
        auto end = ini.find('\n', pos);
        if (end == std::string_view::npos) end = ini.size();
        const std::string_view raw = ini.substr(pos, end - pos);
        auto line = trimmed(raw);
        pos = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            auto close = line.find(']');
            if (close == std::string_view::npos) {
                problem("not a group header, \"]\" is missing: " + quoted(line));
                // Keys after a broken header are ignored until the next header instead of being
                // read into the previous group.
                group = Group::Other;
                continue;
            }
            group =
                lower(trimmed(line.substr(1, close - 1))) == "hosts" ? Group::Hosts : Group::Other;
            continue;
        }
        // Other groups belong to others.
        if (group == Group::Other) continue;
        auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            // A byte order mark before "[hosts]" hides the header, because the line then starts
            // with 0xEF rather than "["; having no "=", it lands here and gets its own message.
            if (lineNumber == 1 && raw.starts_with("\xEF\xBB\xBF")) {
                problem(
                    "begins with a UTF-8 byte order mark, which hides what follows on the "
                    "line; save the file without it");
            } else {
                problem("not a \"key = value\" line: " + quoted(line));
            }
            continue;
        }
        auto key = lower(trimmed(line.substr(0, eq)));
        if (group == Group::None) {
            problem("\"" + text::GbkToUtf8(text::Text(key)) +
                    "\" stands before any group; host settings go under [hosts]");
            continue;
        }
        auto value = line.substr(eq + 1);
        // A ";" or "#" after a space starts a comment; host names hold neither.
        for (std::size_t i = 1; i < value.size(); ++i) {
            if ((value[i] == ';' || value[i] == '#') &&
                (value[i - 1] == ' ' || value[i - 1] == '\t')) {
                value = value.substr(0, i);
                break;
            }
        }
        value = trimmed(value);
        // One pair of enclosing quotes is removed, after trimming; a lone '"' stays as the value.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (key.empty()) {
            problem("no key before \"=\": " + quoted(line));
            continue;
        }
        text::Text* slot = hostSlot(hosts, key);
        if (!slot) {
            problem("unknown key \"" + text::GbkToUtf8(text::Text(key)) +
                    "\" in [hosts] (known: portal, wechat, video_player, weishi_embed, "
                    "weishi_page)");
            continue;
        }
        if (value.empty()) {
            problem("\"" + key + "\" has no value");
            continue;
        }
        *slot = text::Text(value);
    }
}

HostConfig ParseHostConfig(std::string_view ini) {
    HostConfig hosts;
    std::vector<ConfigProblem> ignored;
    ApplyHostConfig(ini, hosts, {}, ignored);
    return hosts;
}

ConfigFiles FindConfigFiles() {
    ConfigFiles files;
    // An empty TARVELLE_CONFIG counts as unset; when it is set, neither the maker's file nor the
    // user's file is looked for.
    if (const char* named = std::getenv("TARVELLE_CONFIG"); named && *named) {
        files.named = named;
        return files;
    }
    files.maker = platform::BesideProgram("tarvelle.ini");
    if (const std::string folder = platform::UserConfigFolder(); !folder.empty()) {
        files.user = platform::JoinPath(folder, "tarvelle.ini");
    }
    return files;
}

HostSettings LoadHostSettings(const ConfigFiles& files) {
    HostSettings settings;
    auto apply = [&settings](const std::string& path, bool named) {
        if (path.empty()) return;
        text::Bytes ini;
        if (const std::error_code error = platform::ReadFile(path, ini)) {
            if (named || error != std::errc::no_such_file_or_directory) {
                settings.problems.push_back(
                    {path, 0,
                     std::string(named ? "named by TARVELLE_CONFIG, " : "") + "cannot be read (" +
                         error.message() + "); its settings are not used"});
            }
            return;
        }
        ApplyHostConfig(ini, settings.hosts, path, settings.problems);
    };
    // The maker's file is applied before the user's, so for a key set in both, the user's value
    // stays.
    if (!files.named.empty()) {
        apply(files.named, true);
    } else {
        apply(files.maker, false);
        apply(files.user, false);
    }
    return settings;
}

const HostConfig& Hosts() { return settings().hosts; }

const std::vector<ConfigProblem>& ConfigProblems() { return settings().problems; }

void SetHostsForTesting(const HostConfig& hosts) { settingsSlot() = HostSettings{hosts, {}}; }

void ForgetHostsForTesting() { settingsSlot().reset(); }

std::string FormatConfigProblems(const std::vector<ConfigProblem>& problems) {
    std::string lines;
    for (const ConfigProblem& p : problems) {
        lines += p.file;
        if (p.line > 0) lines += ":" + std::to_string(p.line);
        lines += ": " + p.what + "\n";
    }
    return lines;
}

}  // namespace tarvelle::portal
