#pragma once

#include <functional>
#include <optional>
#include <string>

#include "text/text.h"

namespace tarvelle::materials {

// What the post action and the copy window need of the main window and the
// reader window. The shell fills it in when it wires the program; a part left
// unset does nothing (or gives nothing).
struct ShellAccess {
    std::function<text::Text()> addressBarText;
    std::function<std::string()> browserUserAgent;
    // The main browser's page (UTF-8 HTML, scripts kept) when it has finished
    // loading exactly `address`; nothing otherwise.
    std::function<std::optional<text::Bytes>(const text::Text& address)> browserPage;
    // Starts the main browser towards `address`.
    std::function<void(const text::Text& address)> openInBrowser;
    // A fresh reader window on `address`, replacing any earlier one.
    std::function<void(const text::Text& address)> openReader;
    // The post button shows that the action runs (true) or has ended.
    std::function<void(bool busy)> setPostBusy;
};
ShellAccess& shellAccess();

// The body (UTF-8 HTML, ready to paste) of the article last posted; empty
// when it had none.
const std::string& PostedArticleBody();

// The post button of the main window: resolves and extracts the article
// behind the address bar, writes the cover beside the program, then swaps
// the main window for a fresh material copy window. A page that is no
// article stops it with a message and changes nothing. The reads run off the
// GUI thread, which goes on handling events; closing the main window gives
// them up at once, and the action then ends without a trace.
void PostToPlatform();

}  // namespace tarvelle::materials
