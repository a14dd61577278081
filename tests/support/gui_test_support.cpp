/*
 * Prepares the process for GUI tests. prepareGuiEnvironment fixes platform settings before the
 * application object exists. DemoEnvironment::start starts a local portal, then points the run
 * directory, config and cache locations, hosts and screen at temporary folders and that portal.
 * The remaining helpers answer message boxes and save screenshots. The path helpers build on
 * start's temporary folders and portal host.
 */
#include "gui_test_support.h"

#include <QFile>
#include <QPushButton>
#include <QScreen>

#include "platform/files.h"
#include "platform/qt_text.h"
#include "platform/screen.h"
#include "portal/config.h"

namespace tarvelle::testing {

void prepareGuiEnvironment() {
    // An explicit QT_QPA_PLATFORM is kept; only an unset or empty one becomes offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool DemoEnvironment::start() {
    // An invalid temporary folder or a failed portal start returns before any global setting is
    // changed.
    if (!m_runDir.isValid() || !m_userDir.isValid() || !m_portal.start()) return false;
    platform::SetRunDirectoryForTesting(m_runDir.path().toStdString());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_userDir.filePath("config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_userDir.filePath("cache")));
    qunsetenv("TARVELLE_CONFIG");
    portal::SetHostsForTesting(portal::ParseHostConfig(m_portal.configIni()));
    // A fixed 1920 × 1080 screen with a 40-pixel bottom taskbar keeps screen geometry independent
    // of the real display.
    platform::SetScreenSource(std::make_shared<platform::FixedScreenSource>(
        platform::ScreenWithBottomTaskbar(1920, 1080, 40)));
    return true;
}

QString DemoEnvironment::userConfigFile(const QString& name) const {
    return m_userDir.filePath("config/tarvelle/" + name);
}

QString DemoEnvironment::userCacheFile(const QString& name) const {
    return m_userDir.filePath("cache/tarvelle/" + name);
}

QString DemoEnvironment::portalUrl(const QString& tail) const {
    return QString::fromStdString("http://" + m_portal.portalHost()) + tail;
}

// Polls every 30 ms for as long as the object lives.
MessageAnswerer::MessageAnswerer(std::function<void(QMessageBox*)> seen) : m_seen(std::move(seen)) {
    connect(&m_timer, &QTimer::timeout, this, &MessageAnswerer::answer);
    m_timer.start(30);
}

// Each tick looks at the active modal widget. If it is a visible message box, the callback sees it
// first and then its OK button is clicked.
void MessageAnswerer::answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    if (m_seen) m_seen(box);
    box->button(QMessageBox::Ok)->click();
}

// Does nothing unless TARVELLE_SCREENSHOT_DIR is set. Otherwise it processes events for 1.5 s,
// then saves the whole primary screen there as name.png.
void saveScreen(const char* name) {
    const QString dir = qEnvironmentVariable("TARVELLE_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QTest::qWait(1500);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        screen->grabWindow(0).save(dir + "/" + name + ".png");
    }
}

}  // namespace tarvelle::testing
