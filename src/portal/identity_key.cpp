/*
 * Finds key.txt, preferring the user's copy over the program's, and reads it as text.
 */
#include "portal/identity_key.h"

#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "text/primitives.h"

namespace tarvelle::portal {

std::string IdentityKeyFile() {
    if (const std::string folder = platform::UserConfigFolder(); !folder.empty()) {
        const std::string own = platform::JoinPath(folder, "key.txt");
        std::error_code ec;
        // An error while checking counts as no file, so the path beside the program is returned
        // whether or not that file exists.
        if (std::filesystem::exists(own, ec)) return own;
    }
    return platform::BesideProgram("key.txt");
}

text::Text ReadIdentityKey(const std::string& keyFilePath) {
    return text::TextFromBytes(platform::ReadFileBytes(keyFilePath));
}

}  // namespace tarvelle::portal
