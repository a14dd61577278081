#pragma once

#include <string>

#include "text/text.h"

namespace tarvelle::portal {

// The process-wide texts through which the windows hand data to each other.
// All start empty; ReleaseGlobals empties them in this order at exit. The two
// paths are the operating system's (UTF-8): a folder's name need not be one
// that code page 936 can spell.
struct GlobalTexts {
    text::Text ListHot24hUrl;
    std::string CoverImagePath;
    text::Text ListNewestUrl;
    text::Text ReaderUrl;
    text::Text PortalBase;
    text::Text VideoUrl;
    text::Text ListPopular7dUrl;
    text::Text ArticleTitle;
    text::Text ArticleUrl;
    text::Text ListTopMonthUrl;
    text::Text IdentityKey;
    std::string KeyFilePath;
    text::Text VersionTag;
};

GlobalTexts& Globals();
void ReleaseGlobals();

}  // namespace tarvelle::portal
