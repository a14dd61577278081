// The application shell on its real windows, with the demo portal on loopback.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <filesystem>
#include <fstream>

#include "app/browser.h"
#include "app/main_window.h"
#include "app/reader_window.h"
#include "app/shell.h"
#include "app/skin.h"
#include "gui_test_support.h"
#include "platform/files.h"
#include "platform/placement.h"
#include "platform/qt_text.h"
#include "platform/screen.h"
#include "platform/window_layer.h"
#include "portal/config.h"
#include "portal/globals.h"
#include "text/codepage.h"
#include "text/extract.h"

#include <QElapsedTimer>
#include <QNetworkCookie>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <algorithm>
#include <memory>

#include "http/cookie_store.h"
#include "http/read_url.h"

using namespace tarvelle;
using platform::kMainWindow;
using platform::kMaterialCopyWindow;
using platform::kReaderWindow;

namespace {

// Milliseconds allowed for each page load or title wait.
constexpr int kLoadTimeout = 15000;

// Stands in for the material copy window of the materials code: the same
// form size, placed the same way.
class FakeCopyWindow : public platform::LayerWindow {
public:
    // A tool window with no frame, kept on top, fixed at 72x120.
    FakeCopyWindow()
        : LayerWindow(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        setFixedSize(72, 120);
    }
    // Placed when the window layer creates it, so LoadWindow alone puts it in place; the placement
    // test calls the placement directly instead.
    void created() override { platform::PlaceMaterialCopyWindow(this); }
};

// Both overloads turn a value into a QString so QCOMPARE can set it against Qt's strings.
QString q(const text::Text& t) { return platform::ToQString(t); }
QString q(const std::string& path) { return QString::fromStdString(path); }

// Typing into the address bar as a user does: focus, select all, keys.
struct AddressBarCheck {
    QLineEdit* edit;
    // Selecting all first makes the typed keys replace the bar's text instead of adding to it.
    void type(const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

}  // namespace

// Exercises the shell on its real windows. Each test starts with released globals, the usual
// version title, and no key, cover or settings file in any folder, and it ends with every window
// closed and deleted.
class ShellTest : public QObject {
    Q_OBJECT

    testing::DemoEnvironment m_env;
    // Binds into m_env, declared above it, so the environment exists before the reference is
    // taken.
    demo::DemoPortal& m_portal = m_env.portal();
    std::unique_ptr<testing::MessageAnswerer> m_answerer;
    struct Message {
        QString caption, text;
        // mainVisible records whether the main window was on show when the box came up, which
        // tells a notice shown during start-up from a later one.
        bool onlyOk, noIcon, modal, mainVisible;
        QString okCaption;
    };
    QList<Message> m_messages;
    // How many times the program-end handler has run in the current test; reset in init.
    int m_programEnds = 0;

    app::MainWindow* mainWindow() {
        return qobject_cast<app::MainWindow*>(platform::LoadedWindow(kMainWindow));
    }
    app::ReaderWindow* readerWindow() {
        return qobject_cast<app::ReaderWindow*>(platform::LoadedWindow(kReaderWindow));
    }
    template <class T = QPushButton>
    T* control(QWidget* window, const char* name) {
        return window->findChild<T*>(QString::fromUtf8(name));
    }
    QString runFile(const char* name) { return m_env.runFile(QString::fromUtf8(name)); }
    // Makes the folder first; binary mode keeps "\r\n" as written, which the key tests depend on.
    static void writeFile(const QString& path, const std::string& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
    }
    void writeRunFile(const char* name, const std::string& bytes) {
        writeFile(runFile(name), bytes);
    }
    QString portalUrl(const QString& tail) { return m_env.portalUrl(tail); }
    // Counts the portal's logged requests whose address contains the part; tests compare counts
    // before and after an action or against a minimum.
    int portalRequestsFor(const std::string& part) {
        int n = 0;
        for (const auto& r : m_portal.portalRequests()) n += r.find(part) != std::string::npos;
        return n;
    }
    // onlyOk holds when Ok is the one button, and okCaption is empty when there is no Ok button.
    void recordMessage(QMessageBox* box) {
        app::MainWindow* main = mainWindow();
        m_messages.append(
            {box->windowTitle(), box->text(),
             box->buttons().size() == 1 && box->button(QMessageBox::Ok),
             box->icon() == QMessageBox::NoIcon, box->windowModality() == Qt::ApplicationModal,
             main && main->isVisible(),
             box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->text() : QString()});
    }
    // Loads the main window and waits until the home page is in its address bar.
    app::MainWindow* startMainWindow() {
        // Null when the window fails to load or when the home page aid=1629 never reaches its
        // address bar.
        platform::LoadWindow(kMainWindow);
        app::MainWindow* main = mainWindow();
        if (main &&
            !QTest::qWaitFor([main] { return main->addressBar()->text().contains("aid=1629"); },
                             kLoadTimeout)) {
            return nullptr;
        }
        return main;
    }
    static QString pageText(app::MainWindow* w) {
        // The text arrives in a callback; the shared pointer keeps it alive should the callback
        // come after a timed-out wait has returned. An empty page counts the same as a timeout.
        auto text = std::make_shared<QString>();
        w->browser()->page()->toPlainText([text](const QString& t) { *text = t; });
        if (!QTest::qWaitFor([text] { return !text->isEmpty(); }, kLoadTimeout)) return {};
        return *text;
    }
    void closeEverything() {
        // The copy and reader windows go before the main one, and the wait covers all three, since
        // closing does not unload at once.
        for (const char* name : {kMaterialCopyWindow, kReaderWindow, kMainWindow}) {
            if (auto* w = platform::LoadedWindow(name)) w->close();
        }
        QTRY_VERIFY(!platform::IsWindowLoaded(kMainWindow) &&
                    !platform::IsWindowLoaded(kReaderWindow) &&
                    !platform::IsWindowLoaded(kMaterialCopyWindow));
        // Deferred deletes are flushed so the next test loads new window objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_env.start());
        // Counting the ends instead of acting on them lets the tests check when the program would
        // have ended.
        platform::SetProgramEndHandler([this] { ++m_programEnds; });
        app::RegisterShellWindows();
        // Registered under the copy window's name, so the shell loads and unloads it like any
        // other window.
        platform::RegisterWindow(kMaterialCopyWindow, [] { return new FakeCopyWindow; });
        m_answerer = std::make_unique<testing::MessageAnswerer>(
            [this](QMessageBox* box) { recordMessage(box); });
    }

    void init() {
        portal::ReleaseGlobals();
        m_messages.clear();
        m_programEnds = 0;
        // Some tests change the portal's version title; each test starts from the title that names
        // the running version.
        m_portal.setVersionTitle("Tarvelle v1.3 正式版");
        // Key, cover and settings may sit in the program folder, the user's config folder or the
        // user's cache folder; all are cleared so nothing carries over.
        for (const char* name : {"key.txt", "1.jpg", "tarvelle.ini"}) {
            QFile::remove(runFile(name));
            QFile::remove(m_env.userConfigFile(name));
            QFile::remove(m_env.userCacheFile(name));
        }
    }

    void cleanup() {
        closeEverything();
        platform::SetRunDirectoryWritableForTesting(std::nullopt);
        // Set by the settings-file test; unset so later start-ups look for settings in the usual
        // places.
        qunsetenv("TARVELLE_CONFIG");
    }

    void cleanupTestCase() { m_portal.stop(); }

    // The main window's form: on top, with minimise and close but no maximise, fixed in size, and
    // every control in its place with its text and font.
    void mainWindowIsBuiltAsItsForm() {
        platform::LoadWindow(kMainWindow);
        app::MainWindow* w = mainWindow();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QString("MainWindow"));
        const Qt::WindowFlags flags = w->windowFlags();
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes make the window fixed.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(w->frameGeometry().width(), 368);

        auto* panel = control<QFrame>(w, "外形框1");
        QVERIFY(panel);
        struct Control {
            const char* name;
            bool inPanel;
            QRect geometry;
            const char* text;
            // 0 means the control is not bold; any other value means bold at that pixel size.
            int boldPixels;
        };
        const Control controls[] = {
            {"按钮后退", false, {0, 0, 32, 24}, "←", 29},
            {"编辑框地址栏", false, {33, 0, 270, 24}, nullptr, 0},
            {"按钮前进", false, {304, 0, 32, 24}, "→", 29},
            {"按钮二维码", false, {337, 0, 24, 24}, "", 0},
            {"按钮今日最新", true, {1, 3, 64, 32}, "今日最新", 0},
            {"按钮24小时最火", true, {65, 3, 72, 32}, "24小时最火", 0},
            {"按钮7天热门", true, {137, 3, 64, 32}, "7天热门", 0},
            {"按钮本月最赞", true, {201, 3, 72, 32}, "本月最赞", 0},
            {"按钮发到公众平台", true, {273, 3, 88, 32}, "发到公众平台", 12},
            {"标签1",
             true,
             {8, 35, 344, 24},
             "这很重要：严禁利用本工具抄袭原创内容，违者，后果自负",
             12},
            {"标签2", true, {73, 56, 240, 24}, "这是一款免费工具，随意使用，随意传播", 12},
            {"按钮视频教程", true, {1, 81, 64, 32}, "视频教程", 0},
            {"按钮联系我们", true, {65, 81, 103, 32}, "联系/关注/更新", 0},
            {"按钮公众号互推", true, {168, 81, 193, 32}, "微信公众号互推", 14},
        };
        for (const auto& c : controls) {
            QWidget* widget = control<QWidget>(w, c.name);
            QVERIFY2(widget, c.name);
            // Controls marked inPanel belong to the lower panel frame; the others sit directly on
            // the window.
            QCOMPARE(widget->parentWidget(), c.inPanel ? static_cast<QWidget*>(panel) : w);
            QCOMPARE(widget->geometry(), c.geometry);
            QVERIFY2(widget->isVisible(), c.name);
            if (c.text) {
                // Only buttons and labels carry text in the list.
                const QString text = qobject_cast<QPushButton*>(widget)
                                         ? qobject_cast<QPushButton*>(widget)->text()
                                         : qobject_cast<QLabel*>(widget)->text();
                QCOMPARE(text, QString::fromUtf8(c.text));
            }
            QCOMPARE(widget->font().bold(), c.boldPixels > 0);
            if (c.boldPixels > 0) QCOMPARE(widget->font().pixelSize(), c.boldPixels);
        }
        // The QR button shows a 14x14 icon instead of text.
        QVERIFY(!control<QPushButton>(w, "按钮二维码")->icon().isNull());
        QCOMPARE(control<QPushButton>(w, "按钮二维码")->iconSize(), QSize(14, 14));

        auto* browser = control<QWidget>(w, "互联网浏览器1");
        QVERIFY(qobject_cast<app::Browser*>(browser));
        // The browser starts at y 26, below the 24-pixel row of the address bar and its buttons.
        QCOMPARE(browser->pos(), QPoint(0, 26));
        QCOMPARE(browser->width(), 360);
        auto* picture = control<QLabel>(w, "图片框1");
        QVERIFY(picture);
        QCOMPARE(picture->geometry(), QRect(28, 32, 300, 300));
        // The picture box stays hidden until a QR code is asked for.
        QVERIFY(picture->isHidden());
        QCOMPARE(panel->x(), 0);
        QCOMPARE(panel->size(), QSize(368, 115));
    }

    // With no key file the key is empty, so both key fields of each list address are empty; the
    // home page is opened at start-up and really requested from the portal.
    void startUpWithoutKeyFile() {
        app::MainWindow* w = startMainWindow();
        QVERIFY(w);
        const auto& g = portal::Globals();
        const QString base = portalUrl("");
        QCOMPARE(w->windowTitle(), QString("Tarvelle-Morisk-v1.3"));
        QCOMPARE(q(g.PortalBase), base);
        QCOMPARE(q(g.VersionTag), QString("v1.3"));
        QCOMPARE(q(g.KeyFilePath), runFile("key.txt"));
        QCOMPARE(q(g.CoverImagePath), runFile("1.jpg"));
        QVERIFY(g.IdentityKey.empty());
        QCOMPARE(q(g.ListNewestUrl),
                 base + "/plus/view.php?aid=565&zhushou=1&list=1&id_guanli=&id_yuangong=");
        QCOMPARE(q(g.ListHot24hUrl),
                 base + "/plus/view.php?aid=565&zhushou=1&list=2&id_guanli=&id_yuangong=");
        QCOMPARE(q(g.ListPopular7dUrl),
                 base + "/plus/view.php?aid=565&zhushou=1&list=3&id_guanli=&id_yuangong=");
        QCOMPARE(q(g.ListTopMonthUrl),
                 base + "/plus/view.php?aid=565&zhushou=1&list=4&id_guanli=&id_yuangong=");
        QCOMPARE(w->addressBar()->text(), base + "/plus/view.php?aid=1629");
        QTRY_VERIFY_WITH_TIMEOUT(portalRequestsFor("/plus/view.php?aid=1629") >= 1, kLoadTimeout);
        // A skin is installed at start-up.
        QVERIFY(!qApp->styleSheet().isEmpty());
        QVERIFY(m_messages.isEmpty());

        // Docked at the right edge over the full height above a 40-pixel taskbar.
        QCOMPARE(w->frameGeometry(), QRect(1552, 0, 368, 1040));
        // The browser height and panel top match the first row of the placement data.
        QCOMPARE(control<QWidget>(w, "互联网浏览器1")->height(), 879);
        QCOMPARE(control<QWidget>(w, "外形框1")->y(), 903);
        testing::saveScreen("main-window-home");
    }

    void startUpWithKeyFile() {
        // The key is kept exactly as read, CR LF included, and goes raw into both key fields of
        // the list addresses.
        writeRunFile("key.txt", "abc\r\n");
        app::MainWindow* w = startMainWindow();
        QVERIFY(w);
        const auto& g = portal::Globals();
        QCOMPARE(g.IdentityKey, text::Text("abc\r\n"));
        QCOMPARE(q(g.ListTopMonthUrl),
                 portalUrl("/plus/view.php?aid=565&zhushou=1&list=4&id_guanli=abc\r\n"
                           "&id_yuangong=abc\r\n"));

        // Changing the file after start-up must not change what the list buttons load.
        writeRunFile("key.txt", "changed");
        QTest::mouseClick(control(w, "按钮今日最新"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w->addressBar()->text().contains("list=1"), kLoadTimeout);
        // Read once at start-up: the browser sends the first key, not the new one.
        QTRY_VERIFY_WITH_TIMEOUT(portalRequestsFor("list=1&id_guanli=abc") >= 1, kLoadTimeout);
        QCOMPARE(portalRequestsFor("changed"), 0);
    }

    // The address bar shows wherever the browser goes: list buttons, links followed in a page, the
    // go button and back.
    void addressBarFollowsTheBrowser() {
        app::MainWindow* w = startMainWindow();
        QVERIFY(w);
        QLineEdit* bar = w->addressBar();
        const auto& g = portal::Globals();
        const std::pair<const char*, const text::Text*> lists[] = {
            {"按钮今日最新", &g.ListNewestUrl},
            {"按钮24小时最火", &g.ListHot24hUrl},
            {"按钮7天热门", &g.ListPopular7dUrl},
            {"按钮本月最赞", &g.ListTopMonthUrl},
        };
        for (auto [button, url] : lists) {
            QTest::mouseClick(control(w, button), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(bar->text(), q(*url), kLoadTimeout);
        }

        // A link followed inside the page, once the page is there.
        QTRY_VERIFY_WITH_TIMEOUT(w->browserIdleAt(q(g.ListTopMonthUrl)), kLoadTimeout);
        // Clicks the first link whose address contains aid=3002.
        w->browser()->page()->runJavaScript(
            "document.querySelector('a[href*=\"aid=3002\"]').click();");
        QTRY_COMPARE_WITH_TIMEOUT(bar->text(), portalUrl("/plus/view.php?aid=3002"), kLoadTimeout);

        // Go hands over what was typed, unchanged.
        const QString article =
            QString::fromStdString("http://" + m_portal.articleHost() + "/s/river-notes");
        bar->setText(article);
        // 按钮前进 is the go button, whose tooltip is checked further down; it loads the bar's text as
        // typed.
        QTest::mouseClick(control(w, "按钮前进"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->browser()->title(), QString("沿河而行的七个小站"),
                                  kLoadTimeout);
        // After the load the bar still holds the typed address, not one the browser rewrote.
        QCOMPARE(bar->text(), article);

        QTest::mouseClick(control(w, "按钮后退"), Qt::LeftButton);
        // Back returns to the portal page the link led to, the page before the article.
        QTRY_COMPARE_WITH_TIMEOUT(bar->text(), portalUrl("/plus/view.php?aid=3002"), kLoadTimeout);

        // Text typed while a page loads gives way to the browser's address.
        bar->setText("typed while loading");
        QTest::mouseClick(control(w, "按钮今日最新"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(bar->text(), q(g.ListNewestUrl), kLoadTimeout);

        // A double click empties the bar; go then hands over the empty address.
        QTest::mouseDClick(bar, Qt::LeftButton);
        QCOMPARE(bar->text(), QString());
        QTest::mouseClick(control(w, "按钮前进"), Qt::LeftButton);
        QTest::qWait(300);
        QVERIFY(platform::IsWindowLoaded(kMainWindow));
        QVERIFY(m_messages.isEmpty());
    }

    // Back with no earlier page leaves both the bar and the browser's address as they were; the
    // 300 ms wait gives any navigation time to happen.
    void backOnTheFirstPageChangesNothing() {
        app::MainWindow* w = startMainWindow();
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(!w->browser()->title().isEmpty(), kLoadTimeout);
        const QString home = w->addressBar()->text();
        QTest::mouseClick(control(w, "按钮后退"), Qt::LeftButton);
        QTest::qWait(300);
        QCOMPARE(w->addressBar()->text(), home);
        QCOMPARE(w->browser()->url().toString(), home);
    }

    // Installed for everyone, the program's folder is not the user's to
    // write: the cover goes to the user's cache folder, the user's own key
    // comes before the maker's, and shutdown deletes the cover where it went.
    void readOnlyProgramFolderKeepsFilesInTheUsersFolders() {
        // Forced read-only, so the file paths must resolve to the user's folders.
        platform::SetRunDirectoryWritableForTesting(false);
        const QString cover = m_env.userCacheFile("1.jpg");
        const QString cacheFolder = QFileInfo(cover).path();
        // Removed so start-up has to make the cache folder itself.
        QDir(cacheFolder).removeRecursively();
        // A key in both places; the user's own must win.
        writeRunFile("key.txt", "maker's key");
        writeFile(m_env.userConfigFile("key.txt"), "own");

        app::MainWindow* w = startMainWindow();
        QVERIFY(w);
        const auto& g = portal::Globals();
        QCOMPARE(q(g.KeyFilePath), m_env.userConfigFile("key.txt"));
        QCOMPARE(g.IdentityKey, text::Text("own"));
        QVERIFY(q(g.ListNewestUrl).endsWith("&id_guanli=own&id_yuangong=own"));
        QCOMPARE(q(g.CoverImagePath), cover);
        QVERIFY(QFileInfo(cacheFolder).isDir());
        // Start-up makes the cache folder readable, writable and searchable by its owner only.
        QCOMPARE(std::filesystem::status(cacheFolder.toStdString()).permissions(),
                 std::filesystem::perms::owner_all);

        // A cover in the cache folder and one in the program folder: closing deletes only the
        // first, the one the cover path names.
        writeFile(cover, "a cover");
        writeRunFile("1.jpg", "not the tool's to delete");
        w->close();
        QVERIFY(!QFile::exists(cover));
        QVERIFY(QFile::exists(runFile("1.jpg")));
    }

    // The information buttons share one reader window: a second click replaces the first window
    // with a new one at its own place, and nothing the reader loads reaches the main window.
    void informationButtonsOpenOneReaderWindow() {
        app::MainWindow* w = startMainWindow();
        QVERIFY(w);
        const QString home = w->addressBar()->text();

        QTest::mouseClick(control(w, "按钮联系我们"), Qt::LeftButton);
        // QPointer turns null once the window is deleted, which is how the replacement is seen
        // below.
        QPointer<app::ReaderWindow> first = readerWindow();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(q(portal::Globals().ReaderUrl), portalUrl("/plus/view.php?aid=1593"));
        QTRY_COMPARE_WITH_TIMEOUT(first->browser()->url().toString(),
                                  portalUrl("/plus/view.php?aid=1593"), kLoadTimeout);
        // Moved away so the next window's position shows it is placed afresh, not where this one
        // stood.
        first->move(10, 10);

        QTest::mouseClick(control(w, "按钮公众号互推"), Qt::LeftButton);
        app::ReaderWindow* second = readerWindow();
        QVERIFY(second);
        QVERIFY(second != first.data());
        // Only one reader exists at a time: the first is deleted once the second opens.
        QTRY_VERIFY(!first);
        QCOMPARE(q(portal::Globals().ReaderUrl), portalUrl("/plus/view.php?aid=1594"));
        QCOMPARE(second->windowTitle(), QString("Morisk"));
        QVERIFY(second->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(second->windowFlags() & Qt::Tool);  // not in the taskbar
        // Centred over the area above the taskbar: (1920 - 800) / 2 = 560 and (1040 - 680) / 2 =
        // 180.
        QCOMPARE(second->frameGeometry(), QRect(560, 180, 800, 680));
        // The browser fills the reader's top 800x650.
        QCOMPARE(second->browser()->geometry(), QRect(0, 0, 800, 650));
        QTRY_COMPARE_WITH_TIMEOUT(second->browser()->title(), QString("微信公众号互推"),
                                  kLoadTimeout);
        testing::saveScreen("reader-window");

        // The reader never feeds the main window's address bar.
        second->browser()->load(QUrl(portalUrl("/plus/view.php?aid=1592")));
        QTRY_COMPARE_WITH_TIMEOUT(second->browser()->title(), QString("视频教程"), kLoadTimeout);
        QCOMPARE(w->addressBar()->text(), home);

        // Closing the reader leaves the main window as it was.
        second->close();
        QTRY_VERIFY(!platform::IsWindowLoaded(kReaderWindow));
        QVERIFY(w->isVisible());
        // With the main window still loaded, closing the reader does not end the program.
        QCOMPARE(m_programEnds, 0);
    }

    // Each row gives a screen, the taskbar's top edge, and where the windows must land. The rows
    // follow simple rules: the main window is 368 wide at the right edge, from y 0 down to the
    // taskbar top; the reader's top is (taskbarTop - 680) / 2; the copy window's corner is (width
    // - 72, taskbarTop - 120).
    void placement_data() {
        QTest::addColumn<int>("screenWidth");
        QTest::addColumn<int>("screenHeight");
        QTest::addColumn<int>("taskbarTop");
        QTest::addColumn<QRect>("main");
        QTest::addColumn<int>("browserHeight");
        QTest::addColumn<int>("panelTop");
        QTest::addColumn<QPoint>("reader");
        QTest::addColumn<QPoint>("copy");
        // Browser height 1040 - 161 = 879 and panel top 1040 - 137 = 903; the next row gives 728 -
        // 161 = 567 and 728 - 137 = 591 the same way.
        QTest::newRow("1920x1080, taskbar 40")
            << 1920 << 1080 << 1040 << QRect(1552, 0, 368, 1040) << 879 << 903 << QPoint(560, 180)
            << QPoint(1848, 920);
        QTest::newRow("1366x768, taskbar 40") << 1366 << 768 << 728 << QRect(998, 0, 368, 728)
                                              << 567 << 591 << QPoint(283, 24) << QPoint(1294, 608);
        // (560 - 680) / 2 = -60 puts the reader's top above the screen.
        QTest::newRow("800x600, taskbar 40, reader above the screen")
            << 800 << 600 << 560 << QRect(432, 0, 368, 560) << 399 << 423 << QPoint(0, -60)
            << QPoint(728, 440);
        // With the taskbar top at 0 the main window has no height, the browser height comes out as
        // 0, and the panel sits at 24, just under the address row; the reader and copy windows go
        // above the screen.
        QTest::newRow("taskbar rectangle at the top")
            << 1920 << 1080 << 0 << QRect(1552, 0, 368, 0) << 0 << 24 << QPoint(560, -340)
            << QPoint(1848, -120);
    }

    void placement() {
        QFETCH(int, screenWidth);
        QFETCH(int, screenHeight);
        QFETCH(int, taskbarTop);
        // Made with a bottom taskbar of height 0 and its top then set by hand, so a top of 0 can
        // be tried.
        platform::ScreenInfo info = platform::ScreenWithBottomTaskbar(screenWidth, screenHeight, 0);
        info.taskbarTop = taskbarTop;
        platform::SetScreenSource(std::make_shared<platform::FixedScreenSource>(info));
        // The guard puts back the 1920x1080 screen with a 40-pixel taskbar, which the other tests'
        // numbers assume, even when a check fails.
        auto restore = qScopeGuard([] {
            platform::SetScreenSource(std::make_shared<platform::FixedScreenSource>(
                platform::ScreenWithBottomTaskbar(1920, 1080, 40)));
        });
        // The taskbar height is the screen height less its top: 1080 - 1040 = 40 for the first
        // row.
        QCOMPARE(platform::GetTaskbarHeight(), screenHeight - taskbarTop);

        // Built directly and placed by hand, without the window layer or any start-up.
        app::MainWindow main;
        main.place();
        QTEST(main.frameGeometry(), "main");
        QTEST(control<QWidget>(&main, "互联网浏览器1")->height(), "browserHeight");
        QTEST(control<QWidget>(&main, "外形框1")->y(), "panelTop");
        QCOMPARE(control<QWidget>(&main, "外形框1")->size(), QSize(368, 115));
        QCOMPARE(control<QWidget>(&main, "编辑框地址栏")->geometry(), QRect(33, 0, 270, 24));

        app::ReaderWindow reader;
        reader.place();
        QTEST(reader.frameGeometry().topLeft(), "reader");
        QCOMPARE(reader.frameGeometry().size(), QSize(800, 680));

        FakeCopyWindow copy;
        platform::PlaceMaterialCopyWindow(&copy);
        QTEST(copy.frameGeometry().topLeft(), "copy");
        QCOMPARE(copy.size(), QSize(72, 120));
    }

    void screenQueries() {
        platform::ScreenInfo info = platform::ScreenWithBottomTaskbar(1366, 768, 40);
        info.bitsPerPixel = 24;
        info.refreshRate = 75;
        platform::SetScreenSource(std::make_shared<platform::FixedScreenSource>(info));
        std::uint16_t bits = 0, width = 0, height = 0, rate = 0;
        // Each pointer receives one setting.
        platform::GetDisplaySettings(&bits, &width, &height, &rate);
        QCOMPARE(int(bits), 24);
        QCOMPARE(int(width), 1366);
        QCOMPARE(int(height), 768);
        QCOMPARE(int(rate), 75);
        std::uint16_t onlyHeight = 0;
        // Null pointers skip those settings; only the height is written.
        platform::GetDisplaySettings(nullptr, nullptr, &onlyHeight);
        QCOMPARE(int(onlyHeight), 768);

        // A failed display query leaves the height at 0.
        info.displayHeight = 0;
        platform::SetScreenSource(std::make_shared<platform::FixedScreenSource>(info));
        // The taskbar height is the display height less the taskbar top: 0 - (768 - 40) = -728.
        QCOMPARE(platform::GetTaskbarHeight(), -728);

        // The Qt source: a screen whose work area is the whole screen has no taskbar.
        platform::SetScreenSource(nullptr);
        const platform::ScreenInfo qt = platform::QtScreenSource().query();
        QVERIFY(qt.screenWidth > 0 && qt.screenHeight > 0);
        QVERIFY(qt.taskbarTop <= qt.screenHeight);
        QCOMPARE(int(qt.displayHeight), qt.screenHeight);
        // Back to the default screen the other tests assume.
        platform::SetScreenSource(std::make_shared<platform::FixedScreenSource>(
            platform::ScreenWithBottomTaskbar(1920, 1080, 40)));
    }

    // Escape on the main window unloads it at once and deletes the cover, even one left from an
    // earlier run; the program end waits until the open reader has finished closing.
    void escapeEndsTheProgramAndDeletesTheCover() {
        writeRunFile("1.jpg", "left over from an earlier run");
        app::MainWindow* w = startMainWindow();
        QVERIFY(w);
        QTest::mouseClick(control(w, "按钮视频教程"), Qt::LeftButton);
        QVERIFY(platform::IsWindowLoaded(kReaderWindow));
        QPushButton* newest = control(w, "按钮今日最新");
        // Focus on a button, so that Escape reaches the window the way a keypress would.
        newest->setFocus();
        QTest::keyClick(newest, Qt::Key_Escape);
        QVERIFY(!platform::IsWindowLoaded(kMainWindow));
        QVERIFY(!QFile::exists(runFile("1.jpg")));
        QCOMPARE(m_programEnds, 0);  // the reader is still closing
        QTRY_VERIFY(!platform::IsWindowLoaded(kReaderWindow));
        // The handler runs once, when the reader, the last window, is gone.
        QCOMPARE(m_programEnds, 1);
    }

    // The close box takes the copy window away with the main one but leaves the reader; the
    // program ends only when the reader, the last window, closes.
    void closeBoxUnloadsOnlyTheCopyWindow() {
        app::MainWindow* w = startMainWindow();
        QVERIFY(w);
        platform::LoadWindow(kMaterialCopyWindow);
        QVERIFY(platform::IsWindowLoaded(kMaterialCopyWindow));
        // Placed by its creation hook at the spot of the first placement row.
        QCOMPARE(platform::LoadedWindow(kMaterialCopyWindow)->frameGeometry().topLeft(),
                 QPoint(1848, 920));
        QTest::mouseClick(control(w, "按钮视频教程"), Qt::LeftButton);
        QVERIFY(platform::IsWindowLoaded(kReaderWindow));

        w->close();  // as the close box does; no cover was ever written
        QVERIFY(!platform::IsWindowLoaded(kMainWindow));
        QTRY_VERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
        // The wait gives any late close time to reach the reader.
        QTest::qWait(100);
        QVERIFY(platform::IsWindowLoaded(kReaderWindow));
        QCOMPARE(m_programEnds, 0);

        readerWindow()->close();
        QVERIFY(!platform::IsWindowLoaded(kReaderWindow));
        // Closing the last window runs the end handler at once, exactly one time.
        QCOMPARE(m_programEnds, 1);
    }

    // A hidden main window still counts as loaded, so closing the reader does not end the program;
    // loading it again shows the same window without repeating its start-up.
    void hiddenMainWindowKeepsTheProgramAlive() {
        app::MainWindow* w = startMainWindow();
        QVERIFY(w);
        QTest::mouseClick(control(w, "按钮联系我们"), Qt::LeftButton);
        w->hide();
        readerWindow()->close();
        QTest::qWait(50);
        QCOMPARE(m_programEnds, 0);
        QVERIFY(platform::IsWindowLoaded(kMainWindow));

        // Loading it again brings back the same window; its start-up does not run again.
        const int homeRequests = portalRequestsFor("aid=1629");
        platform::LoadWindow(kMainWindow);
        QCOMPARE(mainWindow(), w);
        QVERIFY(w->isVisible());
        QTest::qWait(200);
        QCOMPARE(portalRequestsFor("aid=1629"), homeRequests);

        w->close();
        QCOMPARE(m_programEnds, 1);
    }

    // Unloading starts a close that has not finished; loading at that moment builds a new window,
    // and the old close request must not close it.
    void unloadThenLoadBuildsAFreshWindow() {
        // With no address the reader loads nothing.
        portal::Globals().ReaderUrl = "";
        platform::LoadWindow(kReaderWindow);
        QPointer<platform::LayerWindow> first = platform::LoadedWindow(kReaderWindow);
        QVERIFY(first);
        platform::UnloadWindow(kReaderWindow);
        // Unloading only asks the window to close, so it stays loaded for now.
        QVERIFY(platform::IsWindowLoaded(kReaderWindow));  // closing, still loaded
        platform::LoadWindow(kReaderWindow);
        QVERIFY(platform::LoadedWindow(kReaderWindow) != first.data());
        // The old window is either gone already or hidden.
        QVERIFY(first.isNull() || !first->isVisible());
        // The stale close request must not take the fresh window with it.
        QTest::qWait(50);
        // The new window is still loaded after the old close request has had time to run.
        QVERIFY(platform::IsWindowLoaded(kReaderWindow));
        QCOMPARE(m_programEnds, 0);
    }

    void droppedLinkOpensInTheBrowser() {
        app::MainWindow* w = startMainWindow();
        QVERIFY(w);
        // Drag and drop events go to the view's focus proxy, the child that takes its input.
        QWidget* target = w->browser()->focusProxy();
        QVERIFY(target);
        const QString dropped = portalUrl("/plus/view.php?aid=3004");
        QMimeData mime;
        mime.setUrls({QUrl(dropped)});
        const QPoint at(100, 100);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // The drop is sent only once the enter event has been accepted, as a real drag would need.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QTRY_COMPARE_WITH_TIMEOUT(w->addressBar()->text(), dropped, kLoadTimeout);
    }

    // The browser keeps page dialogs from showing: alert shows nothing, confirm answers false and
    // prompt null, which the title records as "done false null".
    void browserShowsNoDialogsOfItsOwn() {
        app::Browser browser;
        browser.resize(200, 200);
        browser.show();
        browser.setHtml(
            "<html><head><title>start</title></head><body><script>"
            "alert('hello'); var c = confirm('sure?'); var p = prompt('name?', 'x');"
            "document.title = 'done ' + c + ' ' + p;</script></body></html>");
        QTRY_COMPARE_WITH_TIMEOUT(browser.title(), QString("done false null"), kLoadTimeout);
        QVERIFY(m_messages.isEmpty());
        // Any other visible top-level widget must not be a dialog.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            QVERIFY2(!top->isVisible() || top == &browser || !qobject_cast<QDialog*>(top),
                     qPrintable(top->objectName()));
        }

        // A link meant for a new window opens in this one.
        const QString target = portalUrl("/plus/view.php?aid=1594");
        // The base URL puts the page on the portal's origin, the same as the link's.
        browser.setHtml("<html><body><a id='l' target='_blank' href='" + target +
                            "'>new window</a></body></html>",
                        QUrl(portalUrl("/")));
        QTRY_VERIFY_WITH_TIMEOUT(!browser.page()->isLoading() && browser.url().isValid(),
                                 kLoadTimeout);
        // A short pause lets the page settle before the script clicks.
        QTest::qWait(200);
        browser.page()->runJavaScript("document.getElementById('l').click();");
        QTRY_COMPARE_WITH_TIMEOUT(browser.url().toString(), target, kLoadTimeout);
    }

    // The click gives the page a user gesture, without which browsers ignore a beforeunload
    // handler; navigating away afterwards shows the tool's browser does not stop at the handler's
    // prompt.
    void aPageThatAsksToStayDoesNotBlockNavigation() {
        app::Browser browser;
        browser.resize(300, 300);
        browser.show();
        browser.setHtml(
            "<html><body style='height:300px' onclick='document.title=\"clicked\"'>"
            "<script>addEventListener('beforeunload', e => { e.preventDefault(); "
            "e.returnValue = ''; });</script>x</body></html>",
            QUrl(portalUrl("/")));
        QTRY_VERIFY_WITH_TIMEOUT(!browser.page()->isLoading() && browser.url().isValid(),
                                 kLoadTimeout);
        QTest::qWait(300);
        QTest::mouseClick(browser.focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));
        QTRY_COMPARE_WITH_TIMEOUT(browser.title(), QString("clicked"), kLoadTimeout);
        const QString target = portalUrl("/plus/view.php?aid=1594");
        browser.navigate(target);
        QTRY_COMPARE_WITH_TIMEOUT(browser.url().toString(), target, kLoadTimeout);
    }

    // The message box takes codepage text; its caption is fixed, Ok is its only button, it has no
    // icon, and it blocks the whole application.
    void messageBoxIsTheToolsOwn() {
        platform::ShowMessage(text::Utf8ToGbk("出错了"));
        QCOMPARE(m_messages.size(), 1);
        const Message& m = m_messages.first();
        QCOMPARE(m.caption, QString("信息："));
        QCOMPARE(m.text, QString("出错了"));
        QVERIFY(m.onlyOk);
        QVERIFY(m.noIcon);
        QVERIFY(m.modal);
        QCOMPARE(m.okCaption, QString("确定"));  // Qt's own texts in Chinese
    }

    // Skin 13 installs a style sheet; the numbers 0, 34, -1 and 12 install none and clear any
    // there was.
    void skinByNumber() {
        app::InstallSkin(13);
        QVERIFY(qApp->styleSheet().contains("QPushButton"));
        for (int none : {0, 34, -1, 12}) {
            app::InstallSkin(none);
            QVERIFY2(qApp->styleSheet().isEmpty(), qPrintable(QString::number(none)));
        }
        // Put back so later tests run with the skin.
        app::InstallSkin(13);
    }

    // The rows show the version check to be a case-sensitive prefix test on the page title:
    // "v1.31" begins with "v1.3" and brings no notice, while "V1.3" does.
    void versionNotice_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("notice");
        QTest::newRow("names the running version") << "Tarvelle v1.3 正式版" << false;
        QTest::newRow("a later version beginning with the tag") << "Tarvelle v1.31" << false;
        QTest::newRow("tag in capitals") << "Tarvelle V1.3" << true;
        QTest::newRow("another version") << "Tarvelle v1.4" << true;
    }

    void versionNotice() {
        QFETCH(QString, title);
        QFETCH(bool, notice);
        m_portal.setVersionTitle(title.toStdString());
        app::MainWindow* w = startMainWindow();
        QVERIFY(w);
        // The version page, aid 1602, is read during start-up.
        QVERIFY(portalRequestsFor("aid=1602") >= 1);
        QCOMPARE(m_messages.size(), notice ? 1 : 0);
        if (notice) {
            QCOMPARE(m_messages.first().text, QString("通知：有新版本发布"));
            QCOMPARE(m_messages.first().caption, QString("信息："));
            QVERIFY(!m_messages.first().mainVisible);  // shown before the main window
        }
    }

    // With the portal at an address where nothing listens, start-up announces nothing, the window
    // is placed as usual, and the browser shows the tool's own page, naming the host and the
    // user's settings file.
    void unreachablePortalStillStarts() {
        portal::HostConfig hosts = portal::ParseHostConfig(m_portal.configIni());
        hosts.portal = "127.0.0.1:9";
        portal::SetHostsForTesting(hosts);
        // Puts back the demo portal's hosts for the tests after this one, whatever happens here.
        auto restore = qScopeGuard(
            [this] { portal::SetHostsForTesting(portal::ParseHostConfig(m_portal.configIni())); });
        platform::LoadWindow(kMainWindow);
        // A portal that cannot be reached announces nothing.
        QCOMPARE(m_messages.size(), 0);
        app::MainWindow* w = mainWindow();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->frameGeometry(), QRect(1552, 0, 368, 1040));
        QTRY_VERIFY_WITH_TIMEOUT(
            w->browser()->url().toString().contains("127.0.0.1:9/plus/view.php?aid=1629"),
            kLoadTimeout);
        // The browser says so in the tool's words and names the file where
        // the user sets the portal.
        QTRY_COMPARE_WITH_TIMEOUT(w->browser()->title(), QString("无法打开内容门户"), kLoadTimeout);
        const QString text = pageText(w);
        QVERIFY2(text.contains("没有连上 127.0.0.1:9。") &&
                     text.contains(m_env.userConfigFile("tarvelle.ini")),
                 qPrintable(text));
    }

    // The unreachable-portal page names the settings files that apply: only the user's when there
    // is no maker's file, both when there is one, and only the file TARVELLE_CONFIG names when
    // that is set.
    void unreachablePortalPageNamesTheSettingsFiles() {
        app::MainWindow* w = startMainWindow();
        QVERIFY(w);
        const QString maker = runFile("tarvelle.ini");
        const QString own = m_env.userConfigFile("tarvelle.ini");
        const QString named = m_env.runFile("named.ini");
        struct Case {
            const char* name;
            bool makerFile;
            bool namedFile;
            QStringList shown, notShown;
        };
        const Case cases[] = {
            {"only the user's", false, false, {own, "没有时可以新建"}, {maker, "TARVELLE_CONFIG"}},
            {"the maker's defaults and the user's over them",
             true,
             false,
             {maker, own},
             {"TARVELLE_CONFIG"}},
            {"the one TARVELLE_CONFIG names", true, true, {named, "TARVELLE_CONFIG"}, {maker, own}},
        };
        for (const Case& c : cases) {
            QFile::remove(maker);
            // A maker's settings file that points at the port where nothing listens.
            if (c.makerFile) writeFile(maker, "[hosts]\nportal=127.0.0.1:9\n");
            if (c.namedFile) {
                // encodeName gives the path in the local 8-bit encoding used for environment
                // values.
                qputenv("TARVELLE_CONFIG", QFile::encodeName(named));
            } else {
                qunsetenv("TARVELLE_CONFIG");
            }
            // Called directly, so each case shows the page without a real failed load.
            w->showPortalUnreachable(QUrl("http://127.0.0.1:9/plus/view.php?aid=1629"));
            QTRY_COMPARE_WITH_TIMEOUT(w->browser()->title(), QString("无法打开内容门户"),
                                      kLoadTimeout);
            const QString text = pageText(w);
            for (const QString& part : c.shown)
                QVERIFY2(text.contains(part), qPrintable(QString(c.name) + ": " + text));
            for (const QString& part : c.notShown)
                QVERIFY2(!text.contains(part), qPrintable(QString(c.name) + ": " + text));
            // A different page between cases, so the next title wait sees a fresh load instead of
            // the last case's page.
            w->browser()->setHtml("<title>between</title>");
            QTRY_COMPARE_WITH_TIMEOUT(w->browser()->title(), QString("between"), kLoadTimeout);
        }
    }

    // A portal that accepts connections and never answers: with the home-page wait cut to 1.5
    // seconds, start-up must still show the window within 4 seconds and announce nothing, and the
    // browser later shows the unreachable page.
    void blackHoledPortalDelaysTheWindowAtMostThreeSeconds() {
        // Accepts every connection and never answers.
        QTcpServer blackHole;
        // Listens on any free loopback port, which the hosts below then name.
        QVERIFY(blackHole.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> held;
        // The sockets are kept so the connections stay open and unanswered.
        connect(&blackHole, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* s = blackHole.nextPendingConnection()) held.append(s);
        });
        portal::HostConfig hosts = portal::ParseHostConfig(m_portal.configIni());
        hosts.portal = text::Text("127.0.0.1:" + std::to_string(blackHole.serverPort()));
        portal::SetHostsForTesting(hosts);
        auto restore = qScopeGuard(
            [this] { portal::SetHostsForTesting(portal::ParseHostConfig(m_portal.configIni())); });
        // A shorter wait; the guard puts back 15000 afterwards.
        app::MainWindow::setHomePageWaitForTesting(1500);
        auto restoreWait = qScopeGuard([] { app::MainWindow::setHomePageWaitForTesting(15000); });
        QElapsedTimer clock;
        clock.start();
        platform::LoadWindow(kMainWindow);
        const qint64 shownAfter = clock.elapsed();
        QVERIFY(mainWindow() && mainWindow()->isVisible());
        QVERIFY2(shownAfter < 4000, qPrintable(QString::number(shownAfter)));
        QVERIFY(!held.isEmpty());        // the check did ask
        QCOMPARE(m_messages.size(), 0);  // and, unanswered, announced nothing
        // While the browser waits, the address bar shows where it goes; after
        // a while the tool says the portal cannot be reached.
        QTRY_VERIFY(mainWindow()->addressBar()->text().endsWith("/plus/view.php?aid=1629"));
        QTRY_COMPARE_WITH_TIMEOUT(mainWindow()->browser()->title(), QString("无法打开内容门户"),
                                  kLoadTimeout);
    }

    void addressBarBehavesAsABrowsersDoes() {
        app::MainWindow* w = startMainWindow();
        QVERIFY(w);
        AddressBarCheck bar{w->addressBar()};
        QCOMPARE(control(w, "按钮后退")->toolTip(), QString("后退"));
        QCOMPARE(control(w, "按钮前进")->toolTip(), QString("转到"));
        QCOMPARE(control(w, "按钮二维码")->toolTip(), QString("二维码"));

        // Return goes; an address typed without its scheme gets "http://".
        const QString bare =
            QString::fromStdString(m_portal.portalHost()) + "/plus/view.php?aid=3001";
        bar.type(bare);
        QTest::keyClick(bar.edit, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(bar.edit->text(), "http://" + bare, kLoadTimeout);

        // A slow page shows the progress line along the browser's top edge
        // while it loads, and nothing once it has.
        auto* line = w->findChild<QWidget*>("loadProgressLine");
        QVERIFY(line);
        // The portal's slow page takes the 1500 ms its address gives, so the line can be seen
        // within the first second.
        bar.type(portalUrl("/slow?ms=1500"));
        // Keypad Enter goes just as Return does.
        QTest::keyClick(bar.edit, Qt::Key_Enter);
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 1000);
        QCOMPARE(line->y(), w->browser()->y());
        QVERIFY(line->height() >= 2 && line->height() <= 3);
        // The line lies over the browser's top edge; the browser itself does not move.
        QCOMPARE(w->browser()->geometry().topLeft(), QPoint(0, 26));
        QTRY_COMPARE_WITH_TIMEOUT(w->browser()->title(), QString("慢慢来"), kLoadTimeout);
        QTRY_VERIFY(!line->isVisible());
    }

    // Cookies travel both ways between the embedded browser and the store used by the tool's own
    // reads.
    void cookiesAreSharedWithTheToolsOwnReads() {
        auto& shared = http::CookieStore::shared();
        // Cleared so the value found must come from this start-up.
        shared.clear();
        app::MainWindow* w = startMainWindow();
        QVERIFY(w);
        auto sharedValue = [&shared] {
            for (const auto& c : shared.all()) {
                if (c.name == "morisk_last_aid") return QString::fromStdString(c.value);
            }
            return QString();
        };
        // The browser's cookie reaches the store of the tool's own requests.
        QTRY_COMPARE_WITH_TIMEOUT(sharedValue(), QString("1629"), kLoadTimeout);

        // A cookie the tool's own read receives reaches the browser.
        QWebEngineCookieStore* browserCookies = w->browser()->page()->profile()->cookieStore();
        QSignalSpy added(browserCookies, &QWebEngineCookieStore::cookieAdded);
        // Read through the tool's own HTTP code, not through the browser.
        const auto body =
            http::ReadUrlBytes(platform::FromQString(portalUrl("/plus/view.php?aid=1593")));
        QVERIFY(!body.empty());
        // Any added cookie that carries the portal's value for aid 1593 will do.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(added.begin(), added.end(),
                                             [](const QList<QVariant>& args) {
                                                 const auto c = args.at(0).value<QNetworkCookie>();
                                                 return c.name() == "morisk_last_aid" &&
                                                        c.value() == "1593";
                                             }),
                                 kLoadTimeout);
    }
};

int main(int argc, char** argv) { return tarvelle::testing::runGuiTest<ShellTest>(argc, argv); }

#include "shell_gui_test.moc"
