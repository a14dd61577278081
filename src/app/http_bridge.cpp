/*
 * Connects the embedded browser's cookies with the shared HTTP cookie store in both directions,
 * and runs the portal's new-version check off the GUI thread. Cookies that the browser adds or
 * removes are converted with fromBrowser and written to the shared store. Changes in the shared
 * store reach its listener, which converts them back with toBrowser and applies them on the GUI
 * thread. StartCookieSync sets this up once, then has the browser load all its cookies so the ones
 * it already holds reach the shared store.
 */
#include "app/http_bridge.h"

#include <QApplication>
#include <QWebEngineProfile>

#include <QDateTime>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>

#include "http/cookie_store.h"
#include "http/version_check.h"
#include "platform/background.h"
#include "platform/wait_cursor.h"
#include "portal/addresses.h"

namespace tarvelle::app {

namespace {

http::StoredCookie fromBrowser(const QNetworkCookie& c) {
    http::StoredCookie s;
    s.name = c.name().toStdString();
    s.value = c.value().toStdString();
    std::string domain = c.domain().toStdString();
    // A leading dot marks a domain cookie, and the dot is stripped so the stored domain is always
    // bare: ".example.org" becomes "example.org" with hostOnly false. No domain, or one without
    // the dot, binds the cookie to its host.
    s.hostOnly = domain.empty() || domain.front() != '.';
    if (!s.hostOnly) domain.erase(0, 1);
    s.domain = domain;
    s.path = c.path().isEmpty() ? "/" : c.path().toStdString();
    s.secure = c.isSecure();
    s.httpOnly = c.isHttpOnly();
    // An expiry of 0 stands for a session cookie, and toBrowser then sets no expiration date.
    s.expires = c.isSessionCookie() ? 0 : c.expirationDate().toSecsSinceEpoch();
    return s;
}

QNetworkCookie toBrowser(const http::StoredCookie& s, QUrl* origin) {
    QNetworkCookie c(QByteArray::fromStdString(s.name), QByteArray::fromStdString(s.value));
    if (!s.hostOnly) c.setDomain(QString::fromStdString("." + s.domain));
    c.setPath(QString::fromStdString(s.path.empty() ? std::string("/") : s.path));
    c.setSecure(s.secure);
    c.setHttpOnly(s.httpOnly);
    if (s.expires != 0) c.setExpirationDate(QDateTime::fromSecsSinceEpoch(s.expires));
    *origin = QUrl(QString::fromStdString((s.secure ? "https://" : "http://") + s.domain + "/"));
    return c;
}

}  // namespace

bool NewVersionAnnounced(const text::Text& portalBase, const text::Text& versionTag) {
    // The main window waits for the check; an unresponsive portal must not
    // keep it from appearing.
    constexpr std::chrono::milliseconds kWaitAtMost{3000};
    const platform::WaitCursor wait;
    const text::Text page = portal::VersionPageUrl(portalBase);
    return platform::RunInBackground(
        [&] { return http::CheckForNewVersion(page, versionTag, kWaitAtMost); });
}

void StartCookieSync(QWebEngineProfile* profile) {
    // Only the first call with a non-null profile makes the connections. A null profile returns
    // without setting the guard.
    static bool started = false;
    if (!profile || started) return;
    started = true;
    QWebEngineCookieStore* browserStore = profile->cookieStore();
    auto& shared = http::CookieStore::shared();
    QObject::connect(
        browserStore, &QWebEngineCookieStore::cookieAdded,
        [](const QNetworkCookie& c) { http::CookieStore::shared().set(fromBrowser(c)); });
    QObject::connect(
        browserStore, &QWebEngineCookieStore::cookieRemoved,
        [](const QNetworkCookie& c) { http::CookieStore::shared().remove(fromBrowser(c)); });
    // Shared-store changes may come from any thread, so each one is copied into a closure that
    // runs on the browser store's thread.
    shared.setListener([browserStore](const http::StoredCookie& s, bool removed) {
        // Reads run on worker threads; the browser's store lives on the GUI thread.
        QMetaObject::invokeMethod(browserStore, [browserStore, s, removed] {
            QUrl origin;
            const QNetworkCookie c = toBrowser(s, &origin);
            if (removed) {
                browserStore->deleteCookie(c, origin);
            } else {
                browserStore->setCookie(c, origin);
            }
        });
    });
    // Called after the connections exist, so every cookie the browser already holds arrives
    // through cookieAdded.
    browserStore->loadAllCookies();
}

}  // namespace tarvelle::app
