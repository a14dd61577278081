// The post button and the material copy window on the real windows, against
// the demo portal on loopback.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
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
#include "materials/materials.h"
#include "platform/clipboard.h"
#include "platform/event_pump.h"
#include "platform/files.h"
#include "platform/qt_text.h"
#include "platform/screen.h"
#include "platform/window_layer.h"
#include "portal/globals.h"
#include "text/codepage.h"
#include "text/extract.h"

using namespace tarvelle;
using platform::kMainWindow;
using platform::kMaterialCopyWindow;
using platform::kReaderWindow;

namespace {

constexpr int kLoadTimeout = 15000;

QString q(const text::Text& t) { return platform::ToQString(t); }

}  // namespace

class PostTest : public QObject {
    Q_OBJECT

    testing::DemoEnvironment m_env;
    demo::DemoPortal& m_portal = m_env.portal();
    std::unique_ptr<testing::MessageAnswerer> m_answerer;
    QStringList m_messages;
    int m_programEnds = 0;

    app::MainWindow* mainWindow() {
        return qobject_cast<app::MainWindow*>(platform::LoadedWindow(kMainWindow));
    }
    QWidget* copyWindow() { return platform::LoadedWindow(kMaterialCopyWindow); }
    QPushButton* button(QWidget* window, const char* name) {
        return window ? window->findChild<QPushButton*>(QString::fromUtf8(name)) : nullptr;
    }
    QString coverFile() { return m_env.runFile("1.jpg"); }
    QString portalPage(int aid) {
        return m_env.portalUrl("/plus/view.php?aid=" + QString::number(aid));
    }
    void recordMessage(QMessageBox* box) { m_messages.append(box->text()); }
    // The main window showing `address` in its browser and address bar.
    // The main window showing `address` in its address bar; with `loaded`,
    // once its browser has finished loading it too.
    app::MainWindow* openInMainWindow(const QString& address, bool loaded = false) {
        platform::LoadWindow(kMainWindow);
        app::MainWindow* main = mainWindow();
        if (!main) return nullptr;
        main->addressBar()->setText(address);
        QTest::mouseClick(button(main, "按钮前进"), Qt::LeftButton);
        const bool shown = QTest::qWaitFor(
            [&] {
                return main->browser()->url().toString() == address &&
                       main->addressBar()->text() == address &&
                       (!loaded || main->browserIdleAt(address));
            },
            kLoadTimeout);
        return shown ? main : nullptr;
    }
    QString articleUrl(const char* id) {
        return QString::fromStdString("http://" + m_portal.articleHost() + "/s/") + id;
    }
    bool writeCover(const QByteArray& bytes) {
        QFile cover(coverFile());
        return cover.open(QIODevice::WriteOnly) && cover.write(bytes) == bytes.size();
    }
    QByteArray coverBytes() {
        QFile cover(coverFile());
        return cover.open(QIODevice::ReadOnly) ? cover.readAll() : QByteArray("(missing)");
    }
    void post(app::MainWindow* main) {
        QTest::mouseClick(button(main, "按钮发到公众平台"), Qt::LeftButton);
    }
    // Runs `action` once, from inside the first event-loop yield of an extraction.
    void duringFirstYield(std::function<void()> action) {
        text::SetEventPump([action = std::move(action), fired = false]() mutable {
            if (!fired) {
                fired = true;
                action();
            }
            platform::PumpEvents();
        });
    }

    // What a press that reads no article must leave: a message, no copy
    // window, the main window in place and the earlier cover kept.
    void expectNothingPosted(app::MainWindow* main, const QString& message) {
        QTRY_COMPARE(m_messages, QStringList{message});
        QVERIFY(main->isVisible());
        QVERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
        QCOMPARE(coverBytes(), QByteArray("an earlier cover"));
        QVERIFY(portal::Globals().ArticleTitle.empty() && portal::Globals().VideoUrl.empty());
        QVERIFY(!QApplication::overrideCursor());
    }

    // The reader window's selection, once its page has selected it.
    QString readerSelection() {
        auto* reader = qobject_cast<app::ReaderWindow*>(platform::LoadedWindow(kReaderWindow));
        if (!reader) return {};
        auto selected = std::make_shared<QString>();
        (void)QTest::qWaitFor(
            [&] {
                reader->browser()->page()->runJavaScript(
                    "window.getSelection().toString()",
                    [selected](const QVariant& v) { *selected = v.toString(); });
                QTest::qWait(50);
                return !selected->isEmpty();
            },
            kLoadTimeout);
        return *selected;
    }

    // Posts `address` and presses "复制正文" over a clipboard holding "before".
    QWidget* postAndCopyBody(const QString& address) {
        app::MainWindow* main = openInMainWindow(address);
        if (!main) return nullptr;
        post(main);
        QWidget* copy = copyWindow();
        if (!copy) return nullptr;
        QGuiApplication::clipboard()->setText("before");
        QTest::mouseClick(button(copy, "按钮复制正文"), Qt::LeftButton);
        return copy;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_env.start());
        platform::SetProgramEndHandler([this] { ++m_programEnds; });
        app::RegisterShellWindows();
        app::WireSubsystems();
        m_answerer = std::make_unique<testing::MessageAnswerer>(
            [this](QMessageBox* box) { recordMessage(box); });
    }

    void init() {
        portal::ReleaseGlobals();
        platform::InstallEventPump();
        platform::SetClipboardWriterForTesting(nullptr);
        m_messages.clear();
        m_programEnds = 0;
        m_portal.setVersionTitle("Tarvelle v1.3");
        m_portal.setDistrustPlainReads(false);
        m_portal.setToolReadDelay(std::chrono::milliseconds(0));
        std::filesystem::remove_all(coverFile().toStdString());
    }

    void cleanup() {
        for (const char* name : {kMaterialCopyWindow, kReaderWindow, kMainWindow}) {
            if (auto* w = platform::LoadedWindow(name)) w->close();
        }
        QTRY_VERIFY(!platform::IsWindowLoaded(kMainWindow) &&
                    !platform::IsWindowLoaded(kReaderWindow) &&
                    !platform::IsWindowLoaded(kMaterialCopyWindow));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase() {
        platform::SetClipboardWriterForTesting(nullptr);
        m_portal.stop();
    }

    void postFromAPortalPageAndCopyEveryMaterial() {
        app::MainWindow* main = openInMainWindow(portalPage(3001));
        QVERIFY(main);
        post(main);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!QApplication::overrideCursor());

        QWidget* copy = copyWindow();
        QVERIFY(copy && copy->isVisible());
        QVERIFY(!main->isVisible());
        QCOMPARE(copy->frameGeometry(), QRect(1848, 920, 72, 120));
        QVERIFY(copy->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(copy->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(copy->windowTitle(), QString("素材复制"));

        const auto& g = portal::Globals();
        QCOMPARE(q(g.ArticleTitle), QString("山坡上的春茶：一个采茶人的清晨"));
        QCOMPARE(q(g.VideoUrl), QString("http://v.qq.com/iframe/player.html?vid=k0031tarv7a"));
        QVERIFY(q(g.ArticleUrl).endsWith("/s/spring-tea"));
        QCOMPARE(coverBytes(), QByteArray::fromStdString(demo::CoverJpeg("spring-tea")));

        QClipboard* clipboard = QGuiApplication::clipboard();
        const struct {
            const char* name;
            QString copied;
            const char* caption;
        } copies[] = {
            {"按钮复制标题", q(g.ArticleTitle), "标题已复制"},
            {"按钮复制图片", coverFile(), "图片已复制"},
            {"按钮复制视频", q(g.VideoUrl), "视频已复制"},
        };
        for (const auto& c : copies) {
            QPushButton* b = button(copy, c.name);
            QVERIFY(b);
            QTest::mouseClick(b, Qt::LeftButton);
            QCOMPARE(clipboard->text(), c.copied);
            QCOMPARE(b->text(), QString::fromUtf8(c.caption));
        }

        // The body opens in one reader window, however often it is pressed.
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(button(copy, "按钮复制正文"), Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(platform::LoadedWindow(kReaderWindow) != nullptr, true);
        QCOMPARE(q(g.ReaderUrl), portalPage(3001));
        QVERIFY(clipboard->mimeData()->hasHtml());
        QCOMPARE(button(copy, "按钮复制正文")->text(), QString("正文已复制"));

        QTest::mouseClick(button(copy, "按钮返回"), Qt::LeftButton);
        QVERIFY(main->isVisible());
        QTRY_VERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
        QVERIFY(platform::IsWindowLoaded(kReaderWindow));
    }

    void postATodaysWeChatArticleTypedIntoTheAddressBar() {
        const QString article =
            QString::fromStdString("http://" + m_portal.articleHost() + "/s/river-notes");
        app::MainWindow* main = openInMainWindow(article);
        QVERIFY(main);
        post(main);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(copyWindow() && !main->isVisible());
        const auto& g = portal::Globals();
        QCOMPARE(q(g.ArticleUrl), article);
        QCOMPARE(q(g.ArticleTitle), QString("沿河而行的七个小站"));
        QVERIFY(q(g.VideoUrl).startsWith("https://mp.weixin.qq.com/mp/readtemplate?"));
        QVERIFY(q(g.VideoUrl).contains("&action=mpvideo&"));
        QCOMPARE(coverBytes(), QByteArray::fromStdString(demo::CoverJpeg("river-notes")));
    }

    void postAgainReplacesTheCopyWindowAndTheCover() {
        app::MainWindow* main = openInMainWindow(portalPage(3001));
        QVERIFY(main);
        post(main);
        QPointer<QWidget> first = copyWindow();
        QVERIFY(first);
        QTest::mouseClick(button(first, "按钮复制标题"), Qt::LeftButton);
        main->show();
        main->addressBar()->setText(portalPage(3002));
        post(main);
        QWidget* second = copyWindow();
        QVERIFY(second && second != first);
        QCOMPARE(button(second, "按钮复制标题")->text(), QString("复制标题"));
        QCOMPARE(q(portal::Globals().ArticleTitle), QString("沿河而行的七个小站"));
    }

    void anAddressThatIsNoArticleIsReported() {
        app::MainWindow* main = openInMainWindow(portalPage(1629));
        QVERIFY(main);
        portal::Globals().ArticleTitle = "stale";
        main->addressBar()->setText("http://example.org/news");
        post(main);
        QTRY_COMPARE(m_messages.size(), 1);
        QVERIFY(
            m_messages.first().startsWith("出错了，可能原因如下：\r\n\r\n（1）没有打开任何文章"));
        QVERIFY(main->isVisible());
        QVERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
        QVERIFY(portal::Globals().ArticleTitle.empty());
        QVERIFY(!QApplication::overrideCursor());
    }

    void aCoverThatCannotBeWrittenIsReported() {
        QVERIFY(QDir(m_env.runPath()).mkdir("1.jpg"));  // a folder where the file should go
        app::MainWindow* main = openInMainWindow(portalPage(3001));
        QVERIFY(main);
        post(main);
        QTRY_COMPARE(m_messages, QStringList{"封面图提取失败，请重试"});
        QVERIFY(main->isVisible());
        QVERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
        QCOMPARE(q(portal::Globals().ArticleTitle), QString("山坡上的春茶：一个采茶人的清晨"));
        QVERIFY(portal::Globals().VideoUrl.empty());
    }

    void anArticleWithoutCoverOrVideoAndABusyClipboard() {
        // A text post: a title, no cover, no video.
        app::MainWindow* main = openInMainWindow(portalPage(3006));
        QVERIFY(main);
        post(main);
        QWidget* copy = copyWindow();
        QVERIFY(copy);
        QCOMPARE(q(portal::Globals().ArticleTitle),
                 QString("今天只说一件事：\r\n晚饭后去河边走走。"));
        QVERIFY(portal::Globals().VideoUrl.empty());
        QCOMPARE(coverBytes(), QByteArray());
        QGuiApplication::clipboard()->setText("before");
        QTest::mouseClick(button(copy, "按钮复制图片"), Qt::LeftButton);
        QTest::mouseClick(button(copy, "按钮复制视频"), Qt::LeftButton);
        QTRY_COMPARE(m_messages, (QStringList{"没有封面图，复制失败", "没有视频，复制失败"}));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        QCOMPARE(button(copy, "按钮复制图片")->text(), QString("复制封面图"));

        platform::SetClipboardWriterForTesting([](QMimeData* data) {
            delete data;
            return false;
        });
        m_messages.clear();
        QTest::mouseClick(button(copy, "按钮复制标题"), Qt::LeftButton);
        QTRY_COMPARE(m_messages, QStringList{"复制失败，请重试"});
        QCOMPARE(button(copy, "按钮复制标题")->text(), QString("复制标题"));
    }

    void aPortalPageNamingNoArticleIsNoArticle() {
        QVERIFY(writeCover("an earlier cover"));
        app::MainWindow* main = openInMainWindow(portalPage(1629));
        QVERIFY(main);
        post(main);
        expectNothingPosted(main, q(materials::MessageFor(materials::Outcome::NoArticle)));
    }

    void verificationIsPassedInTheBrowser() {
        // WeChat distrusts every read of the tool's; the browser it trusts.
        m_portal.setDistrustPlainReads(true);
        QVERIFY(writeCover("an earlier cover"));
        app::MainWindow* main = openInMainWindow(portalPage(3002));
        QVERIFY(main);
        post(main);
        expectNothingPosted(main, "微信要求验证：请在浏览器中完成验证，然后再点「发到公众平台」");
        // The browser opens the article, where the user would pass the check.
        const QString article = articleUrl("river-notes");
        QTRY_COMPARE_WITH_TIMEOUT(main->addressBar()->text(), article, kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(main->browserIdleAt(article), kLoadTimeout);

        // Pressed again, the page the browser shows stands in for the refused read.
        m_messages.clear();
        post(main);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(copyWindow() && !main->isVisible());
        QCOMPARE(q(portal::Globals().ArticleTitle), QString("沿河而行的七个小站"));
        QCOMPARE(coverBytes(), QByteArray::fromStdString(demo::CoverJpeg("river-notes")));
        m_portal.setDistrustPlainReads(false);
    }

    void anAgentWeChatDistrustsIsReplacedByTheBrowsers() {
        app::MainWindow* main = openInMainWindow(portalPage(3005));
        QVERIFY(main);
        post(main);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(copyWindow());
        QCOMPARE(q(portal::Globals().ArticleTitle), QString("山口的风 & 迟到的登山队"));
    }

    void aDeletedArticleIsReported() {
        QVERIFY(writeCover("an earlier cover"));
        app::MainWindow* main = openInMainWindow(articleUrl("gone-for-good"));
        QVERIFY(main);
        post(main);
        expectNothingPosted(main, "这篇文章已被删除或无法查看");
    }

    void aSecondPressDuringTheExtractionIsLetGo() {
        // Loaded, so that the browser's own request is counted before.
        app::MainWindow* main = openInMainWindow(portalPage(3001), true);
        QVERIFY(main);
        const auto requestsBefore = m_portal.portalRequests().size();
        duringFirstYield([this, main] { post(main); });
        post(main);
        QVERIFY(copyWindow());
        QVERIFY(!main->isVisible());
        QCOMPARE(m_portal.portalRequests().size(), requestsBefore + 1);
        QCOMPARE(q(portal::Globals().ArticleTitle), QString("山坡上的春茶：一个采茶人的清晨"));
    }

    void closingTheMainWindowDuringTheExtraction() {
        app::MainWindow* main = openInMainWindow(portalPage(3001));
        QVERIFY(main);
        duringFirstYield([main] { main->close(); });
        post(main);
        QVERIFY(!platform::IsWindowLoaded(kMainWindow));
        QVERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(m_programEnds, 1);
    }

    void aSlowServerLeavesTheWindowAliveAndClosingEndsTheAction() {
        QVERIFY(writeCover("an earlier cover"));
        app::MainWindow* main = openInMainWindow(articleUrl("river-notes"));
        QVERIFY(main);
        m_portal.setToolReadDelay(std::chrono::seconds(5));

        // While the article is read: a timer keeps ticking, a typed key
        // reaches the address bar, the post button shows that it works.
        QElapsedTimer clock;
        qint64 lastTick = 0, longestGap = 0;
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - lastTick);
            lastTick = clock.elapsed();
            ++ticks;
        });
        bool buttonShowedIt = false;
        QString typed;
        qint64 closedAt = -1;
        QTimer::singleShot(400, main, [&] {
            buttonShowedIt = !button(main, "按钮发到公众平台")->isEnabled() &&
                             QApplication::overrideCursor() != nullptr;
            main->addressBar()->setFocus();
            main->addressBar()->end(false);
            QTest::keyClick(main->addressBar(), Qt::Key_Z);
            typed = main->addressBar()->text();
        });
        QTimer::singleShot(800, main, [&] {
            closedAt = clock.elapsed();
            main->close();
        });
        clock.start();
        ticker.start(10);
        post(main);
        const qint64 endedAt = clock.elapsed();
        ticker.stop();

        QVERIFY(buttonShowedIt);
        QCOMPARE(typed, articleUrl("river-notes") + "z");
        QVERIFY2(ticks >= 40, qPrintable(QString::number(ticks)));
        QVERIFY2(longestGap < 250, qPrintable(QString::number(longestGap)));
        QVERIFY(closedAt > 0);
        QVERIFY2(endedAt - closedAt < 1000, qPrintable(QString::number(endedAt - closedAt)));
        QCOMPARE(m_programEnds, 1);
        QVERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
        QVERIFY(m_messages.isEmpty());
        // The shutdown step removed "1.jpg"; the action given up wrote no new one.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(coverFile()));
        QVERIFY(portal::Globals().ArticleTitle.empty());
        QVERIFY(!QApplication::overrideCursor());
    }

    void escapeInTheMainWindowGivesTheActionUpToo() {
        app::MainWindow* main = openInMainWindow(articleUrl("river-notes"));
        QVERIFY(main);
        m_portal.setToolReadDelay(std::chrono::seconds(5));
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(300, main, [main] { QTest::keyClick(main, Qt::Key_Escape); });
        post(main);
        QVERIFY2(clock.elapsed() < 1300, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_programEnds, 1);
        QVERIFY(!platform::IsWindowLoaded(kMainWindow));
        QVERIFY(!platform::IsWindowLoaded(kMaterialCopyWindow));
    }

    void escapeInTheCopyWindowActsAsReturn() {
        app::MainWindow* main = openInMainWindow(portalPage(3001));
        QVERIFY(main);
        post(main);
        QWidget* copy = copyWindow();
        QVERIFY(copy && !main->isVisible());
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
        const QString first = "这条老铁路只剩下一趟慢车";
        QVERIFY2(html.contains("<strong>" + first), qPrintable(html));
        // Lazy images at their real addresses, nothing hidden, no title.
        const QString cover =
            QString::fromStdString("http://" + m_portal.articleHost()) + "/img/river-notes.jpg";
        QVERIFY2(html.contains("src=\"" + cover + "\""), qPrintable(html));
        QVERIFY(!html.contains("visibility: hidden"));
        QVERIFY(!html.contains("rich_media_title"));
        QVERIFY(html.contains(QString::fromUtf8("\xF0\x9F\x8C\xBF")));  // no character lost
        const QStringList lines = held->text().split('\n');
        QVERIFY2(lines.size() >= 4 && lines.first().startsWith(first), qPrintable(held->text()));

        // The reader window opens on the address bar's page, the body selected.
        QCOMPARE(q(portal::Globals().ReaderUrl), article);
        const QString selected = readerSelection();
        QVERIFY2(selected.startsWith(first), qPrintable(selected));
        QVERIFY(!selected.contains("沿河而行的七个小站"));  // the title stands outside

        // A clipboard held by another program: the message, and the reader all the same.
        platform::SetClipboardWriterForTesting([](QMimeData* data) {
            delete data;
            return false;
        });
        QTest::mouseClick(button(copy, "按钮复制正文"), Qt::LeftButton);
        QTRY_COMPARE(m_messages, QStringList{"复制失败，请重试"});
        QTRY_VERIFY(platform::IsWindowLoaded(kReaderWindow));
    }

    void aPostWithoutBodyCopiesNoBody() {
        QWidget* copy = postAndCopyBody(portalPage(3006));  // a text post
        QVERIFY(copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        QCOMPARE(button(copy, "按钮复制正文")->text(), QString("复制正文"));
        QVERIFY(m_messages.isEmpty());
        QTRY_VERIFY(platform::IsWindowLoaded(kReaderWindow));
        QCOMPARE(q(portal::Globals().ReaderUrl), portalPage(3006));
    }
};

int main(int argc, char** argv) { return tarvelle::testing::runGuiTest<PostTest>(argc, argv); }

#include "post_gui_test.moc"
