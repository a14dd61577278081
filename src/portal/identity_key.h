#pragma once

#include <string>

#include "text/text.h"

namespace tarvelle::portal {

// The user's own key.txt ($XDG_CONFIG_HOME/tarvelle/key.txt) when there is
// one, else the one beside the program. An OS path.
std::string IdentityKeyFile();

// The key file's bytes up to the first zero byte; empty when it cannot be read.
text::Text ReadIdentityKey(const std::string& keyFilePath);

}  // namespace tarvelle::portal
