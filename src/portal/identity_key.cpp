#include "portal/identity_key.h"

#include "platform/files.h"
#include "text/primitives.h"

namespace tarvelle::portal {

text::Text ReadIdentityKey(const std::string& keyFilePath) {
    return text::TextFromBytes(platform::ReadFileBytes(keyFilePath));
}

}  // namespace tarvelle::portal
