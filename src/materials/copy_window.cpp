#include "materials/copy_window.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>
#include <atomic>
#include <memory>
#include <variant>

#include "materials/body.h"
#include "materials/post_action.h"
#include "platform/clipboard.h"
#include "platform/placement.h"
#include "portal/globals.h"

namespace tarvelle::materials {

namespace {

constexpr const char* kVideoFileButton = "按钮复制视频文件";
constexpr const char* kVideoFileCaption = "复制视频文件";

// Downloads run on threads of their own: a long one never keeps a post waiting.
QThreadPool& downloadThreads() {
    static QThreadPool pool;
    return pool;
}

// What a copy button puts on the clipboard, or what to tell the user instead.
using Clip = std::variant<std::unique_ptr<QMimeData>, QString>;

Clip textOr(const std::string& text, const char* missing) {
    if (text.empty()) return QString::fromUtf8(missing);
    auto data = std::make_unique<QMimeData>();
    data->setText(QString::fromStdString(text));
    return data;
}

Clip coverClip(const MaterialCopyWindow& window) {
    const QString path = QString::fromStdString(window.materials().coverFile);
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (path.isEmpty() || bytes.isEmpty()) return QString::fromUtf8("没有封面图，复制失败");
    // The picture itself for an editor, the file for a file manager or an
    // upload dialog.
    auto data = std::make_unique<QMimeData>();
    platform::SetFileData(*data, path);
    if (bytes.startsWith("\xFF\xD8\xFF")) data->setData("image/jpeg", bytes);
    const QImage picture = QImage::fromData(bytes);
    QByteArray png;
    QBuffer buffer(&png);
    if (!picture.isNull() && buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG")) {
        data->setData("image/png", png);
    }
    return data;
}

Clip bodyClip(const MaterialCopyWindow& window) {
    const ArticleMaterials& m = window.materials();
    if (m.body.empty()) {
        return QString::fromUtf8(m.bodyGivenUp ? "正文结构过于复杂，复制失败"
                                               : "没有正文，复制失败");
    }
    // Formatted, ready to paste into the editor, with its text beside it.
    auto data = std::make_unique<QMimeData>();
    data->setHtml(QString::fromStdString(m.body));
    data->setText(QString::fromStdString(BodyPlainText(m.body)));
    return data;
}

Clip videoFileClip(const MaterialCopyWindow& window) {
    using State = MaterialCopyWindow::VideoFileState;
    switch (window.videoFileState()) {
        case State::None:
            return QString::fromUtf8("没有视频文件，复制失败");
        case State::Downloading:
            return QString::fromUtf8("视频还在下载，请稍候");
        case State::Failed:
            return window.videoFileFailure();
        case State::Saved:
            break;
    }
    // As a file, for the editor's upload dialog or a file manager.
    auto data = std::make_unique<QMimeData>();
    platform::SetFileData(*data, QString::fromStdString(window.materials().videoFile));
    return data;
}

// One copy button: its control name, captions, and what it copies.
struct CopyButton {
    const char* name;
    const char* caption;
    const char* doneCaption;
    Clip (*clip)(const MaterialCopyWindow&);
    bool opensReader = false;  // then shows the page in the reader window
};

const CopyButton kCopyButtons[] = {
    {"按钮复制标题", "复制标题", "标题已复制",
     [](const MaterialCopyWindow& w) { return textOr(w.materials().title, "没有标题，复制失败"); }},
    {"按钮复制图片", "复制封面图", "图片已复制", coverClip},
    {"按钮复制正文", "复制正文", "正文已复制", bodyClip, true},
    {"按钮复制视频", "复制视频", "视频已复制",
     [](const MaterialCopyWindow& w) {
         return textOr(w.materials().videoUrl, "没有视频，复制失败");
     }},
    {kVideoFileButton, kVideoFileCaption, "视频文件已复制", videoFileClip},
};

constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 24;

// The rule every copy button follows: its material on the clipboard and its
// caption changed, or the user told why not.
void copy(const MaterialCopyWindow& window, QPushButton* button, const CopyButton& rule) {
    Clip clip = rule.clip(window);
    if (const QString* why = std::get_if<QString>(&clip)) {
        platform::ShowMessage(*why);
    } else if (platform::SetClipboard(std::move(std::get<std::unique_ptr<QMimeData>>(clip)))) {
        button->setText(QString::fromUtf8(rule.doneCaption));
    } else {
        platform::ShowMessage(QString::fromUtf8("复制失败，请重试"));
    }
    if (rule.opensReader) {
        // The page the user had open, which the hidden main window still shows.
        const ShellAccess& shell = shellAccess();
        if (shell.openReader) {
            shell.openReader(shell.addressBarText ? shell.addressBarText() : QString());
        }
    }
}

}  // namespace

// A download under way, shared with the thread that runs it.
struct MaterialCopyWindow::Download {
    std::atomic<bool> cancel = false;
    std::atomic<std::int64_t> done = 0;
    std::atomic<std::int64_t> total = 0;
};

MaterialCopyWindow::MaterialCopyWindow()
    : LayerWindow(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(platform::kMaterialCopyWindow);
    setWindowTitle(QString::fromUtf8("素材复制"));

    int top = 0;
    auto addButton = [this, &top](const char* name, const char* caption) {
        auto* button = new QPushButton(QString::fromUtf8(caption), this);
        button->setObjectName(QString::fromUtf8(name));
        button->setGeometry(0, top, kButtonWidth, kButtonHeight);
        top += kButtonHeight;
        return button;
    };
    for (const CopyButton& rule : kCopyButtons) {
        QPushButton* button = addButton(rule.name, rule.caption);
        connect(button, &QPushButton::clicked, this,
                [this, button, &rule] { copy(*this, button, rule); });
        if (std::string_view(rule.name) == kVideoFileButton) {
            // "视频文件已复制", seven characters, in the window's 72 pixels.
            QFont font = button->font();
            font.setPixelSize(10);
            button->setFont(font);
            m_videoFileButton = button;
        }
    }
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(200);
    connect(m_progressTimer, &QTimer::timeout, this, &MaterialCopyWindow::showDownloadProgress);
    connect(addButton("按钮返回", "返回"), &QPushButton::clicked, this,
            &MaterialCopyWindow::goBack);
    setFixedSize(kButtonWidth, top);
}

void MaterialCopyWindow::setMaterials(ArticleMaterials materials) {
    m_materials = std::move(materials);
    if (!m_materials.videoToSave) return;
    // The address is signed and expires: the file is fetched now, behind
    // the window, into the file the video goes to ("1.mp4").
    const std::string path = portal::Globals().VideoFilePath;
    auto download = std::make_shared<Download>();
    m_download = download;
    m_videoFileState = VideoFileState::Downloading;
    showDownloadProgress();
    m_progressTimer->start();
    QtConcurrent::run(&downloadThreads(),
                      [download, video = *m_materials.videoToSave, path] {
                          return SaveVideoFile(video, path, &download->cancel,
                                               [download](std::int64_t done, std::int64_t total) {
                                                   download->done = done;
                                                   download->total = total;
                                               });
                      })
        .then(QCoreApplication::instance(),
              [download, window = QPointer(this)](const http::DownloadResult& result) {
                  if (window && window->m_download == download) window->downloadEnded(result);
              });
}

void MaterialCopyWindow::showDownloadProgress() {
    if (!m_download) return;
    const std::int64_t total = m_download->total;
    m_videoFileButton->setText(
        total > 0 ? QString::fromUtf8("下载 %1%").arg(m_download->done * 100 / total)
                  : QString::fromUtf8("下载中…"));
}

void MaterialCopyWindow::downloadEnded(const http::DownloadResult& result) {
    m_progressTimer->stop();
    m_download.reset();
    const std::string& path = portal::Globals().VideoFilePath;
    if (result.problem == http::DownloadProblem::None) {
        m_materials.videoFile = path;
        m_videoFileState = VideoFileState::Saved;
        m_videoFileButton->setText(QString::fromUtf8(kVideoFileCaption));
    } else {
        m_videoFileState = VideoFileState::Failed;
        m_videoFileFailure = QString::fromStdString(VideoNotSavedMessage(result, path));
        m_videoFileButton->setText(QString::fromUtf8("下载失败"));
    }
}

void MaterialCopyWindow::created() { platform::PlaceMaterialCopyWindow(this); }

void MaterialCopyWindow::placeAgain() { platform::PlaceMaterialCopyWindow(this); }

void MaterialCopyWindow::willBeDestroyed() {
    // However the window goes (返回, a new post, the main window closed), a
    // download under way stops and leaves nothing behind.
    if (m_download) m_download->cancel = true;
    // A hidden main window with no copy window would leave the program
    // running with nothing on screen.
    if (QWidget* main = platform::LoadedWindow(platform::kMainWindow)) main->show();
}

void MaterialCopyWindow::goBack() {
    if (QWidget* main = platform::LoadedWindow(platform::kMainWindow)) main->show();
    platform::UnloadWindow(platform::kMaterialCopyWindow);
}

void RegisterMaterialCopyWindow() {
    platform::RegisterWindow(platform::kMaterialCopyWindow, [] { return new MaterialCopyWindow; });
}

}  // namespace tarvelle::materials
