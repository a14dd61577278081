/*
 * A small tool window that stays on top and holds one Browser, which opens the address kept in the
 * globals' ReaderUrl when the window layer creates it. OpenReaderWindow stores that address, then
 * asks the layer to reload the window, so created() places the window and then navigates. After
 * each successful load, selectArticleBody runs a script in the page that reveals and selects the
 * article body, and the browser takes focus only when the script found one.
 */
#include "app/reader_window.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/browser.h"
#include "platform/placement.h"
#include "platform/qt_text.h"
#include "portal/globals.h"

namespace tarvelle::app {

ReaderWindow::ReaderWindow()
    : LayerWindow(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setObjectName("ReaderWindow");
    setWindowTitle("Morisk");
    // The size and centre on the primary screen hold only until place() runs from created().
    setFixedSize(310, 215);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
    m_browser = new Browser(this);
    m_browser->setObjectName(QString::fromUtf8("互联网浏览器1"));
    m_browser->setGeometry(0, 0, 304, 184);
    connect(m_browser, &QWebEngineView::loadFinished, this, &ReaderWindow::selectArticleBody);
}

void ReaderWindow::selectArticleBody(bool ok) {
    if (!ok) return;
    // An article's body is hidden until its own scripts show it, and its
    // images wait for a scroll: show both and select the body, so that what
    // "复制正文" copied is in sight and one Ctrl+C copies it again.
    static const QString kSelectBody = QStringLiteral(R"((function () {
    var body = document.getElementById('js_content');
    if (!body) return false;
    body.style.visibility = 'visible';
    body.style.opacity = '1';
    body.querySelectorAll('img[data-src]').forEach(function (img) {
        if (!img.getAttribute('src')) img.setAttribute('src', img.getAttribute('data-src'));
    });
    var range = document.createRange();
    range.selectNodeContents(body);
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    body.scrollIntoView();
    return true;
})())");
    // The script returns false when the page has no js_content element; then the selection is
    // untouched and focus stays where it was.
    m_browser->page()->runJavaScript(kSelectBody, [this](const QVariant& selected) {
        if (selected.toBool()) m_browser->setFocus();
    });
}

void ReaderWindow::created() {
    place();
    // Navigation comes after place(), so the page loads into the browser at its final size.
    m_browser->navigate(platform::ToQString(portal::Globals().ReaderUrl));
}

void ReaderWindow::place() { platform::PlaceReaderWindow(this, m_browser); }

void ReaderWindow::placeAgain() { place(); }

void OpenReaderWindow(const text::Text& address) {
    // ReaderUrl is set before the reload because the fresh window's created() reads it.
    portal::Globals().ReaderUrl = address;
    platform::ReloadWindow(platform::kReaderWindow);
}

}  // namespace tarvelle::app
