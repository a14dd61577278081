#pragma once

#include <string>

#include "text/text.h"

namespace tarvelle::portal {

// The key file's bytes up to the first zero byte; empty when it cannot be read.
text::Text ReadIdentityKey(const std::string& keyFilePath);

}  // namespace tarvelle::portal
