#pragma once

#include <string>

#include "text/text.h"

namespace tarvelle::portal {

// The process-wide texts of the shell: addresses and files it works out
// once, the identity key and the reader's address. (An article's materials
// travel as one value, not through here.) All start empty; ReleaseGlobals
// empties them in this order at exit. The paths are the operating
// system's (UTF-8): a folder's name need not be one that code page 936 can
// spell.
struct GlobalTexts {
    text::Text ListHot24hUrl;
    std::string CoverImagePath;
    std::string VideoFilePath;  // where a WeChat-hosted video's file is saved
    text::Text ListNewestUrl;
    text::Text ReaderUrl;
    text::Text PortalBase;
    text::Text ListPopular7dUrl;
    text::Text ListTopMonthUrl;
    text::Text IdentityKey;
    std::string KeyFilePath;
    text::Text VersionTag;
};

GlobalTexts& Globals();
void ReleaseGlobals();

}  // namespace tarvelle::portal
