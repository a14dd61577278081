/*
 * Shows a QR code of the main window's address in place of its browser, and shows the browser
 * again. ShowAddressQrCode reads the address bar, has qr::MakeAddressQrPicture build a picture
 * from that address and the identity key, then decodes and fits it through QrPictureForBox into
 * the picture box; HideAddressQrCode swaps the two back. Both find the main window through the
 * window layer at call time and do nothing when it is not loaded.
 */
#include "app/qr_action.h"

#include <QApplication>
#include <QLabel>

#include "app/browser.h"
#include "app/main_window.h"
#include "platform/files.h"
#include "platform/qt_text.h"
#include "platform/wait_cursor.h"
#include "platform/window_layer.h"
#include "portal/globals.h"
#include "qr/address_qr.h"
#include "text/codepage.h"

namespace tarvelle::app {
namespace {

using text::operator""_gbk;

MainWindow* mainWindow() {
    return qobject_cast<MainWindow*>(platform::LoadedWindow(platform::kMainWindow));
}

}  // namespace

// Decodes the bytes as BMP; empty or undecodable bytes give a null pixmap. Pictures only shrink,
// keeping their aspect ratio: 400 × 300 into a 200 × 200 box gives 200 × 150, while a 150 × 150
// picture keeps its size.
QPixmap QrPictureForBox(const text::Bytes& image, QSize box) {
    QPixmap picture;
    if (image.empty() ||
        !picture.loadFromData(reinterpret_cast<const uchar*>(image.data()),
                              static_cast<uint>(image.size()), "BMP") ||
        picture.isNull()) {
        return {};
    }
    if (picture.width() > box.width() || picture.height() > box.height()) {
        picture = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return picture;
}

void ShowAddressQrCode() {
    MainWindow* window = mainWindow();
    if (!window) return;
    PictureBox* box = window->qrPicture();

    // An empty address leaves the browser in view and only shows the message.
    if (window->addressBar()->text().isEmpty()) {
        platform::ShowMessage("地址栏内容不得为空"_gbk);
        return;
    }
    // The box is in view before the slower picture building starts under the wait cursor.
    window->browser()->hide();
    box->show();

    const platform::WaitCursor wait;
    const text::Text address = platform::FromQString(window->addressBar()->text());
    const qr::AddressQrPicture picture =
        qr::MakeAddressQrPicture(address, portal::Globals().IdentityKey, platform::FilesFolder());
    // A 0 × 0 symbol clears the box rather than leaving an older address's code.
    box->setPixmap(QrPictureForBox(picture.image, box->size()));
}

void HideAddressQrCode() {
    MainWindow* window = mainWindow();
    if (!window) return;
    window->qrPicture()->hide();
    window->browser()->show();
}

}  // namespace tarvelle::app
