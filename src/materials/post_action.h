#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "text/text.h"

namespace tarvelle::materials {

// What the post action and the copy window need of the main window and the
// reader window. The shell fills it in when it wires the program; a part left
// unset does nothing (or gives nothing).
struct ShellAccess {
    std::function<QString()> addressBarText;
    std::function<std::string()> browserUserAgent;
    // Asks for the main browser's page (UTF-8 HTML, scripts kept) when it has
    // finished loading exactly `address`; `reply` hears of it, or of nothing,
    // later, on the GUI thread.
    std::function<void(const QString& address,
                       std::function<void(std::optional<text::Bytes>)> reply)>
        browserPage;
    // Starts the main browser towards `address`.
    std::function<void(const QString& address)> openInBrowser;
    // A fresh reader window on `address`, replacing any earlier one.
    std::function<void(const QString& address)> openReader;
    // The post button shows that the action runs (true) or has ended.
    std::function<void(bool busy)> setPostBusy;
};
ShellAccess& shellAccess();

// The post button of the main window: resolves and extracts the article
// behind the address bar off the GUI thread, which goes on handling events,
// and when that is done saves the cover and swaps the main window for a
// fresh material copy window holding the materials. A page that is no
// article ends it with a message and changes nothing. Closing the main
// window gives the action up at once, without a trace. A press while an
// action runs is let go.
void PostToPlatform();

// True from a press of the post button until its action has ended.
bool PostRunning();

}  // namespace tarvelle::materials
