#pragma once

#include "text/text.h"

namespace tarvelle::portal {

// The key file's bytes up to the first zero byte; empty when it cannot be read.
text::Text ReadIdentityKey(const text::Text& keyFilePath);

}  // namespace tarvelle::portal
