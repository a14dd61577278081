// The post button and the material copy window on the real windows, against
// the demo portal on loopback.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/browser.h"
#include "app/main_window.h"
#include "app/reader_window.h"
#include "app/shell.h"
#include "app/wiring.h"
#include "gui_test_support.h"
#include "materials/copy_window.h"
#include "materials/materials.h"
#include "materials/post_action.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/qt_text.h"
#include "platform/screen.h"
#include "platform/window_layer.h"
#include "portal/globals.h"

using namespace tarvelle;
using platform::kMainWindow;
using platform::kMaterialCopyWindow;
using platform::kReaderWindow;

namespace {

// Upper bound in milliseconds for every qWaitFor and QTRY_*_WITH_TIMEOUT wait on loads and post
// actions. A wait that runs past 15 s counts as a failure, not a hang.
constexpr int kLoadTimeout = 15000;

// Both overloads turn the program's own text types into QString, so QCOMPARE sets QString against
// QString. The std::string overload reads its bytes as UTF-8, which is how QString::fromStdString
// decodes.
QString q(const text::Text& t) { return platform::ToQString(t); }
QString q(const std::string& s) { return QString::fromStdString(s); }

// An article page of today's markup around a title literal and a body.
std::string todaysPage(const std::string& titleDeclaration, const std::string& body = "") {
    // The <title> element is left empty, so a page built here names its article only through the
    // script's title declaration. The body sits in the js_content div with an inline "visibility:
    // hidden", which the copied body is later checked not to keep.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title></title></head><body>\n"
           "<div class=\"rich_media_content\" id=\"js_content\" style=\"visibility: hidden; \">" +
           body + "</div>\n<script>\n" + titleDeclaration + "\n</script>\n</body></html>\n";
}

}  // namespace

// Qt Test runs each private slot as a test function, with init before and cleanup after each one.
// m_env and the portal it runs stay up from initTestCase to cleanupTestCase.
class PostTest : public QObject {
    Q_OBJECT

    testing::DemoEnvironment m_env;
    // Bound in the member initializer to the portal inside m_env. This only works because m_env is
    // declared first and so is built first.
    demo::DemoPortal& m_portal = m_env.portal();
    // Built in initTestCase with a callback that stores the text of each message box it is given.
    // Tests therefore check messages as strings and never have to click a box away.
    std::unique_ptr<testing::MessageAnswerer> m_answerer;
    // Cleared in init, and cleared again inside tests before each step whose messages are
    // compared, so a QStringList comparison sees only the messages of that step.
    QStringList m_messages;
    // Raised by the program-end handler set in initTestCase and reset in init. Tests expect 1
    // after the main window closes or Esc is pressed in it, and 0 after Esc in the copy window.
    int m_programEnds = 0;

    // Null while the main window is not loaded, since qobject_cast of a null pointer gives null.
    // Callers test for that before they use it.
    app::MainWindow* mainWindow() {
        return qobject_cast<app::MainWindow*>(platform::LoadedWindow(kMainWindow));
    }
    // Null when no copy window is loaded, for example after "按钮返回" or a post that failed.
    materials::MaterialCopyWindow* copyWindow() {
        return qobject_cast<materials::MaterialCopyWindow*>(
            platform::LoadedWindow(kMaterialCopyWindow));
    }
    // What the copy window holds.
    materials::ArticleMaterials posted() {
        // Gives default-constructed materials when there is no copy window, so a field check fails
        // as a comparison instead of dereferencing null.
        return copyWindow() ? copyWindow()->materials() : materials::ArticleMaterials{};
    }
    // Looks a button up by objectName. The names are non-ASCII literals, so they go through
    // fromUtf8, and a null window gives null.
    QPushButton* button(QWidget* window, const char* name) {
        return window ? window->findChild<QPushButton*>(QString::fromUtf8(name)) : nullptr;
    }
    // Both files take fixed names in the run folder, and init deletes both before each test. Tests
    // can therefore tell a freshly written file from a leftover one.
    QString coverFile() { return m_env.runFile("1.jpg"); }
    QString videoFile() { return m_env.runFile("1.mp4"); }
    // What of a video's file is in the folder: the file, or a part of it.
    QStringList videoFilesLeft() {
        // The pattern "*1.mp4*" matches the finished file and any name that holds it with text
        // before or after, such as a partial download. QDir::Hidden also counts dot-named parts,
        // so an empty list means nothing of the video is left.
        return QDir(m_env.runPath())
            .entryList({"*1.mp4*"}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Posts the article with a WeChat-hosted video; its file comes at `rate`
    // bytes per second (0: at once).
    materials::MaterialCopyWindow* postTheNativeVideo(std::int64_t rate) {
        // The rate is set before the post so that the download the post starts already runs at
        // that speed.
        m_portal.setVideoBytesPerSecond(rate);
        // This article's video is hosted on WeChat itself, as
        // postATodaysWeChatArticleTypedIntoTheAddressBar checks through its readtemplate address.
        // That is why its post starts a file download.
        app::MainWindow* main = openInMainWindow(articleUrl("river-notes"));
        // Null when the main window never shows the address, when the action outlasts
        // kLoadTimeout, or when no copy window came up.
        if (!main || !postAndWait(main)) return nullptr;
        return copyWindow();
    }
    // For example, 3001 gives portalUrl("/plus/view.php?aid=3001").
    QString portalPage(int aid) {
        return m_env.portalUrl("/plus/view.php?aid=" + QString::number(aid));
    }
    // Only the box text is kept, so expectations compare exact message strings.
    void recordMessage(QMessageBox* box) { m_messages.append(box->text()); }
    // The main window showing `address` in its address bar; with `loaded`,
    // once its browser has finished loading it too.
    app::MainWindow* openInMainWindow(const QString& address, bool loaded = false) {
        // Loading an already loaded main window is followed by the same lookup, so repeated calls
        // reuse one window.
        platform::LoadWindow(kMainWindow);
        app::MainWindow* main = mainWindow();
        if (!main) return nullptr;
        // The address is typed into the bar and then "按钮前进" is clicked, the same path a user
        // takes.
        main->addressBar()->setText(address);
        QTest::mouseClick(button(main, "按钮前进"), Qt::LeftButton);
        // Both the browser URL and the bar text must match the address exactly. An address the
        // browser rewrites, for example through a redirect, never matches, and the helper returns
        // null after kLoadTimeout.
        const bool shown = QTest::qWaitFor(
            [&] {
                // Without `loaded`, the check passes as soon as the browser has committed to the
                // address, while its page may still be loading.
                return main->browser()->url().toString() == address &&
                       main->addressBar()->text() == address &&
                       (!loaded || main->browserIdleAt(address));
            },
            kLoadTimeout);
        // On timeout, null is returned instead of the window, so callers fail at QVERIFY(main) and
        // do not press buttons on a window that is half-loaded.
        return shown ? main : nullptr;
    }
    QString articleUrl(const char* id) {
        return QString::fromStdString("http://" + m_portal.articleHost() + "/s/") + id;
    }
    bool writeCover(const QByteArray& bytes) {
        QFile cover(coverFile());
        // True only if the file opened and every byte was written. Tests use this to plant "an
        // earlier cover" that a failed post must leave alone.
        return cover.open(QIODevice::WriteOnly) && cover.write(bytes) == bytes.size();
    }
    QByteArray coverBytes() {
        QFile cover(coverFile());
        // "(missing)" stands for a file that cannot be opened, so an absent cover differs from an
        // empty one, which reads as QByteArray().
        return cover.open(QIODevice::ReadOnly) ? cover.readAll() : QByteArray("(missing)");
    }
    void post(app::MainWindow* main) {
        // Clicks and returns at once. Tests that must act while the action runs use this instead
        // of postAndWait.
        QTest::mouseClick(button(main, "按钮发到公众平台"), Qt::LeftButton);
    }
    // Presses the post button and waits for its action to end.
    bool postAndWait(app::MainWindow* main) {
        post(main);
        // The wait only means something because the action is already marked running when the
        // click returns, which aSecondPressDuringTheActionIsLetGo checks. A press that started
        // nothing would pass at once.
        return QTest::qWaitFor([] { return !materials::PostRunning(); }, kLoadTimeout);
    }
    // Presses a button of the copy window; the clipboard's text afterwards.
    QString press(const char* name) {
        // The clipboard text after the press. A press that copies nothing leaves the earlier text,
        // so tests set "before" first to see whether the clipboard changed.
        QTest::mouseClick(button(copyWindow(), name), Qt::LeftButton);
        return QGuiApplication::clipboard()->text();
    }

    // What a press that reads no article must leave: a message, no copy
    // window, the main window in place and the earlier cover kept.
    void expectNothingPosted(app::MainWindow* main, const QString& message) {
        // QTRY_COMPARE waits for the box to appear. The whole list must equal exactly one message,
        // so any second box fails the check.
        QTRY_COMPARE(m_messages, QStringList{message});
        QVERIFY(main->isVisible());
        QVERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
        // The file planted by writeCover must keep its bytes. A failed post must not overwrite or
        // delete the cover of the previous one.
        QCOMPARE(coverBytes(), QByteArray("an earlier cover"));
        // The busy cursor set during the action must be gone on this failure path too.
        QVERIFY(!QApplication::overrideCursor());
    }

    // The reader window's selection, once its page has selected it.
    QString readerSelection() {
        // Empty when no reader window is loaded, which fails the caller's startsWith checks.
        auto* reader = qobject_cast<app::ReaderWindow*>(platform::LoadedWindow(kReaderWindow));
        if (!reader) return {};
        // runJavaScript answers asynchronously, and its callback may run after this function has
        // returned on timeout. The result therefore lives in a shared_ptr the callback co-owns,
        // not in a local the lambda would point at.
        auto selected = std::make_shared<QString>();
        (void)QTest::qWaitFor(
            [&] {
                // Each poll sends a new script and then waits 50 ms so its answer can arrive.
                // Polling stops at the first non-empty selection.
                reader->browser()->page()->runJavaScript(
                    "window.getSelection().toString()",
                    [selected](const QVariant& v) { *selected = v.toString(); });
                QTest::qWait(50);
                return !selected->isEmpty();
            },
            kLoadTimeout);
        // The qWaitFor result is discarded, and an empty string is what tells the caller no
        // selection appeared.
        return *selected;
    }

    // Posts `address` and presses "复制正文" over a clipboard holding "before".
    materials::MaterialCopyWindow* postAndCopyBody(const QString& address) {
        // Null if the window, the post or the copy window fails. The body button is only pressed
        // once the copy window exists.
        app::MainWindow* main = openInMainWindow(address);
        if (!main || !postAndWait(main) || !copyWindow()) return nullptr;
        // Setting "before" lets a caller tell a failed copy, where the text stays "before", from
        // one that replaced the clipboard.
        QGuiApplication::clipboard()->setText("before");
        press("按钮复制正文");
        return copyWindow();
    }

private slots:
    // A failed QVERIFY here aborts the whole run, because Qt Test skips every test when
    // initTestCase fails.
    void initTestCase() {
        // The demo portal must be running before any window loads a page from it.
        QVERIFY(m_env.start());
        // Each program end is counted, so tests can check that closing the main window or pressing
        // Esc in it ended the program exactly once.
        platform::SetProgramEndHandler([this] { ++m_programEnds; });
        // Window registration and subsystem wiring happen once, before the first LoadWindow call
        // of any test.
        app::RegisterShellWindows();
        app::WireSubsystems();
        m_answerer = std::make_unique<testing::MessageAnswerer>(
            [this](QMessageBox* box) { recordMessage(box); });
    }

    // Restores the shared state that tests change, so each test starts from the same portal
    // settings and an empty folder.
    void init() {
        portal::ReleaseGlobals();
        // Passing null undoes any failing clipboard writer an earlier test installed.
        platform::SetClipboardWriterForTesting(nullptr);
        m_messages.clear();
        m_programEnds = 0;
        // These portal settings are the defaults that every test assumes unless it changes them
        // itself. Tests that slow reads or distrust them rely on this reset.
        m_portal.setVersionTitle("Tarvelle v1.3");
        m_portal.setDistrustPlainReads(false);
        m_portal.setToolReadDelay(std::chrono::milliseconds(0));
        m_portal.setBrowserArticleDelay(std::chrono::milliseconds(0));
        m_portal.setVideoBytesPerSecond(0);
        // remove_all, not QFile::remove, because aCoverThatCannotBeWrittenIsReported leaves a
        // folder named "1.jpg" behind. A missing path is simply skipped.
        std::filesystem::remove_all(coverFile().toStdString());
        std::filesystem::remove_all(videoFile().toStdString());
    }

    void cleanup() {
        // The copy and reader windows are closed before the main window.
        for (const char* name : {kMaterialCopyWindow, kReaderWindow, kMainWindow}) {
            if (auto* w = platform::LoadedWindow(name)) w->close();
        }
        // All three windows must be unloaded and the action ended before the next test loads fresh
        // ones.
        QTRY_VERIFY(!platform::IsWindowLoaded(kMainWindow) &&
                    !platform::IsWindowLoaded(kReaderWindow) &&
                    !platform::IsWindowLoaded(kMaterialCopyWindow));
        QTRY_VERIFY(!materials::PostRunning());
        // Flushes the windows queued with deleteLater, so none of them is still alive when the
        // next test calls LoadWindow.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase() {
        // The default clipboard writer is restored and the portal stopped once, after the last
        // test.
        platform::SetClipboardWriterForTesting(nullptr);
        m_portal.stop();
    }

    // Portal page 3001 leads to the spring-tea article, which has a Tencent video link.
    void postFromAPortalPageAndCopyEveryMaterial() {
        app::MainWindow* main = openInMainWindow(portalPage(3001));
        QVERIFY(main);
        QVERIFY(postAndWait(main));
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!QApplication::overrideCursor());

        QWidget* copy = copyWindow();
        QVERIFY(copy && copy->isVisible());
        // A successful post hides the main window while the copy window is up.
        QVERIFY(!main->isVisible());
        // A column of six buttons, its bottom edge on the taskbar.
        QCOMPARE(copy->frameGeometry(), QRect(1848, 896, 72, 144));
        QVERIFY(copy->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(copy->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(copy->windowTitle(), QString("素材复制"));

        // The materials are copied once so every field check reads the same snapshot.
        const materials::ArticleMaterials m = posted();
        QCOMPARE(q(m.title), QString("山坡上的春茶：一个采茶人的清晨"));
        QCOMPARE(q(m.videoUrl), QString("http://v.qq.com/iframe/player.html?vid=k0031tarv7a"));
        QVERIFY(q(m.articleUrl).endsWith("/s/spring-tea"));
        QCOMPARE(q(m.coverFile), coverFile());
        QCOMPARE(coverBytes(), QByteArray::fromStdString(demo::CoverJpeg("spring-tea")));

        // For each copy button: its objectName, the clipboard text expected after pressing it, and
        // the caption it takes on success. The picture button puts the cover's path on the
        // clipboard as text.
        const struct {
            const char* name;
            QString copied;
            const char* caption;
        } copies[] = {
            {"按钮复制标题", q(m.title), "标题已复制"},
            {"按钮复制图片", coverFile(), "图片已复制"},
            {"按钮复制视频", q(m.videoUrl), "视频已复制"},
        };
        for (const auto& c : copies) {
            // QCOMPARE returns from the test on the first mismatch, so a failure names the button
            // whose row broke.
            QCOMPARE(press(c.name), c.copied);
            QCOMPARE(button(copy, c.name)->text(), QString::fromUtf8(c.caption));
        }
        // The cover goes as the picture itself, as well as the file.
        press("按钮复制图片");
        // The cover goes on the clipboard four ways: a decoded PNG image, the original JPEG bytes,
        // a file URL, and the "x-special/gnome-copied-files" entry of the form "copy\n" followed
        // by the encoded URL.
        const QMimeData* held = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(QImage::fromData(held->data("image/png"), "PNG").size(), QSize(360, 200));
        QCOMPARE(held->data("image/jpeg"),
                 QByteArray::fromStdString(demo::CoverJpeg("spring-tea")));
        QCOMPARE(held->urls(), QList<QUrl>{QUrl::fromLocalFile(coverFile())});
        QCOMPARE(held->data("x-special/gnome-copied-files"),
                 "copy\n" + QUrl::fromLocalFile(coverFile()).toEncoded());

        // A Tencent video: its link is what the editor takes, there is no file.
        m_messages.clear();
        press("按钮复制视频文件");
        QTRY_COMPARE(m_messages, QStringList{"没有视频文件，复制失败"});
        // A failed copy leaves the caption at its resting text.
        QCOMPARE(button(copy, "按钮复制视频文件")->text(), QString("复制视频文件"));

        // The body opens in one reader window, however often it is pressed.
        for (int i = 0; i < 2; ++i) {
            press("按钮复制正文");
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(platform::LoadedWindow(kReaderWindow) != nullptr, true);
        // The reader opens on the address bar's page, the portal page, not on the article's own
        // /s/ address that posted() holds.
        QCOMPARE(q(portal::Globals().ReaderUrl), portalPage(3001));
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasHtml());
        QCOMPARE(button(copy, "按钮复制正文")->text(), QString("正文已复制"));

        // "按钮返回" shows the main window again and unloads the copy window, while the reader window
        // stays loaded.
        QTest::mouseClick(button(copy, "按钮返回"), Qt::LeftButton);
        QVERIFY(main->isVisible());
        QTRY_VERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
        QVERIFY(platform::IsWindowLoaded(kReaderWindow));
    }

    // A WeChat article address typed straight into the bar is posted under that same address.
    void postATodaysWeChatArticleTypedIntoTheAddressBar() {
        const QString article = articleUrl("river-notes");
        app::MainWindow* main = openInMainWindow(article);
        QVERIFY(main);
        QVERIFY(postAndWait(main));
        QVERIFY(m_messages.isEmpty());
        QVERIFY(copyWindow() && !main->isVisible());
        const materials::ArticleMaterials m = posted();
        QCOMPARE(q(m.articleUrl), article);
        QCOMPARE(q(m.title), QString("沿河而行的七个小站"));
        // A WeChat-hosted video becomes a readtemplate link with action=mpvideo, not a Tencent
        // player link.
        QVERIFY(q(m.videoUrl).startsWith("https://mp.weixin.qq.com/mp/readtemplate?"));
        QVERIFY(q(m.videoUrl).contains("&action=mpvideo&"));
        QCOMPARE(coverBytes(), QByteArray::fromStdString(demo::CoverJpeg("river-notes")));
    }

    void everyCharacterOfTheTitleReachesTheClipboard() {
        // Emoji, a supplementary-plane character and symbols code page 936
        // lacks, in each form a page declares its title in.
        const std::string title =
            "🔥重磅：Ａ股①号文件 ❤️ ✓ 𠮷野家 ½ — 好";
        const struct {
            const char* path;
            std::string page;
        } pages[] = {
            {"/s/title-older", todaysPage("var msg_title = \"" + title + "\";")},
            {"/s/title-todays",
             todaysPage(R"(var msg_title = '\ud83d\udd25重磅：Ａ股①号文件 \u2764\ufe0f \u2713 )"
                        R"(\ud842\udfb7野家 \u00bd \u2014 好'.html(false);)")},
            {"/s/title-image-post",
             todaysPage(
                 R"(window.msg_title = window.title = '\x26#x1F525;重磅：Ａ股①号文件 ❤️ )"
                 R"(\x26#10003; 𠮷野家 \x26#189; \x26mdash; 好' || '';)")},
            {"/s/title-og",
             "<meta property=\"og:title\" content=\"&#128293;重磅：Ａ股①号文件 ❤️ "
             "✓ "
             "&#x20BB7;野家 &#xBD; &mdash; 好\" />"},
        };
        // The main window stays on portal page 1629 throughout. Each post reads only the text set
        // in the bar, without navigating.
        app::MainWindow* main = openInMainWindow(portalPage(1629));
        QVERIFY(main);
        for (const auto& p : pages) {
            // The page is registered on the portal before its address is set and posted.
            m_portal.servePage(p.path, p.page);
            main->addressBar()->setText(
                QString::fromStdString("http://" + m_portal.articleHost() + p.path));
            QVERIFY(postAndWait(main));
            QVERIFY2(copyWindow(), p.path);
            // An exact comparison, so any character dropped or replaced on the way to the
            // clipboard fails here.
            QCOMPARE(press("按钮复制标题"), q(title));
            // Returning and waiting for the unload makes the next copyWindow() the new window, not
            // the one just closed.
            QTest::mouseClick(button(copyWindow(), "按钮返回"), Qt::LeftButton);
            QTRY_VERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
        }
        QVERIFY(m_messages.isEmpty());

        // The demo's own articles: today's with its symbols, and a text post
        // whose title is its whole text, emoji and line breaks included.
        const std::pair<int, QString> demoArticles[] = {
            {3007, "🍉夏日€记：河边的冰粉摊 ✓ ½"},
            {3006, "今天只说一件事：\r\n晚饭后去河边走走[加油]😳"},
        };
        // 3006's title keeps its \r\n inside the expected string, so line breaks must reach the
        // clipboard unchanged.
        for (const auto& [aid, expected] : demoArticles) {
            main->addressBar()->setText(portalPage(aid));
            QVERIFY(postAndWait(main));
            QVERIFY(copyWindow());
            QCOMPARE(press("按钮复制标题"), expected);
            QTest::mouseClick(button(copyWindow(), "按钮返回"), Qt::LeftButton);
            QTRY_VERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
        }
    }

    void theAddressBarShowsThePageBeingLoadedAndThePostTakesIt() {
        // Waited until fully loaded, so the 4 s delay set below affects only the next article.
        app::MainWindow* main = openInMainWindow(articleUrl("river-notes"), true);
        QVERIFY(main);
        // The browser waits for the next article; the tool's reads do not.
        m_portal.setBrowserArticleDelay(std::chrono::seconds(4));
        const QString next = articleUrl("summer-notes");
        main->addressBar()->setText(next);
        QTest::keyClick(main->addressBar(), Qt::Key_Return);
        // 1.5 s is well inside the 4 s delay, so the page is still loading while the bar already
        // shows `next`.
        QTest::qWait(1500);
        QVERIFY(main->browser()->page()->isLoading());
        QCOMPARE(main->addressBar()->text(), next);

        // The post succeeds with `next` and its title even though the browser has not shown the
        // page yet, because it reads the bar, not the browser's page.
        QVERIFY(postAndWait(main));
        QVERIFY(copyWindow());
        QCOMPARE(q(posted().articleUrl), next);
        QCOMPARE(q(posted().title), QString("🍉夏日€记：河边的冰粉摊 ✓ ½"));
        // The delay is reset and the window shown again, since the post hid it, before the
        // redirect check.
        m_portal.setBrowserArticleDelay(std::chrono::milliseconds(0));

        // A redirect ends in the address the browser commits to.
        main->show();
        // The portal root redirects to page 1629, and the bar must change to that final address
        // without any typing.
        main->addressBar()->setText(m_env.portalUrl("/"));
        QTest::keyClick(main->addressBar(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(main->addressBar()->text(), portalPage(1629), kLoadTimeout);
    }

    void postAgainReplacesTheCopyWindowAndTheCover() {
        app::MainWindow* main = openInMainWindow(portalPage(3001));
        QVERIFY(main);
        QVERIFY(postAndWait(main));
        // A QPointer becomes null if the first window is deleted. A new window placed at the same
        // address cannot make `second != first` pass by accident.
        QPointer<QWidget> first = copyWindow();
        QVERIFY(first);
        // Pressing changes the first window's caption. The replacement's caption "复制标题" shows it
        // starts fresh.
        press("按钮复制标题");
        main->show();
        main->addressBar()->setText(portalPage(3002));
        QVERIFY(postAndWait(main));
        QWidget* second = copyWindow();
        QVERIFY(second && second != first);
        QCOMPARE(button(second, "按钮复制标题")->text(), QString("复制标题"));
        QCOMPARE(q(posted().title), QString("沿河而行的七个小站"));
        // The cover file now holds the second article's image.
        QCOMPARE(coverBytes(), QByteArray::fromStdString(demo::CoverJpeg("river-notes")));
    }

    void anAddressThatIsNoArticleIsReported() {
        app::MainWindow* main = openInMainWindow(portalPage(1629));
        QVERIFY(main);
        // An address outside both the portal and the article host.
        main->addressBar()->setText("http://example.org/news");
        QVERIFY(postAndWait(main));
        QTRY_COMPARE(m_messages.size(), 1);
        // Only the start of the message is checked.
        QVERIFY(
            m_messages.first().startsWith("出错了，可能原因如下：\r\n\r\n（1）没有打开任何文章"));
        QVERIFY(main->isVisible());
        QVERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
        QVERIFY(!QApplication::overrideCursor());
    }

    void aCoverThatCannotBeWrittenIsReported() {
        // A folder named "1.jpg" blocks the cover file. init's remove_all clears it for the next
        // test.
        QVERIFY(QDir(m_env.runPath()).mkdir("1.jpg"));  // a folder where the file should go
        app::MainWindow* main = openInMainWindow(portalPage(3001));
        QVERIFY(main);
        QVERIFY(postAndWait(main));
        // Where it should have gone and why not: no retry helps.
        QTRY_COMPARE(m_messages, QStringList{"封面图无法保存到文件夹 " + m_env.runPath() +
                                             "：同名的文件夹已存在"});
        QVERIFY(main->isVisible());
        QVERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
    }

    void anArticleWithoutCoverBodyOrVideoAndABusyClipboard() {
        // A text post: a title, no cover, no body, no video.
        app::MainWindow* main = openInMainWindow(portalPage(3006));
        QVERIFY(main);
        QVERIFY(postAndWait(main));
        materials::MaterialCopyWindow* copy = copyWindow();
        QVERIFY(copy);
        QVERIFY(posted().videoUrl.empty() && posted().coverFile.empty());
        // Empty, not "(missing)", so a "1.jpg" file exists and holds no bytes.
        QCOMPARE(coverBytes(), QByteArray());
        QGuiApplication::clipboard()->setText("before");
        press("按钮复制图片");
        press("按钮复制视频");
        // The two messages appear in the order the buttons were pressed, and the clipboard keeps
        // "before".
        QTRY_COMPARE(m_messages, (QStringList{"没有封面图，复制失败", "没有视频，复制失败"}));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        QCOMPARE(button(copy, "按钮复制图片")->text(), QString("复制封面图"));

        // No body: it says so, and the reader opens all the same.
        m_messages.clear();
        // Even with no body, the reader window is loaded on the portal page.
        press("按钮复制正文");
        QTRY_COMPARE(m_messages, QStringList{"没有正文，复制失败"});
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        QCOMPARE(button(copy, "按钮复制正文")->text(), QString("复制正文"));
        QTRY_VERIFY(platform::IsWindowLoaded(kReaderWindow));
        QCOMPARE(q(portal::Globals().ReaderUrl), portalPage(3006));

        // The writer owns the QMimeData it receives, so it deletes it. Returning false acts like a
        // clipboard another program holds.
        platform::SetClipboardWriterForTesting([](QMimeData* data) {
            delete data;
            return false;
        });
        m_messages.clear();
        press("按钮复制标题");
        QTRY_COMPARE(m_messages, QStringList{"复制失败，请重试"});
        // After a failed write, the title caption stays at its resting text.
        QCOMPARE(button(copy, "按钮复制标题")->text(), QString("复制标题"));
    }

    void aFirstFrameWithoutAVideoIsNoVideo() {
        // The first frame is a map iframe set with src, and the second a video iframe set with
        // data-src. The post yields no video, so only the first frame is looked at.
        m_portal.servePage("/s/map-first",
                           todaysPage("var msg_title = '地图在前'.html(false);",
                                      "<p>见下图</p><iframe src=\"https://map.example/m?x=1\">"
                                      "</iframe><iframe data-src=\"https://v.qq.com/x?vid=v2&a\">"
                                      "</iframe>"));
        app::MainWindow* main = openInMainWindow(portalPage(1629));
        QVERIFY(main);
        main->addressBar()->setText(articleUrl("map-first"));
        QVERIFY(postAndWait(main));
        QVERIFY(copyWindow());
        QGuiApplication::clipboard()->setText("before");
        // The clipboard keeps "before", so the video button copied nothing.
        QCOMPARE(press("按钮复制视频"), QString("before"));
        QTRY_COMPARE(m_messages, QStringList{"没有视频，复制失败"});
        QCOMPARE(button(copyWindow(), "按钮复制视频")->text(), QString("复制视频"));
    }

    void aPortalPageNamingNoArticleIsNoArticle() {
        // A cover planted beforehand that this failed post must not touch.
        QVERIFY(writeCover("an earlier cover"));
        app::MainWindow* main = openInMainWindow(portalPage(1629));
        QVERIFY(main);
        QVERIFY(postAndWait(main));
        // The message is compared with MessageFor(NoArticle) itself, so rewording that message
        // does not break this check.
        expectNothingPosted(main, q(materials::MessageFor(materials::Outcome::NoArticle)));
    }

    void verificationIsPassedInTheBrowser() {
        // WeChat distrusts every read of the tool's; the browser it trusts.
        m_portal.setDistrustPlainReads(true);
        QVERIFY(writeCover("an earlier cover"));
        app::MainWindow* main = openInMainWindow(portalPage(3002));
        QVERIFY(main);
        QVERIFY(postAndWait(main));
        // The first press fails as a verification request and leaves everything as it was.
        expectNothingPosted(main, "微信要求验证：请在浏览器中完成验证，然后再点「发到公众平台」");
        // The browser opens the article, where the user would pass the check.
        const QString article = articleUrl("river-notes");
        // After the failure the browser goes to the article itself, and it must finish loading
        // before the second press.
        QTRY_COMPARE_WITH_TIMEOUT(main->addressBar()->text(), article, kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(main->browserIdleAt(article), kLoadTimeout);

        // Pressed again, the page the browser shows stands in for the refused read.
        m_messages.clear();
        // The second press succeeds from the page the browser shows, with the same title and cover
        // a trusted read gives.
        QVERIFY(postAndWait(main));
        QVERIFY(m_messages.isEmpty());
        QVERIFY(copyWindow() && !main->isVisible());
        QCOMPARE(q(posted().title), QString("沿河而行的七个小站"));
        QCOMPARE(coverBytes(), QByteArray::fromStdString(demo::CoverJpeg("river-notes")));
        // Reset here as well as in init.
        m_portal.setDistrustPlainReads(false);
    }

    void anAgentWeChatDistrustsIsReplacedByTheBrowsers() {
        // Portal page 3005's article is served only once the reading agent is switched, and the
        // title keeps its "&" as plain text.
        app::MainWindow* main = openInMainWindow(portalPage(3005));
        QVERIFY(main);
        QVERIFY(postAndWait(main));
        QVERIFY(m_messages.isEmpty());
        QVERIFY(copyWindow());
        QCOMPARE(q(posted().title), QString("山口的风 & 迟到的登山队"));
    }

    void aDeletedArticleIsReported() {
        QVERIFY(writeCover("an earlier cover"));
        // "gone-for-good" is an article address the portal answers as deleted.
        app::MainWindow* main = openInMainWindow(articleUrl("gone-for-good"));
        QVERIFY(main);
        QVERIFY(postAndWait(main));
        expectNothingPosted(main, "这篇文章已被删除或无法查看");
    }

    void aSecondPressDuringTheActionIsLetGo() {
        // Loaded, so that the browser's own request is counted before.
        app::MainWindow* main = openInMainWindow(portalPage(3001), true);
        QVERIFY(main);
        // A 500 ms delay on the tool's read keeps the action running while the second call is
        // made.
        m_portal.setToolReadDelay(std::chrono::milliseconds(500));
        // Counted after a full load, so the browser's own request is already included and only the
        // tool's read can add to it.
        const auto requestsBefore = m_portal.portalRequests().size();
        post(main);
        QVERIFY(materials::PostRunning());
        // Called straight away while the first action runs. The count below shows this call sent
        // no request.
        materials::PostToPlatform();
        QVERIFY(postAndWait(main));
        QVERIFY(copyWindow());
        QVERIFY(!main->isVisible());
        // Exactly one portal request more: the first action's read.
        QCOMPARE(m_portal.portalRequests().size(), requestsBefore + 1);
        QCOMPARE(q(posted().title), QString("山坡上的春茶：一个采茶人的清晨"));
    }

    void closingTheMainWindowDuringTheCoverReadWritesNothing() {
        // The cover takes 3 s to come (the portal's slow page stands in for it).
        m_portal.servePage("/s/slow-cover",
                           "<meta property=\"og:image\" content=\"" +
                               m_env.portalUrl("/slow?ms=3000").toStdString() + "\">" +
                               todaysPage("var msg_title = '慢封面'.html(false);"));
        QVERIFY(writeCover("an earlier cover"));
        app::MainWindow* main = openInMainWindow(portalPage(1629));
        QVERIFY(main);
        main->addressBar()->setText(articleUrl("slow-cover"));
        post(main);
        // 1 s in, the cover read is still pending, so closing falls inside it.
        QTest::qWait(1000);
        QVERIFY(materials::PostRunning());
        main->close();
        QTRY_VERIFY(!materials::PostRunning());
        QVERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
        QVERIFY(!QApplication::overrideCursor());
        // Closing ends the program once and shows no message, even though the read was still
        // pending.
        QCOMPARE(m_programEnds, 1);
        // The shutdown removed "1.jpg"; the action given up wrote none after it.
        QTest::qWait(300);
        QVERIFY(!QFile::exists(coverFile()));
        QVERIFY(m_messages.isEmpty());
    }

    void aSlowServerLeavesTheWindowAliveAndClosingEndsTheAction() {
        QVERIFY(writeCover("an earlier cover"));
        app::MainWindow* main = openInMainWindow(articleUrl("river-notes"));
        QVERIFY(main);
        // A 5 s read keeps the action running through both 400 ms waits and the close.
        m_portal.setToolReadDelay(std::chrono::seconds(5));

        // While the article is read: a timer keeps ticking, a typed key
        // reaches the address bar, the post button says it is reading and
        // the progress line runs.
        QElapsedTimer clock;
        // Gaps are measured from clock.start(), so the first tick's gap is its delay since
        // starting.
        qint64 lastTick = 0, longestGap = 0;
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - lastTick);
            lastTick = clock.elapsed();
            ++ticks;
        });
        clock.start();
        // A 10 ms timer ticks about 80 times over the roughly 800 ms of waiting, provided the
        // event loop is free. 40 is the floor allowed.
        ticker.start(10);
        post(main);
        QTest::qWait(400);
        QPushButton* postButton = button(main, "按钮发到公众平台");
        QVERIFY(!postButton->isEnabled());
        QCOMPARE(postButton->text(), QString("读取中…"));
        // A busy cursor is set while the action runs, but the window must still take input.
        QVERIFY(QApplication::overrideCursor() != nullptr);
        QVERIFY(main->findChild<QWidget*>("loadProgressLine")->isVisible());
        main->addressBar()->setFocus();
        // end(false) moves the cursor to the end without selecting, so the typed 'z' is appended
        // and replaces nothing.
        main->addressBar()->end(false);
        QTest::keyClick(main->addressBar(), Qt::Key_Z);
        QCOMPARE(main->addressBar()->text(), articleUrl("river-notes") + "z");
        QTest::qWait(400);

        // The end of the action is timed from the close.
        const qint64 closedAt = clock.elapsed();
        main->close();
        QTRY_VERIFY(!materials::PostRunning());
        const qint64 endedAt = clock.elapsed();
        ticker.stop();

        // Fewer than 40 ticks, or any gap of 250 ms or more, would mean the event loop was blocked
        // during the read.
        QVERIFY2(ticks >= 40, qPrintable(QString::number(ticks)));
        QVERIFY2(longestGap < 250, qPrintable(QString::number(longestGap)));
        // The action must end within 1 s of the close, although the read alone would take 5 s.
        QVERIFY2(endedAt - closedAt < 1000, qPrintable(QString::number(endedAt - closedAt)));
        QCOMPARE(m_programEnds, 1);
        QVERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
        QVERIFY(m_messages.isEmpty());
        // The shutdown step removed "1.jpg"; the action given up wrote no new one.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(coverFile()));
        QVERIFY(!QApplication::overrideCursor());
    }

    void theButtonComesBackWhenTheActionEnds() {
        // Page 1629 names no article, so this post fails with a message. The button must come back
        // on that path too.
        app::MainWindow* main = openInMainWindow(portalPage(1629), true);
        QVERIFY(main);
        QVERIFY(postAndWait(main));  // a portal page naming no article
        QPushButton* postButton = button(main, "按钮发到公众平台");
        QVERIFY(postButton->isEnabled());
        QCOMPARE(postButton->text(), QString("发到公众平台"));
        // The progress line is hidden once the action ends, possibly a little later, hence QTRY.
        QTRY_VERIFY(!main->findChild<QWidget*>("loadProgressLine")->isVisible());
    }

    void escapeInTheMainWindowGivesTheActionUpToo() {
        app::MainWindow* main = openInMainWindow(articleUrl("river-notes"));
        QVERIFY(main);
        m_portal.setToolReadDelay(std::chrono::seconds(5));
        QElapsedTimer clock;
        clock.start();
        post(main);
        // Esc is pressed 300 ms into a 5 s read.
        QTest::qWait(300);
        QTest::keyClick(main, Qt::Key_Escape);
        QTRY_VERIFY(!materials::PostRunning());
        // 300 ms of waiting plus under 1 s to end. Waiting out the 5 s read would fail this.
        QVERIFY2(clock.elapsed() < 1300, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_programEnds, 1);
        // Esc in the main window unloads it and ends the program, as closing does.
        QVERIFY(!platform::IsWindowLoaded(kMainWindow));
        QVERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
    }

    void escapeInTheCopyWindowActsAsReturn() {
        app::MainWindow* main = openInMainWindow(portalPage(3001));
        QVERIFY(main);
        QVERIFY(postAndWait(main));
        QWidget* copy = copyWindow();
        QVERIFY(copy && !main->isVisible());
        // In the copy window, Esc does what "按钮返回" does and does not end the program.
        QTest::keyClick(copy, Qt::Key_Escape);
        QTRY_VERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
        QVERIFY(main->isVisible());
        QCOMPARE(m_programEnds, 0);
        // The program then ends as usual, with Esc in the main window.
        QTest::keyClick(main, Qt::Key_Escape);
        QVERIFY(!platform::IsWindowLoaded(kMainWindow));
        QCOMPARE(m_programEnds, 1);
    }

    void copyBodyPutsTheFormattedBodyOnTheClipboard() {
        const QString article = articleUrl("river-notes");
        QWidget* copy = postAndCopyBody(article);
        QVERIFY(copy);
        QCOMPARE(button(copy, "按钮复制正文")->text(), QString("正文已复制"));
        QVERIFY(m_messages.isEmpty());

        const QMimeData* held = QGuiApplication::clipboard()->mimeData();
        QVERIFY(held && held->hasHtml());
        const QString html = held->html();
        // The first sentence of river-notes' body, expected inside <strong> and at the start of
        // the plain text.
        const QString first = "这条老铁路只剩下一趟慢车";
        QVERIFY2(html.contains("<strong>" + first), qPrintable(html));
        // Lazy images at their real addresses, nothing hidden, no title.
        const QString cover =
            QString::fromStdString("http://" + m_portal.articleHost()) + "/img/river-notes.jpg";
        QVERIFY2(html.contains("src=\"" + cover + "\""), qPrintable(html));
        // The hidden style and the title block must both be removed from the copied body.
        QVERIFY(!html.contains("visibility: hidden"));
        QVERIFY(!html.contains("rich_media_title"));
        QVERIFY(html.contains(QString::fromUtf8("\xF0\x9F\x8C\xBF")));  // no character lost
        // The video frame gives its place to the link "复制视频" copies.
        QVERIFY(!html.contains("<iframe"));
        // The video link is compared HTML-escaped because its "&" characters are written as
        // entities inside the HTML.
        QVERIFY2(html.contains(q(copyWindow()->materials().videoUrl).toHtmlEscaped()),
                 qPrintable(html));
        // The plain-text form must also hold the body, as at least four lines beginning with the
        // first sentence.
        const QStringList lines = held->text().split('\n');
        QVERIFY2(lines.size() >= 4 && lines.first().startsWith(first), qPrintable(held->text()));

        // The reader window opens on the address bar's page, the body selected.
        QCOMPARE(q(portal::Globals().ReaderUrl), article);
        // readerSelection polls the page until the reader has selected the body.
        const QString selected = readerSelection();
        QVERIFY2(selected.startsWith(first), qPrintable(selected));
        QVERIFY(!selected.contains("沿河而行的七个小站"));  // the title stands outside

        // A clipboard held by another program: the message, and the reader all the same.
        platform::SetClipboardWriterForTesting([](QMimeData* data) {
            delete data;
            return false;
        });
        press("按钮复制正文");
        QTRY_COMPARE(m_messages, QStringList{"复制失败，请重试"});
        QTRY_VERIFY(platform::IsWindowLoaded(kReaderWindow));
    }

    void theVideoFileDownloadsBehindTheCopyWindow() {
        // At 200000 bytes per second the download is still running while the copy window is
        // already up.
        materials::MaterialCopyWindow* copy = postTheNativeVideo(200'000);
        QVERIFY(copy);
        QPushButton* fileButton = button(copy, "按钮复制视频文件");
        // The window is up while the file comes; its button shows how far.
        QTRY_VERIFY(fileButton->text().startsWith("下载 "));
        QTRY_VERIFY(fileButton->text() != "下载 0%");
        QVERIFY2(fileButton->text().endsWith("%"), qPrintable(fileButton->text()));
        QGuiApplication::clipboard()->setText("before");
        // Pressing during the download gives a message, leaves the clipboard alone, and creates no
        // file under the final name yet.
        press("按钮复制视频文件");
        QTRY_COMPARE(m_messages, QStringList{"视频还在下载，请稍候"});
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        QVERIFY(!QFile::exists(videoFile()));

        // Rate 0 lets the rest arrive at once, so the download finishes.
        m_portal.setVideoBytesPerSecond(0);
        QTRY_COMPARE_WITH_TIMEOUT(fileButton->text(), QString("复制视频文件"), kLoadTimeout);
        QCOMPARE(copy->videoFileState(), materials::MaterialCopyWindow::VideoFileState::Saved);
        const materials::VideoFile& saved = *copy->materials().videoToSave;
        // The saved file must match the size recorded in videoToSave, and only the finished file
        // may remain, with no part file.
        QCOMPARE(QFileInfo(videoFile()).size(), saved.size);
        QCOMPARE(saved.height, 1080);
        QCOMPARE(videoFilesLeft(), QStringList{"1.mp4"});

        // On the clipboard as a file.
        press("按钮复制视频文件");
        QCOMPARE(fileButton->text(), QString("视频文件已复制"));
        const QMimeData* held = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(held->urls(), QList<QUrl>{QUrl::fromLocalFile(videoFile())});
        QCOMPARE(held->data("x-special/gnome-copied-files"),
                 "copy\n" + QUrl::fromLocalFile(videoFile()).toEncoded());
        QCOMPARE(held->text(), videoFile());

        // The program's end removes it, as it removes the cover.
        mainWindow()->close();
        QTRY_COMPARE(m_programEnds, 1);
        QVERIFY(!QFile::exists(videoFile()));
    }

    void aDownloadStopsWithItsWindowAndLeavesNothing() {
        // "返回" during the download, then the main window closed during another.
        for (const bool closeMain : {false, true}) {
            materials::MaterialCopyWindow* copy = postTheNativeVideo(100'000);
            QVERIFY(copy);
            QTRY_VERIFY(button(copy, "按钮复制视频文件")->text().startsWith("下载 "));
            // Waits for a partial file, so the stop must clean up something that is really there.
            QTRY_VERIFY(!videoFilesLeft().isEmpty());  // a part of it is there
            if (closeMain) {
                mainWindow()->close();
            } else {
                QTest::mouseClick(button(copy, "按钮返回"), Qt::LeftButton);
            }
            // (The transfer looks at its cancel flag every 50 ms; the HTTP
            // tests count that.)
            QTRY_VERIFY(videoFilesLeft().isEmpty());
        }
        // Exactly one program end over both rounds, because returning does not end the program.
        QCOMPARE(m_programEnds, 1);
    }

    void aDownloadThatFailsSaysWhy() {
        // A signed address that has run out: WeChat answers 403.
        const std::string expired = "http://" + m_portal.articleHost() +
                                    "/mpvideo/wxv_2718281828459045235.f10002.mp4?dis_k=0"
                                    "\\x26amp;dis_t=1";
        m_portal.servePage(
            "/s/expired-video",
            todaysPage("var msg_title = '过期的视频'.html(false);\nwindow.cgiDataNew = { "
                       "video_page_infos: [ { video_id: JsDecode('wxv_2718281828459045235'), "
                       "mp_video_trans_info: [ { height: '1080' * 1, url: JsDecode('" +
                           expired + "'), video_quality_level: '3' * 1 } ] } ] };",
                       "<iframe data-mpvid=\"wxv_2718281828459045235\"></iframe>"));
        app::MainWindow* main = openInMainWindow(portalPage(1629));
        QVERIFY(main);
        main->addressBar()->setText(articleUrl("expired-video"));
        QVERIFY(postAndWait(main));
        QVERIFY(copyWindow());
        // The caption reports the failure once the download fails, before any press.
        QTRY_COMPARE(button(copyWindow(), "按钮复制视频文件")->text(), QString("下载失败"));
        press("按钮复制视频文件");
        // Pressing then explains that the address has expired, and no partial file is left.
        QTRY_COMPARE(m_messages, QStringList{"视频地址已过期，请再点一次「发到公众平台」"});
        QVERIFY(videoFilesLeft().isEmpty());
    }

    void aBodyNestedTooDeepIsGivenUpWithoutHoldingThePost() {
        std::string nested;
        // 100000 opening <div> tags that are never closed make a body nested far too deep.
        for (int i = 0; i < 100000; ++i) nested += "<div>";
        m_portal.servePage("/s/deep", todaysPage("var msg_title = '很深的正文'.html(false);",
                                                 "<p>开头</p>" + nested + "底"));
        app::MainWindow* main = openInMainWindow(portalPage(1629));
        QVERIFY(main);
        main->addressBar()->setText(articleUrl("deep"));
        // The post itself still completes with the title, so the depth does not hold it up.
        QVERIFY(postAndWait(main));
        QVERIFY(copyWindow());
        QCOMPARE(q(posted().title), QString("很深的正文"));
        QGuiApplication::clipboard()->setText("before");
        press("按钮复制正文");
        // Only the body copy gives up with a message, and the clipboard keeps "before".
        QTRY_COMPARE(m_messages, QStringList{"正文结构过于复杂，复制失败"});
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
    }
};

// Runs PostTest through the shared GUI runner from gui_test_support.h.
int main(int argc, char** argv) { return tarvelle::testing::runGuiTest<PostTest>(argc, argv); }

#include "post_gui_test.moc"
