#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace tarvelle::portal {

// Hosts the tool talks to. Compiled-in defaults, overridden key by key by the
// [hosts] group of the settings files.
struct HostConfig {
    text::Text portal = "www.morisk.example";
    text::Text wechat = "mp.weixin.qq.com";
    text::Text videoPlayer = "v.qq.com";
    text::Text weishiEmbed = "weishi.qq.com";
    text::Text weishiPage = "weishi.qq.com";
};

// Something in a settings file that was not used. The rest of the file is.
struct ConfigProblem {
    std::string file;  // OS path
    int line = 0;      // 1-based; 0 for the file as a whole
    std::string what;  // in English, UTF-8, for the command line
};

// Reads the [hosts] group of an INI text (code page 936) over `hosts`, key by
// key. Other groups are left to others; a line of [hosts] that is no
// "key = value", an unknown or empty key, an empty value and a key before any
// group are skipped, and added to `problems` under `file`.
void ApplyHostConfig(std::string_view ini, HostConfig& hosts, const std::string& file,
                     std::vector<ConfigProblem>& problems);

// The defaults with one INI text over them.
HostConfig ParseHostConfig(std::string_view ini);

// The settings files of a run, all OS paths. TARVELLE_CONFIG, when set and not
// empty, names the one file read; else tarvelle.ini beside the program (the
// maker's) is read first and the user's own tarvelle.ini over it.
struct ConfigFiles {
    std::string named;  // TARVELLE_CONFIG; empty when unset
    std::string maker;  // empty when `named` is set
    std::string user;   // empty when `named` is set or no home folder is known
};
ConfigFiles FindConfigFiles();

struct HostSettings {
    HostConfig hosts;
    std::vector<ConfigProblem> problems;
};

// The files of `files` in their order over the defaults. A missing maker's or
// user's file is no problem; a missing file named by TARVELLE_CONFIG is.
HostSettings LoadHostSettings(const ConfigFiles& files);

// The hosts of this run, read once on first use, and what could not be used
// on the way.
const HostConfig& Hosts();
const std::vector<ConfigProblem>& ConfigProblems();
void SetHostsForTesting(const HostConfig& hosts);
// The next Hosts() reads the files again.
void ForgetHostsForTesting();

// One line each, "FILE:LINE: what" ("FILE: what" for a whole file), for
// standard error.
std::string FormatConfigProblems(const std::vector<ConfigProblem>& problems);

}  // namespace tarvelle::portal
