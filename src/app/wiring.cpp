/*
 * Connects the main window to the parts of the tool that act on it: the post and QR actions go
 * into the main window's hooks, and materials::shellAccess gets lambdas that reach the address
 * bar, browser and post button. Every lambda looks the main window up through the window layer
 * when called, so it returns an empty value or does nothing while the main window is not loaded.
 */
#include "app/wiring.h"

#include <QWebEngineProfile>
#include <functional>
#include <optional>

#include "app/browser.h"
#include "app/main_window.h"
#include "app/qr_action.h"
#include "app/reader_window.h"
#include "materials/copy_window.h"
#include "materials/post_action.h"
#include "platform/qt_text.h"

namespace tarvelle::app {
namespace {

MainWindow* mainWindow() {
    return qobject_cast<MainWindow*>(platform::LoadedWindow(platform::kMainWindow));
}

// The main browser's HTML as it holds it now, scripts included, when it has
// finished loading exactly `address`.
void browserPage(const QString& address, std::function<void(std::optional<text::Bytes>)> reply) {
    MainWindow* main = mainWindow();
    // Replies at once with nullopt when there is no main window or its browser is still loading or
    // shows another address; otherwise the reply comes later, from toHtml's callback, as UTF-8
    // bytes.
    if (!main || !main->browserIdleAt(address)) {
        reply(std::nullopt);
        return;
    }
    main->browser()->page()->toHtml(
        [reply](const QString& html) { reply(html.toUtf8().toStdString()); });
}

}  // namespace

void WireSubsystems() {
    mainWindowHooks().postClicked = &materials::PostToPlatform;
    materials::RegisterMaterialCopyWindow();
    mainWindowHooks().qrClicked = &ShowAddressQrCode;
    mainWindowHooks().qrPicturePressed = &HideAddressQrCode;

    auto& shell = materials::shellAccess();
    // An empty QString stands for both an empty address bar and no main window.
    shell.addressBarText = [] {
        MainWindow* main = mainWindow();
        return main ? main->addressBar()->text() : QString();
    };
    shell.browserUserAgent = [] {
        MainWindow* main = mainWindow();
        return main ? main->browser()->page()->profile()->httpUserAgent().toStdString()
                    : std::string();
    };
    shell.browserPage = &browserPage;
    shell.openInBrowser = [](const QString& address) {
        if (MainWindow* main = mainWindow()) main->browser()->navigate(address);
    };
    shell.openReader = [](const QString& address) {
        OpenReaderWindow(platform::FromQString(address));
    };
    shell.setPostBusy = [](bool busy) {
        if (MainWindow* main = mainWindow()) main->setPostBusy(busy);
    };
}

}  // namespace tarvelle::app
