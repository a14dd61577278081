#include "materials/copy_window.h"

#include <QFileInfo>
#include <QPushButton>

#include "materials/body.h"
#include "materials/post_action.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/placement.h"
#include "platform/qt_text.h"
#include "portal/globals.h"
#include "text/codepage.h"

namespace tarvelle::materials {

using portal::Globals;
using text::operator""_gbk;

MaterialCopyWindow::MaterialCopyWindow()
    : LayerWindow(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(platform::kMaterialCopyWindow);
    setWindowTitle(QString::fromUtf8("素材复制"));
    setFixedSize(72, 120);

    auto addButton = [this](const char* name, const char* caption, int top, auto handler) {
        auto* button = new QPushButton(QString::fromUtf8(caption), this);
        button->setObjectName(QString::fromUtf8(name));
        button->setGeometry(0, top, 72, 24);
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };
    m_title = addButton("按钮复制标题", "复制标题", 0, &MaterialCopyWindow::copyTitle);
    m_cover = addButton("按钮复制图片", "复制封面图", 24, &MaterialCopyWindow::copyCover);
    m_body = addButton("按钮复制正文", "复制正文", 48, &MaterialCopyWindow::copyBody);
    m_video = addButton("按钮复制视频", "复制视频", 72, &MaterialCopyWindow::copyVideo);
    addButton("按钮返回", "返回", 96, &MaterialCopyWindow::goBack);
}

void MaterialCopyWindow::created() { platform::PlaceMaterialCopyWindow(this); }

void MaterialCopyWindow::placeAgain() { platform::PlaceMaterialCopyWindow(this); }

void MaterialCopyWindow::copy(const text::Text& material, QPushButton* button,
                              const char* doneCaption) {
    if (platform::SetClipboardText(material)) {
        button->setText(QString::fromUtf8(doneCaption));
    } else {
        platform::ShowMessage("复制失败，请重试"_gbk);
    }
}

void MaterialCopyWindow::copyTitle() {
    if (Globals().ArticleTitle.empty()) {
        platform::ShowMessage("没有标题，复制失败"_gbk);
        return;
    }
    copy(Globals().ArticleTitle, m_title, "标题已复制");
}

void MaterialCopyWindow::copyCover() {
    // The path alone would paste an empty or missing file into the editor.
    const QFileInfo cover(QString::fromStdString(Globals().CoverImagePath));
    if (!cover.isFile() || cover.size() == 0) {
        platform::ShowMessage("没有封面图，复制失败"_gbk);
        return;
    }
    copy(text::Utf8ToGbk(Globals().CoverImagePath), m_cover, "图片已复制");
}

void MaterialCopyWindow::copyVideo() {
    if (Globals().VideoUrl.empty()) {
        platform::ShowMessage("没有视频，复制失败"_gbk);
        return;
    }
    copy(Globals().VideoUrl, m_video, "视频已复制");
}

void MaterialCopyWindow::copyBody() {
    // The body, formatted, ready to paste into the editor; then the page in
    // the reader window, where it shows selected.
    if (const std::string& body = PostedArticleBody(); !body.empty()) {
        if (platform::SetClipboardHtml(body, BodyPlainText(body))) {
            m_body->setText(QString::fromUtf8("正文已复制"));
        } else {
            platform::ShowMessage("复制失败，请重试"_gbk);
        }
    }
    // The page the user had open, which the hidden main window still shows.
    const ShellAccess& shell = shellAccess();
    const text::Text address = shell.addressBarText ? shell.addressBarText() : text::Text();
    if (shell.openReader) shell.openReader(address);
}

void MaterialCopyWindow::willBeDestroyed() {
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
