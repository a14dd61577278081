/*
 * Keeps a registry of named window factories and of the windows loaded from them, and ties the
 * program's end to the last of those windows going away. LoadWindow builds and shows a window or
 * brings an existing one forward; UnloadWindow marks it closing and queues its destruction, while
 * a close event (Escape makes one) destroys it at once. destroyWindow signals unloading, calls
 * willBeDestroyed, drops the entry and deletes the window later, then runs the end handler once
 * nothing is loaded. LayerWindow also calls placeAgain when its frame margins differ from those
 * recorded at placement.
 */
#include "platform/window_layer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTranslator>
#include <QWindow>
#include <algorithm>
#include <map>

#include "platform/qt_text.h"
#include "text/codepage.h"

namespace tarvelle::platform {
namespace {

// `window` becomes null once the widget is deleted; `closing` marks an unload that is queued but
// not yet carried out, during which the entry still counts as loaded.
struct Entry {
    QPointer<LayerWindow> window;
    bool closing = false;
};

struct Layer {
    std::map<std::string, WindowFactory> factories;
    std::map<std::string, Entry> loaded;
    // Defaults to quitting; InitWindowLayer turns off Qt's quit on last window closed, so ending
    // follows this layer's loaded windows rather than Qt's visible ones.
    std::function<void()> programEnd = [] { QCoreApplication::quit(); };
};

Layer& layer() {
    static Layer l;
    return l;
}

// Destroys the window if it is still the one loaded under its name; a stale
// request (the window was already replaced or closed) does nothing.
void destroyWindow(LayerWindow* window) {
    auto& loaded = layer().loaded;
    auto it = std::find_if(loaded.begin(), loaded.end(),
                           [window](const auto& e) { return e.second.window == window; });
    if (it == loaded.end()) return;
    emit window->unloading();
    window->willBeDestroyed();
    // Handlers of unloading and willBeDestroyed may change `loaded`, so the entry is looked up
    // again instead of reusing `it`.
    it = std::find_if(loaded.begin(), loaded.end(),
                      [window](const auto& e) { return e.second.window == window; });
    if (it != loaded.end()) loaded.erase(it);
    window->hide();
    window->deleteLater();
    if (layer().loaded.empty() && layer().programEnd) layer().programEnd();
}

}  // namespace

LayerWindow::LayerWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

QMargins LayerWindow::frameMarginsOf(const QWidget* window) {
    // Without a native window, the margins are the difference between the frame geometry and the
    // client geometry.
    if (QWindow* handle = window->windowHandle()) return handle->frameMargins();
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

bool LayerWindow::event(QEvent* e) {
    // The base class handles the event first; only then are the recorded margins compared, as when
    // the window manager frames a window that was placed with zero margins.
    const bool handled = QWidget::event(e);
    const auto type = e->type();
    if ((type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) && isVisible()) {
        const QVariant placed = property(kPlacedFrameProperty);
        if (placed.isValid()) {
            const QRect r = placed.toRect();
            const QMargins used(r.x(), r.y(), r.width(), r.height());
            if (frameMarginsOf(this) != used) placeAgain();
        }
    }
    return handled;
}

void LayerWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    destroyWindow(this);
}

void LayerWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RegisterWindow(const std::string& name, WindowFactory factory) {
    layer().factories[name] = std::move(factory);
}

void LoadWindow(const std::string& name) {
    auto& loaded = layer().loaded;
    if (auto it = loaded.find(name); it != loaded.end()) {
        if (!it->second.closing && it->second.window) {
            LayerWindow* w = it->second.window;
            if (w->isMinimized()) w->showNormal();
            w->show();
            w->raise();
            w->activateWindow();
            return;
        }
        // Still closing: destroy it now, without ending the program, and build anew.
        QPointer<LayerWindow> old = it->second.window;
        loaded.erase(it);
        if (old) {
            emit old->unloading();
            old->willBeDestroyed();
            old->hide();
            old->deleteLater();
        }
    }
    auto factory = layer().factories.find(name);
    if (factory == layer().factories.end() || !factory->second) return;
    LayerWindow* window = factory->second();
    if (!window) return;
    // Deletion is left to destroyWindow's deleteLater, so a close never deletes a window the
    // registry still holds.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // Registered before created(), so code run from created() sees the window as loaded.
    loaded[name] = Entry{window, false};
    window->created();
    // The created event may have unloaded the window again.
    if (auto it = loaded.find(name); it != loaded.end() && it->second.window == window) {
        window->show();
    }
}

void UnloadWindow(const std::string& name) {
    auto& loaded = layer().loaded;
    auto it = loaded.find(name);
    // Repeated unloads of one window queue a single destruction.
    if (it == loaded.end() || it->second.closing) return;
    it->second.closing = true;
    QPointer<LayerWindow> window = it->second.window;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [window] {
            // The QPointer guards against a window deleted before the queued call runs.
            if (window) destroyWindow(window);
        },
        Qt::QueuedConnection);
}

void ReloadWindow(const std::string& name) {
    if (IsWindowLoaded(name)) UnloadWindow(name);
    LoadWindow(name);
}

// True also while an unload is pending.
bool IsWindowLoaded(const std::string& name) { return layer().loaded.count(name) > 0; }

LayerWindow* LoadedWindow(const std::string& name) {
    auto it = layer().loaded.find(name);
    return it == layer().loaded.end() ? nullptr : it->second.window.data();
}

void ShowMessage(const text::Text& message) { ShowMessage(ToQString(message)); }

void ShowMessage(const QString& message) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8("信息："), message, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    // The tool's windows stay on top; the box must not hide beneath them.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
}

void InitWindowLayer() {
    QApplication::setQuitOnLastWindowClosed(false);
    // The tool speaks Chinese: Qt's own texts ("确定") from its zh_CN
    // translation, and the browser's language and error pages.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    }
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QApplication::setFont(font);
}

void SetProgramEndHandler(std::function<void()> handler) {
    layer().programEnd = std::move(handler);
}

}  // namespace tarvelle::platform
