#pragma once

#include <chrono>
#include <optional>

#include "text/text.h"

namespace tarvelle::http {

// Reads the portal's version page with RequestPage; true when the user must
// be told "通知：有新版本发布": the page was read, its title found, and the
// version tag is not in it. The GUI shows the box. A check that does not end
// within `timeLimit` says nothing.
bool CheckForNewVersion(const text::Text& versionPageUrl, const text::Text& versionTag,
                        std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);

}  // namespace tarvelle::http
