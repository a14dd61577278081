#include "materials/post_action.h"

#include <QApplication>
#include <QFuture>
#include <QtConcurrent/QtConcurrent>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "http/read_url.h"
#include "materials/copy_window.h"
#include "materials/materials.h"
#include "platform/files.h"
#include "platform/window_layer.h"
#include "portal/config.h"
#include "portal/globals.h"

namespace tarvelle::materials {

namespace {

// One press of the post button, shared by the GUI thread and the worker.
struct PostJob {
    std::atomic<bool> cancelled = false;
    QMetaObject::Connection watch;  // the main window's going away gives the job up
};

bool& running() {
    static bool r = false;
    return r;
}

// How long the worker waits for the main browser's page.
constexpr std::chrono::milliseconds kBrowserPageWait{5000};
constexpr std::chrono::milliseconds kCancelCheck{50};

// The main browser's page, asked for on the GUI thread and awaited here, on
// the worker, which stops waiting as soon as the action is given up.
std::optional<Bytes> awaitBrowserPage(const ShellAccess& shell, const std::string& url,
                                      const PostJob& job) {
    auto answer = std::make_shared<std::promise<std::optional<Bytes>>>();
    std::future<std::optional<Bytes>> page = answer->get_future();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [ask = shell.browserPage, url, answer] {
        ask(QString::fromStdString(url), [answer](std::optional<Bytes> html) {
            try {
                answer->set_value(std::move(html));
            } catch (const std::future_error&) {  // answered twice: the first answer stands
            }
        });
    });
    for (auto waited = std::chrono::milliseconds(0); waited < kBrowserPageWait && !job.cancelled;
         waited += kCancelCheck) {
        if (page.wait_for(kCancelCheck) != std::future_status::ready) continue;
        try {
            return page.get();
        } catch (const std::future_error&) {  // never answered
            return std::nullopt;
        }
    }
    return std::nullopt;
}

Io ioFor(const std::shared_ptr<PostJob>& job, const ShellAccess& shell, bool browserMayStandIn) {
    Io io;
    io.read = [job](const std::string& url, const std::string& agent) {
        if (job->cancelled) return Fetched{};
        http::UrlRead r = http::ReadUrl(url, {agent, &job->cancelled});
        return Fetched{std::move(r.body), r.status};
    };
    if (shell.browserUserAgent) io.browserUserAgent = shell.browserUserAgent();
    if (browserMayStandIn && shell.browserPage) {
        io.browserPage = [job, shell](const std::string& url) {
            return awaitBrowserPage(shell, url, *job);
        };
    }
    return io;
}

// The end of an action, on the GUI thread: the materials are stored now or
// never.
void finish(const std::shared_ptr<PostJob>& job, Extraction x) {
    running() = false;
    QObject::disconnect(job->watch);
    QApplication::restoreOverrideCursor();
    const ShellAccess& shell = shellAccess();
    if (shell.setPostBusy) shell.setPostBusy(false);
    QWidget* main = platform::LoadedWindow(platform::kMainWindow);
    if (job->cancelled || !main) return;

    if (x.outcome != Outcome::Extracted) {
        // The verification is passed in the main browser, on the article itself.
        if (x.outcome == Outcome::Verification && !x.materials.articleUrl.empty() &&
            shell.openInBrowser) {
            shell.openInBrowser(QString::fromStdString(x.materials.articleUrl));
        }
        platform::ShowMessage(QString::fromStdString(MessageFor(x.outcome)));
        return;
    }
    // An article without a cover empties the file: never an earlier article's cover.
    const std::string& coverPath = portal::Globals().CoverImagePath;
    if (const std::error_code error = platform::WriteFile(coverPath, x.cover)) {
        platform::ShowMessage(QString::fromStdString(CoverNotSavedMessage(coverPath, error)));
        return;
    }
    if (!x.cover.empty()) x.materials.coverFile = coverPath;

    platform::ReloadWindow(platform::kMaterialCopyWindow);
    if (auto* copy = qobject_cast<MaterialCopyWindow*>(
            platform::LoadedWindow(platform::kMaterialCopyWindow))) {
        copy->setMaterials(std::move(x.materials));
    }
    main->hide();
}

}  // namespace

ShellAccess& shellAccess() {
    static ShellAccess access;
    return access;
}

bool PostRunning() { return running(); }

void PostToPlatform() {
    // A second press would mix two articles' materials.
    if (running()) return;
    const QPointer<platform::LayerWindow> main = platform::LoadedWindow(platform::kMainWindow);
    if (!main) return;
    running() = true;
    const ShellAccess& shell = shellAccess();
    if (shell.setPostBusy) shell.setPostBusy(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);

    auto job = std::make_shared<PostJob>();
    // Closing the main window (Esc or its close box) gives the action up.
    job->watch =
        QObject::connect(main, &platform::LayerWindow::unloading, [job] { job->cancelled = true; });
    const std::string address =
        shell.addressBarText ? shell.addressBarText().toStdString() : std::string();
    const Hosts hosts = HostsFrom(portal::Hosts());
    // The browser's page stands in only for the article it shows itself.
    const Io io = ioFor(job, shell, !IsPortalAddress(address, hosts));

    QtConcurrent::run([address, hosts, io] {
        return ExtractFromAddress(address, hosts, io);
    }).then(QCoreApplication::instance(), [job](QFuture<Extraction> done) {
        finish(job, done.takeResult());
    });
}

}  // namespace tarvelle::materials
