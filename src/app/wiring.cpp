#include "app/wiring.h"

#include <QEventLoop>
#include <QTimer>
#include <QWebEngineProfile>
#include <memory>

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
std::optional<text::Bytes> browserPage(const text::Text& address) {
    MainWindow* main = mainWindow();
    if (!main || !main->browserIdleAt(platform::ToQString(address))) return std::nullopt;
    struct Reply {
        QEventLoop loop;
        std::optional<QString> html;
    };
    auto reply = std::make_shared<Reply>();
    main->browser()->page()->toHtml([weak = std::weak_ptr<Reply>(reply)](const QString& html) {
        if (auto r = weak.lock()) {
            r->html = html;
            r->loop.quit();
        }
    });
    QTimer::singleShot(5000, &reply->loop, &QEventLoop::quit);
    reply->loop.exec();
    if (!reply->html) return std::nullopt;
    return reply->html->toUtf8().toStdString();
}

}  // namespace

void WireSubsystems() {
    mainWindowHooks().postClicked = &materials::PostToPlatform;
    materials::RegisterMaterialCopyWindow();
    mainWindowHooks().qrClicked = &ShowAddressQrCode;
    mainWindowHooks().qrPicturePressed = &HideAddressQrCode;

    auto& shell = materials::shellAccess();
    shell.addressBarText = [] {
        MainWindow* main = mainWindow();
        return main ? platform::FromQString(main->addressBar()->text()) : text::Text();
    };
    shell.browserUserAgent = [] {
        MainWindow* main = mainWindow();
        return main ? main->browser()->page()->profile()->httpUserAgent().toStdString()
                    : std::string();
    };
    shell.browserPage = &browserPage;
    shell.openInBrowser = [](const text::Text& address) {
        if (MainWindow* main = mainWindow())
            main->browser()->navigate(platform::ToQString(address));
    };
    shell.openReader = &OpenReaderWindow;
    shell.setPostBusy = [](bool busy) {
        if (MainWindow* main = mainWindow()) main->setPostBusy(busy);
    };
}

}  // namespace tarvelle::app
