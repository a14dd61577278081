#include "materials/post_action.h"

#include <QPointer>

#include "http/read_url.h"
#include "materials/materials.h"
#include "platform/files.h"
#include "platform/wait_cursor.h"
#include "platform/window_layer.h"
#include "portal/config.h"
#include "portal/globals.h"

namespace tarvelle::materials {

ShellAccess& shellAccess() {
    static ShellAccess access;
    return access;
}

void PostToPlatform() {
    // The video extraction lets other handlers run; a second press meanwhile
    // would mix two articles' materials, so it is let go.
    static bool running = false;
    if (running) return;
    running = true;
    struct Done {
        ~Done() { running = false; }
    } done;

    auto& globals = portal::Globals();
    globals.ArticleTitle = {};
    globals.VideoUrl = {};
    globals.ArticleUrl = {};

    const QPointer<platform::LayerWindow> main = platform::LoadedWindow(platform::kMainWindow);
    if (!main) return;
    const ShellAccess& shell = shellAccess();
    const text::Text address = shell.addressBarText ? shell.addressBarText() : text::Text();
    const Hosts hosts = materials::HostsFrom(portal::Hosts());

    Io io;
    io.read = [](const text::Text& url, const std::string& agent) {
        http::UrlRead r = http::ReadUrl(url, {agent});
        return Fetched{std::move(r.body), r.status};
    };
    io.writeFile = platform::WriteFileBytes;
    if (shell.browserUserAgent) io.browserUserAgent = shell.browserUserAgent();
    // The browser's page stands in only for the article it shows itself.
    if (!IsPortalAddress(address, hosts)) io.browserPage = shell.browserPage;

    ArticleMaterials found;
    Outcome outcome;
    {
        const platform::WaitCursor wait;
        outcome = ExtractFromAddress(address, globals.CoverImagePath, hosts, io, found);
    }
    globals.ArticleUrl = found.articleUrl;
    globals.ArticleTitle = found.title;
    globals.VideoUrl = found.videoUrl;

    if (outcome != Outcome::Extracted) {
        // The verification is passed in the main browser, on the article itself.
        if (outcome == Outcome::Verification && !found.articleUrl.empty() && shell.openInBrowser) {
            shell.openInBrowser(found.articleUrl);
        }
        platform::ShowMessage(MessageFor(outcome));
        return;
    }
    // The user may have closed the main window while the frames were read.
    if (!main || !platform::IsWindowLoaded(platform::kMainWindow)) return;
    platform::ReloadWindow(platform::kMaterialCopyWindow);
    main->hide();
}

}  // namespace tarvelle::materials
