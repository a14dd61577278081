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
    setFixedSize(310, 215);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
    m_browser = new Browser(this);
    m_browser->setObjectName(QString::fromUtf8("互联网浏览器1"));
    m_browser->setGeometry(0, 0, 304, 184);
}

void ReaderWindow::created() {
    place();
    m_browser->navigate(platform::ToQString(portal::Globals().ReaderUrl));
}

void ReaderWindow::place() { platform::PlaceReaderWindow(this, m_browser); }

void ReaderWindow::placeAgain() { place(); }

void OpenReaderWindow(const text::Text& address) {
    portal::Globals().ReaderUrl = address;
    platform::ReloadWindow(platform::kReaderWindow);
}

}  // namespace tarvelle::app
