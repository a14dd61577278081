#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <functional>

#include "platform/window_layer.h"

class QFrame;
class QVariantAnimation;
class QPushButton;
class QWebEngineLoadingInfo;

namespace tarvelle::app {

class Browser;

// Handlers of controls whose actions live in other parts of the tool. Whoever
// wires the program sets them before the main window is loaded; an unset
// handler does nothing.
struct MainWindowHooks {
    std::function<void()> postClicked;       // 按钮发到公众平台
    std::function<void()> qrClicked;         // 按钮二维码
    std::function<void()> qrPicturePressed;  // 图片框1, left button
};
MainWindowHooks& mainWindowHooks();

// The address bar: a double click empties it.
class AddressBar : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A picture box that reports a press of the left button.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void leftButtonPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class MainWindow : public platform::LayerWindow {
    Q_OBJECT
public:
    MainWindow();

    void created() override;          // the start-up sequence
    void willBeDestroyed() override;  // the shutdown step

    Browser* browser() const { return m_browser; }
    AddressBar* addressBar() const { return m_addressBar; }
    PictureBox* qrPicture() const { return m_qrPicture; }
    // Full height at the right edge of the screen, its controls fitted.
    void place();
    // How long a fresh start waits for the portal's home page before it
    // says the portal cannot be reached (15 s; tests shorten it).
    static void setHomePageWaitForTesting(int milliseconds);

    // While an action runs, the post button shows it and takes no press.
    void setPostBusy(bool busy);
    // The browser has finished loading and shows `address`.
    bool browserIdleAt(const QString& address) const;

public slots:
    void goBack();
    void goToAddressBar();
    void openList(int list);
    void openInfoPage(int aid);
    void followBrowser();
    void trackNavigation(const QWebEngineLoadingInfo& info);
    void showLoadProgress(int percent);
    void browserLoaded();
    void homePageLoading(const QWebEngineLoadingInfo& info);
    void homePageOverdue();
    void showPortalUnreachable(const QUrl& home);

protected:
    void placeAgain() override;

private:
    QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, QRect geometry,
                            int boldPixelHeight = 0);

    AddressBar* m_addressBar = nullptr;
    Browser* m_browser = nullptr;
    PictureBox* m_qrPicture = nullptr;
    QFrame* m_panel = nullptr;
    QPushButton* m_post = nullptr;
    QWidget* m_progressLine = nullptr;
    QVariantAnimation* m_busySweep = nullptr;  // the progress line while a post runs
    QUrl m_navigatingTo;  // from a navigation's start until the browser commits to an address
    QUrl m_homePage;      // until the start-up load of the portal's home page has ended
};

}  // namespace tarvelle::app
