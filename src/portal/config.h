#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace tarvelle::portal {

// Hosts the tool talks to. Compiled-in defaults, overridden by the [hosts]
// group of tarvelle.ini (or of the file named by TARVELLE_CONFIG).
struct HostConfig {
    text::Text portal = "www.morisk.example";
    text::Text wechat = "mp.weixin.qq.com";
    text::Text videoPlayer = "v.qq.com";
    text::Text weishiEmbed = "weishi.qq.com";
    text::Text weishiPage = "weishi.qq.com";
};

// Reads the [hosts] group of an INI text. Unknown groups, keys and lines are
// skipped; a key that is missing or empty keeps its default.
HostConfig ParseHostConfig(std::string_view ini);

// TARVELLE_CONFIG when set and non-empty, else tarvelle.ini beside the program.
std::string ConfigFilePath();

// The configuration file's hosts; the defaults when it is missing or unreadable.
HostConfig LoadHostConfig(const std::string& path);

// The hosts of this run, read once on first use.
const HostConfig& Hosts();
void SetHostsForTesting(const HostConfig& hosts);

}  // namespace tarvelle::portal
