#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/qt_text.h"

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
    const QString text = data->text();
    const bool html = data->hasHtml();
    clipboard->setMimeData(data);
    const QMimeData* held = clipboard->mimeData();
    return held && held->text() == text && held->hasHtml() == html;
}

std::function<bool(QMimeData*)>& writer() {
    static std::function<bool(QMimeData*)> w = writeSystemClipboard;
    return w;
}

}  // namespace

bool SetClipboardText(const text::Text& text) {
    auto* data = new QMimeData;
    data->setText(ToQString(text));
    return writer()(data);
}

bool SetClipboardHtml(const std::string& html, const std::string& plain) {
    auto* data = new QMimeData;
    data->setHtml(QString::fromStdString(html));
    data->setText(QString::fromStdString(plain));
    return writer()(data);
}

void SetClipboardWriterForTesting(std::function<bool(QMimeData*)> w) {
    writer() = w ? std::move(w) : writeSystemClipboard;
}

}  // namespace tarvelle::platform
