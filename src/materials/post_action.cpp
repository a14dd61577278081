#include "materials/post_action.h"

#include <QPointer>
#include <QScopeGuard>
#include <atomic>

#include "http/read_url.h"
#include "materials/body.h"
#include "materials/materials.h"
#include "platform/background.h"
#include "platform/files.h"
#include "platform/wait_cursor.h"
#include "platform/window_layer.h"
#include "portal/config.h"
#include "portal/globals.h"

namespace tarvelle::materials {

namespace {

std::string& postedBody() {
    static std::string body;
    return body;
}

}  // namespace

ShellAccess& shellAccess() {
    static ShellAccess access;
    return access;
}

const std::string& PostedArticleBody() { return postedBody(); }

void PostToPlatform() {
    // The video extraction lets other handlers run; a second press meanwhile
    // would mix two articles' materials, so it is let go.
    static bool running = false;
    if (running) return;
    running = true;
    const auto done = qScopeGuard([] { running = false; });

    auto& globals = portal::Globals();
    globals.ArticleTitle = {};
    globals.VideoUrl = {};
    globals.ArticleUrl = {};
    postedBody().clear();

    const QPointer<platform::LayerWindow> main = platform::LoadedWindow(platform::kMainWindow);
    if (!main) return;
    const ShellAccess& shell = shellAccess();
    if (shell.setPostBusy) shell.setPostBusy(true);
    const auto notBusy = qScopeGuard([&shell] {
        if (shell.setPostBusy) shell.setPostBusy(false);
    });

    // Closing the main window (Esc or its close box) gives the action up.
    std::atomic<bool> cancelled = false;
    QObject watch;
    QObject::connect(main, &platform::LayerWindow::unloading, &watch, [&] { cancelled = true; });
    const text::Text address = shell.addressBarText ? shell.addressBarText() : text::Text();
    const Hosts hosts = materials::HostsFrom(portal::Hosts());

    Io io;
    io.read = [&cancelled](const text::Text& url, const std::string& agent) {
        if (cancelled) return Fetched{};
        http::UrlRead r = platform::RunInBackground([&] {
            return http::ReadUrl(url, {agent, &cancelled});
        });
        return Fetched{std::move(r.body), r.status};
    };
    // `path` is CoverImagePath, the system's own path, passed on byte for byte.
    io.writeFile = [&cancelled](const text::Text& path, const text::Bytes& bytes) {
        return !cancelled && platform::WriteFileBytes(path.str(), bytes);
    };
    if (shell.browserUserAgent) io.browserUserAgent = shell.browserUserAgent();
    // The browser's page stands in only for the article it shows itself.
    if (!IsPortalAddress(address, hosts)) io.browserPage = shell.browserPage;

    ArticleMaterials found;
    Outcome outcome;
    std::string body;
    {
        const platform::WaitCursor wait;
        outcome = ExtractFromAddress(address, globals.CoverImagePath, hosts, io, found);
        // An HTML parser's time grows with a page's nesting: off the GUI thread too.
        if (outcome == Outcome::Extracted) {
            body = platform::RunInBackground([&found] { return ExtractArticleBody(found.page); });
        }
    }
    // Every way the main window goes away has raised `unloading`.
    if (cancelled) return;
    globals.ArticleUrl = found.articleUrl;
    globals.ArticleTitle = found.title;
    globals.VideoUrl = found.videoUrl;
    postedBody() = std::move(body);

    if (outcome != Outcome::Extracted) {
        // The verification is passed in the main browser, on the article itself.
        if (outcome == Outcome::Verification && !found.articleUrl.empty() && shell.openInBrowser) {
            shell.openInBrowser(found.articleUrl);
        }
        platform::ShowMessage(MessageFor(outcome));
        return;
    }
    platform::ReloadWindow(platform::kMaterialCopyWindow);
    main->hide();
}

}  // namespace tarvelle::materials
