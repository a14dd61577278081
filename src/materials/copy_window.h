#pragma once

#include <QString>
#include <memory>

#include "materials/materials.h"
#include "platform/window_layer.h"

class QPushButton;
class QTimer;

namespace tarvelle::materials {

// The column of buttons shown in the bottom-right corner after a post: each
// puts one of the article's materials on the clipboard (the body also opens
// in the reader window); the last brings the main window back.
class MaterialCopyWindow : public platform::LayerWindow {
    Q_OBJECT
public:
    MaterialCopyWindow();

    // The materials the buttons copy. A video WeChat hosts itself starts
    // downloading at once; its button shows how far it has come.
    void setMaterials(ArticleMaterials materials);
    const ArticleMaterials& materials() const { return m_materials; }

    enum class VideoFileState { None, Downloading, Saved, Failed };
    VideoFileState videoFileState() const { return m_videoFileState; }
    // Why the download failed, for the user.
    const QString& videoFileFailure() const { return m_videoFileFailure; }

    void created() override;
    // However it closes (返回, Esc, its close request), the main window comes back.
    void willBeDestroyed() override;

protected:
    void placeAgain() override;

private:
    struct Download;

    void goBack();
    void showDownloadProgress();
    void downloadEnded(const http::DownloadResult& result);

    ArticleMaterials m_materials;
    VideoFileState m_videoFileState = VideoFileState::None;
    QString m_videoFileFailure;
    std::shared_ptr<Download> m_download;  // shared with the downloading thread
    QPushButton* m_videoFileButton = nullptr;
    QTimer* m_progressTimer = nullptr;
};

void RegisterMaterialCopyWindow();

}  // namespace tarvelle::materials
