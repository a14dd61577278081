/*
 * Puts MIME data on the clipboard through a replaceable writer and checks that the clipboard kept
 * it; SetFileData fills the formats file managers read.
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>
#include <algorithm>

namespace tarvelle::platform {

namespace {

// The clipboard takes the data over; what it then holds is compared with
// what was put there.
bool writeSystemClipboard(QMimeData* data) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        delete data;
        return false;
    }
    // Formats and text are read before setMimeData, since the clipboard owns the data from then
    // on.
    const QStringList formats = data->formats();
    const QString text = data->text();
    clipboard->setMimeData(data);
    const QMimeData* held = clipboard->mimeData();
    if (!held || held->text() != text) return false;
    const QStringList heldFormats = held->formats();
    return std::all_of(formats.begin(), formats.end(),
                       [&](const QString& f) { return heldFormats.contains(f); });
}

// A function-local static, so the default writer exists at first use; SetClipboardWriterForTesting
// swaps it.
std::function<bool(QMimeData*)>& writer() {
    static std::function<bool(QMimeData*)> w = writeSystemClipboard;
    return w;
}

}  // namespace

void SetFileData(QMimeData& data, const QString& path) {
    const QUrl url = QUrl::fromLocalFile(path);
    data.setUrls({url});
    data.setData("x-special/gnome-copied-files", "copy\n" + url.toEncoded());
    data.setText(path);
}

// Ownership passes to the writer whether or not the write succeeds.
bool SetClipboard(std::unique_ptr<QMimeData> data) { return writer()(data.release()); }

void SetClipboardWriterForTesting(std::function<bool(QMimeData*)> w) {
    writer() = w ? std::move(w) : writeSystemClipboard;
}

}  // namespace tarvelle::platform
