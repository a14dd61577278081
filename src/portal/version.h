#pragma once

#include "tarvelle_version.h"

namespace tarvelle::portal {

// The running version as the portal's version page names it.
inline constexpr const char* kVersionTag = build::kVersionTag;
// The main window's caption before the version is appended.
inline constexpr const char* kMainCaption = "Tarvelle-Morisk-";

}  // namespace tarvelle::portal
