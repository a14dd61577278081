// The QR button and picture box of the real main window, with the demo portal
// on loopback; the picture is read back with a real decoder off the screen
// image of the picture box.
#include <ZXing/ReadBarcode.h>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include "app/browser.h"
#include "app/main_window.h"
#include "app/qr_action.h"
#include "app/shell.h"
#include "app/wiring.h"
#include "gui_test_support.h"
#include "platform/files.h"
#include "platform/qt_text.h"
#include "platform/screen.h"
#include "platform/window_layer.h"
#include "portal/globals.h"
#include "qr/bitmap.h"
#include "text/codepage.h"

using namespace tarvelle;
using platform::kMainWindow;
using text::operator""_gbk;

namespace {

// Milliseconds allowed for a page load in the QTest waits.
constexpr int kLoadTimeout = 15000;

// What scanWidget read: whether a QR code was decoded, its raw bytes, and the bounding box of the
// dark pixels.
struct Scan {
    bool found = false;
    // Raw bytes, not text, so an address in the codepage encoding compares byte for byte.
    std::string bytes;
    QRect darkArea;  // where the dark pixels lie in the box
};

// What a phone would read off the picture box as it is drawn on the screen.
Scan scanWidget(QWidget* widget) {
    // Grabbed as drawn on screen, in 8-bit grey so each pixel is one byte that ZXing reads as
    // luminance.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    Scan scan;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        // Each pixel darker than mid-grey joins a 1x1 rectangle to the union, which grows to the
        // bounding box of all dark pixels and stays null when there are none.
        for (int x = 0; x < image.width(); ++x)
            if (row[x] < 128) scan.darkArea |= QRect(x, y, 1, 1);
    }
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // The row stride comes from the image, since Qt pads each scan line to a multiple of 4 bytes
    // and the width alone could misplace rows.
    const ZXing::Result result =
        ZXing::ReadBarcode({image.constBits(), image.width(), image.height(),
                            ZXing::ImageFormat::Lum, static_cast<int>(image.bytesPerLine())},
                           hints);
    // isValid is false when no QR code was found in the image.
    scan.found = result.isValid();
    scan.bytes.assign(result.bytes().begin(), result.bytes().end());
    return scan;
}

}  // namespace

// Drives the QR button of the real main window; each test loads the window afresh, with the
// globals released before it and the window closed and deleted after it.
class QrButtonTest : public QObject {
    Q_OBJECT

    testing::DemoEnvironment m_env;
    // Binds into m_env, declared above it, so the environment is built before the reference is
    // taken.
    demo::DemoPortal& m_portal = m_env.portal();
    // Made in initTestCase; it records the text of every message box that appears.
    std::unique_ptr<testing::MessageAnswerer> m_answerer;
    QStringList m_messages;

    app::MainWindow* mainWindow() {
        return qobject_cast<app::MainWindow*>(platform::LoadedWindow(kMainWindow));
    }
    template <class T = QPushButton>
    T* control(QWidget* window, const char* name) {
        return window->findChild<T*>(QString::fromUtf8(name));
    }
    // Where the QR bitmap is drawn when the program folder is writable; the tests check it is gone
    // after each drawing.
    QString tempBitmap() { return m_env.runFile(QString::fromUtf8("二维码图片.bmp")); }
    void recordMessage(QMessageBox* box) { m_messages.append(box->text()); }
    // The main window with its browser at rest on a portal list page.
    app::MainWindow* startOnListPage() {
        platform::LoadWindow(kMainWindow);
        app::MainWindow* main = mainWindow();
        if (!main) return nullptr;
        // The newest list gives the browser a known address to encode; the wait ends only when the
        // bar shows it and loading has stopped, and null means it never did.
        QTest::mouseClick(control(main, "按钮今日最新"), Qt::LeftButton);
        const QString list = platform::ToQString(portal::Globals().ListNewestUrl);
        if (!QTest::qWaitFor(
                [main, list] {
                    return main->addressBar()->text() == list &&
                           !main->browser()->page()->isLoading();
                },
                kLoadTimeout)) {
            return nullptr;
        }
        return main;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_env.start());
        // The end handler is replaced by one that does nothing, so closing the main window between
        // tests triggers no end action.
        platform::SetProgramEndHandler([] {});
        app::RegisterShellWindows();
        app::WireSubsystems();
        m_answerer = std::make_unique<testing::MessageAnswerer>(
            [this](QMessageBox* box) { recordMessage(box); });
    }

    void init() {
        // Releasing the globals makes each start-up read the key and addresses afresh.
        portal::ReleaseGlobals();
        m_messages.clear();
    }

    void cleanup() {
        // Closing only starts the unload; the wait and the flush of deferred deletes make sure the
        // window object is gone before the next test loads a new one.
        if (auto* w = platform::LoadedWindow(kMainWindow)) w->close();
        QTRY_VERIFY(!platform::IsWindowLoaded(kMainWindow));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Back to the real check of whether the program folder is writable.
        platform::SetRunDirectoryWritableForTesting(std::nullopt);
    }

    void cleanupTestCase() { m_portal.stop(); }

    // An empty address bar only brings a message: nothing is drawn, the browser stays on show, and
    // no bitmap is left behind.
    void emptyAddressBarOnlyGetsAMessage() {
        app::MainWindow* w = startOnListPage();
        QVERIFY(w);
        QPushButton* button = control(w, "按钮二维码");
        auto* box = control<app::PictureBox>(w, "图片框1");
        QVERIFY(button && box);

        w->addressBar()->clear();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(m_messages, QStringList{"地址栏内容不得为空"});
        QVERIFY(w->browser()->isVisible());
        QVERIFY(box->isHidden());
        QVERIFY(box->pixmap().isNull());
        QVERIFY(!QFile::exists(tempBitmap()));

        // With a code on show, the picture box keeps it.
        w->addressBar()->setText("http://example.com/");
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(box->isVisible());
        // The cache key identifies the pixmap; the same key later means the very same picture was
        // kept.
        const qint64 shown = box->pixmap().cacheKey();
        w->addressBar()->clear();
        QTest::mouseClick(button, Qt::LeftButton);
        // The second empty click only adds a second message: the box keeps the earlier code over
        // the hidden browser.
        QCOMPARE(m_messages.size(), 2);
        QVERIFY(box->isVisible());
        QVERIFY(w->browser()->isHidden());
        QCOMPARE(box->pixmap().cacheKey(), shown);
    }

    // The code must decode to exactly the bytes of the address, after key replacement and cutting,
    // and be drawn unscaled in the middle of the 300x300 box.
    void theCodeReadsBackAsTheAddressBar() {
        app::MainWindow* w = startOnListPage();
        QVERIFY(w);
        QPushButton* button = control(w, "按钮二维码");
        auto* box = control<app::PictureBox>(w, "图片框1");
        app::Browser* browser = w->browser();
        const QString listPage = w->addressBar()->text();
        QVERIFY(listPage.contains("&zhushou=1&list=1"));
        // With a key, "zhushou" becomes "myfriends"; the double-byte case shows the replacement
        // ignores case, turning ZHUSHOU and Zhushou alike.
        const QString listPageForFriends = QString(listPage).replace("&zhushou=1", "&myfriends=1");
        const QString longAddress = "http://example.com/?q=" + QString(128, 'x');  // 150 bytes

        struct Case {
            const char* name;
            QString typed;  // empty: the browser's own address
            const char* identityKey;
            // The bytes the code must hold; the double-byte case is in the codepage encoding _gbk
            // gives, not UTF-8, and the long address must come out as its first 120 bytes.
            text::Text encoded;
        };
        const Case cases[] = {
            {"the browser's address", {}, "", platform::FromQString(listPage)},
            {"with a key", {}, "abc", platform::FromQString(listPageForFriends)},
            {"without a key nothing is replaced", "http://a.example/ZHUSHOU", "",
             "http://a.example/ZHUSHOU"},
            {"double-byte text, capitals replaced",
             QString::fromUtf8("http://门户.example/ZHUSHOU/Zhushou?标题=二维码图片"), "abc",
             "http://门户.example/myfriends/myfriends?标题=二维码图片"_gbk},
            {"cut at 120 bytes", longAddress, "", platform::FromQString(longAddress.left(120))},
        };
        for (const Case& c : cases) {
            // Set on the globals directly, as a key file read at start-up would leave it.
            portal::Globals().IdentityKey = c.identityKey;
            // An empty typed value keeps what is already in the bar, so the first two cases encode
            // the list page that startOnListPage left there.
            if (!c.typed.isEmpty()) w->addressBar()->setText(c.typed);
            const QString before = w->addressBar()->text();

            // After each click the browser is hidden, the box shown, the bitmap file already
            // removed, no busy cursor left, and the bar untouched.
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY2(browser->isHidden(), c.name);
            QVERIFY2(box->isVisible(), c.name);
            QVERIFY2(!QFile::exists(tempBitmap()), c.name);
            QVERIFY2(!QApplication::overrideCursor(), c.name);
            QCOMPARE(w->addressBar()->text(), before);

            const Scan scan = scanWidget(box);
            QVERIFY2(scan.found, c.name);
            QCOMPARE(QByteArray::fromStdString(scan.bytes),
                     QByteArray::fromStdString(c.encoded.str()));
            // Unscaled and centred in the box.
            const QSize side = box->pixmap().size();
            QVERIFY2(side.width() == side.height() && side.width() <= 300, c.name);
            QCOMPARE(scan.darkArea.size(), side);
            // The two margins must be within one pixel; QRect::right() is left + width - 1, hence
            // the extra 1. A 258-pixel code at left 21 has right 278, giving a right margin of 300
            // - 278 - 1 = 21.
            QVERIFY2(std::abs(scan.darkArea.left() - (300 - scan.darkArea.right() - 1)) <= 1,
                     c.name);
            QVERIFY2(std::abs(scan.darkArea.top() - (300 - scan.darkArea.bottom() - 1)) <= 1,
                     c.name);
        }
        testing::saveScreen("main-window-qr");

        // A click on the picture brings the page back as it was.
        const QUrl page = browser->url();
        const qint64 shown = box->pixmap().cacheKey();
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(browser->isVisible());
        QVERIFY(box->isHidden());
        QCOMPARE(box->pixmap().cacheKey(), shown);
        QCOMPARE(browser->url(), page);
        QVERIFY(!QFile::exists(tempBitmap()));
        // Other buttons leave the picture alone.
        QTest::mouseClick(box, Qt::RightButton);
        QVERIFY(box->isHidden());
        QVERIFY(m_messages.isEmpty());
    }

    // The picture is drawn where the tool writes its files: beside the
    // program, or the user's cache folder when the program's is not writable.
    // A folder bearing the picture's name spoils the drawing only there.
    void thePictureIsDrawnWhereFilesGo() {
        const QString beside = tempBitmap();
        const QString cached = m_env.userCacheFile(QString::fromUtf8("二维码图片.bmp"));
        struct Case {
            const char* name;
            bool programWritable;
            QString blocked;
            bool scans;
        };
        // A folder made at the bitmap's path keeps the file from being written there, so drawing
        // fails only in the case whose blocked place is the one the tool writes to; the other case
        // shows the other place goes unused.
        const Case cases[] = {
            {"writable: beside the program", true, beside, false},
            {"writable: the cache folder is not used", true, cached, true},
            {"read-only: the cache folder", false, cached, false},
            {"read-only: beside the program is not used", false, beside, true},
        };
        for (const Case& c : cases) {
            // Overrides the writable check, so both locations are tried without touching folder
            // permissions.
            platform::SetRunDirectoryWritableForTesting(c.programWritable);
            QVERIFY2(QDir().mkpath(c.blocked), c.name);
            app::MainWindow* w = startOnListPage();
            QVERIFY2(w, c.name);
            QTest::mouseClick(control(w, "按钮二维码"), Qt::LeftButton);
            auto* box = control<app::PictureBox>(w, "图片框1");
            QCOMPARE(scanWidget(box).found, c.scans);
            // The failed drawing is the black square, shrunk into the box.
            if (!c.scans) QCOMPARE(box->pixmap().size(), QSize(300, 300));
            // rmdir fails unless the folder is still empty, which shows nothing was written into
            // it.
            QVERIFY2(QDir().rmdir(c.blocked), c.name);
            QVERIFY2(!QFile::exists(beside) && !QFile::exists(cached), c.name);
            // Each case loads its own window, so it is closed and deleted here as cleanup would.
            w->close();
            QTRY_VERIFY(!platform::IsWindowLoaded(kMainWindow));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // QrPictureForBox on its own: a picture larger than the box shrinks by the smaller of the two
    // ratios, keeping its proportions; one that fits is left as it is; anything that is not a
    // usable bitmap gives a null pixmap.
    void pictureBoxFitsThePicture() {
        struct Case {
            const char* name;
            text::Bytes image;
            QSize shown;
        };
        auto bmp = [](int width, int height) {
            return qr::Bitmap::create(width, height, 1, qr::kBlack).fileImage();
        };
        // 400x200 shrinks by 300/400 = 0.75 to 300x150, 100x600 by 300/600 = 0.5 to 50x300, and
        // 399x399 to 300x300.
        const Case cases[] = {
            {"fits: unscaled", bmp(260, 260), {260, 260}},
            {"just fits", bmp(300, 300), {300, 300}},
            {"failed drawing: the black square shrunk", bmp(399, 399), {300, 300}},
            {"wide, proportions kept", bmp(400, 200), {300, 150}},
            {"tall, proportions kept", bmp(100, 600), {50, 300}},
            {"no symbol", bmp(0, 0), {}},
            {"no bytes", {}, {}},
            {"not a picture", "BM not really", {}},
        };
        for (const Case& c : cases) {
            const QPixmap picture = app::QrPictureForBox(c.image, {300, 300});
            // A null pixmap is expected exactly where the case gives an empty size.
            QVERIFY2(picture.isNull() == c.shown.isEmpty(), c.name);
            if (!picture.isNull()) QCOMPARE(picture.size(), c.shown);
        }
    }
};

int main(int argc, char** argv) { return tarvelle::testing::runGuiTest<QrButtonTest>(argc, argv); }

#include "qr_gui_test.moc"
