/*
 * Builds the fixed-size main window: an address bar with back, go and QR buttons, the embedded
 * browser with a thin progress line along its top edge, a hidden QR picture, and a bottom panel of
 * list, info and post buttons. When the window is created it fills the portal globals, checks for
 * a new version, starts cookie sync and loads the portal's home page. It then watches that load so
 * that an unreachable portal gets an explanatory page instead of the browser's error page. The
 * address bar follows the browser and shows the address being loaded from the moment a load
 * starts. The post, QR and QR-picture actions call optional hooks held in mainWindowHooks.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>
#include <QWebEngineLoadingInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/browser.h"
#include "app/http_bridge.h"
#include "app/reader_window.h"
#include "app/skin.h"
#include "platform/files.h"
#include "platform/placement.h"
#include "platform/qt_text.h"
#include "portal/addresses.h"
#include "portal/config.h"
#include "portal/globals.h"
#include "portal/identity_key.h"
#include "portal/version.h"
#include "text/codepage.h"

namespace tarvelle::app {
namespace {

using platform::FromQString;
using platform::ToQString;
using text::operator""_gbk;

// How many milliseconds the start-up home page may take before homePageOverdue gives up on it. It
// is read only when created arms its timer, so a test must change it before that.
int& homePageWait() {
    static int wait = 15000;
    return wait;
}

// The application font at the given pixel height, in bold, for the emphasized buttons and labels.
QFont boldFont(int pixelHeight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelHeight);
    font.setBold(true);
    return font;
}

}  // namespace

// One set of hooks shared by every main window. Any hook may be empty, and each caller checks it
// before calling.
MainWindowHooks& mainWindowHooks() {
    static MainWindowHooks hooks;
    return hooks;
}

// A double click empties the address bar. The base handler is not called, so no word gets
// selected.
void AddressBar::mouseDoubleClickEvent(QMouseEvent* event) {
    clear();
    event->accept();
}

// Emits leftButtonPressed only for the left button, then passes every press on to QLabel.
void PictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit leftButtonPressed();
    QLabel::mousePressEvent(event);
}

// Stays on top of other windows and has minimize and close buttons but no maximize button; the
// size is fixed just below.
MainWindow::MainWindow()
    : LayerWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setObjectName("MainWindow");
    setWindowTitle(portal::kMainCaption);
    setFixedSize(368, 694);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres the window on the primary screen; if there is no screen, it keeps its default
        // position.
        move(screen->geometry().center() - rect().center());
    }

    auto* back = makeButton(this, "按钮后退", "←", {0, 0, 32, 24}, 29);
    m_addressBar = new AddressBar(this);
    m_addressBar->setObjectName(QString::fromUtf8("编辑框地址栏"));
    m_addressBar->setGeometry(33, 0, 270, 24);
    auto* go = makeButton(this, "按钮前进", "→", {304, 0, 32, 24}, 29);
    auto* qr = makeButton(this, "按钮二维码", "", {337, 0, 24, 24});
    back->setToolTip(QString::fromUtf8("后退"));
    go->setToolTip(QString::fromUtf8("转到"));
    qr->setToolTip(QString::fromUtf8("二维码"));
    // Our own 14 × 14 picture of a QR symbol.
    qr->setIcon(QIcon(QStringLiteral(":/images/qr_button.png")));
    qr->setIconSize(QSize(14, 14));

    m_browser = new Browser(this);
    m_browser->setObjectName(QString::fromUtf8("互联网浏览器1"));
    m_browser->setGeometry(0, 26, 360, 531);

    // A thin line along the browser's top edge while a page loads.
    m_progressLine = new QWidget(this);
    m_progressLine->setObjectName("loadProgressLine");
    m_progressLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_progressLine->setAutoFillBackground(true);
    QPalette line = m_progressLine->palette();
    line.setColor(QPalette::Window, QColor(0x2b, 0x7c, 0xe9));
    m_progressLine->setPalette(line);
    m_progressLine->hide();
    // While a post runs, a piece of the line sweeps across until it ends.
    m_busySweep = new QVariantAnimation(this);
    m_busySweep->setStartValue(0.0);
    m_busySweep->setEndValue(1.0);
    m_busySweep->setDuration(1200);
    // Loops until setPostBusy(false) stops it.
    m_busySweep->setLoopCount(-1);
    // Each frame places a piece a quarter of the browser wide, sliding from off the left edge to
    // off the right and clipped to the browser. For example, width 360 gives a piece of 90, and at
    // value 0.5 left = 450 × 0.5 − 90 = 135, so the line spans 135 to 225. At value 0 it is
    // clipped to nothing and kept 1 pixel wide.
    connect(m_busySweep, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const QRect browser = m_browser->geometry();
        const int piece = browser.width() / 4;
        const int left = static_cast<int>((browser.width() + piece) * value.toDouble()) - piece;
        const int from = std::max(0, left);
        const int to = std::min(browser.width(), left + piece);
        m_progressLine->setGeometry(browser.x() + from, browser.y(), std::max(1, to - from), 3);
        m_progressLine->show();
        m_progressLine->raise();
    });

    m_qrPicture = new PictureBox(this);
    m_qrPicture->setObjectName(QString::fromUtf8("图片框1"));
    m_qrPicture->setGeometry(28, 32, 300, 300);
    m_qrPicture->setAlignment(Qt::AlignCenter);
    m_qrPicture->hide();

    m_panel = new QFrame(this);
    m_panel->setObjectName(QString::fromUtf8("外形框1"));
    m_panel->setGeometry(0, 553, 368, 115);

    auto* newest = makeButton(m_panel, "按钮今日最新", "今日最新", {1, 3, 64, 32});
    auto* hot = makeButton(m_panel, "按钮24小时最火", "24小时最火", {65, 3, 72, 32});
    auto* popular = makeButton(m_panel, "按钮7天热门", "7天热门", {137, 3, 64, 32});
    auto* top = makeButton(m_panel, "按钮本月最赞", "本月最赞", {201, 3, 72, 32});
    // Kept as a member because setPostBusy relabels it and turns it on and off.
    m_post = makeButton(m_panel, "按钮发到公众平台", "发到公众平台", {273, 3, 88, 32}, 12);

    auto makeLabel = [this](const char* name, const char* caption, QRect geometry) {
        auto* label = new QLabel(QString::fromUtf8(caption), m_panel);
        label->setObjectName(QString::fromUtf8(name));
        label->setGeometry(geometry);
        label->setFont(boldFont(12));
        return label;
    };
    makeLabel("标签1", "这很重要：严禁利用本工具抄袭原创内容，违者，后果自负", {8, 35, 344, 24});
    makeLabel("标签2", "这是一款免费工具，随意使用，随意传播", {73, 56, 240, 24});

    auto* tutorial = makeButton(m_panel, "按钮视频教程", "视频教程", {1, 81, 64, 32});
    auto* contact = makeButton(m_panel, "按钮联系我们", "联系/关注/更新", {65, 81, 103, 32});
    auto* promotion =
        makeButton(m_panel, "按钮公众号互推", "微信公众号互推", {168, 81, 193, 32}, 14);

    connect(back, &QPushButton::clicked, this, &MainWindow::goBack);
    connect(go, &QPushButton::clicked, this, &MainWindow::goToAddressBar);
    connect(m_addressBar, &QLineEdit::returnPressed, this, &MainWindow::goToAddressBar);
    connect(newest, &QPushButton::clicked, this, [this] { openList(1); });
    connect(hot, &QPushButton::clicked, this, [this] { openList(2); });
    connect(popular, &QPushButton::clicked, this, [this] { openList(3); });
    connect(top, &QPushButton::clicked, this, [this] { openList(4); });
    connect(tutorial, &QPushButton::clicked, this, [this] { openInfoPage(portal::kTutorialAid); });
    connect(contact, &QPushButton::clicked, this, [this] { openInfoPage(portal::kContactAid); });
    connect(promotion, &QPushButton::clicked, this,
            [this] { openInfoPage(portal::kPromotionAid); });
    // The post and QR actions belong to whoever fills mainWindowHooks; with no hook set, a click
    // does nothing.
    connect(m_post, &QPushButton::clicked, this, [] {
        if (mainWindowHooks().postClicked) mainWindowHooks().postClicked();
    });
    connect(qr, &QPushButton::clicked, this, [] {
        if (mainWindowHooks().qrClicked) mainWindowHooks().qrClicked();
    });
    connect(m_qrPicture, &PictureBox::leftButtonPressed, this, [] {
        if (mainWindowHooks().qrPicturePressed) mainWindowHooks().qrPicturePressed();
    });

    connect(m_browser, &QWebEngineView::loadProgress, this, &MainWindow::followBrowser);
    connect(m_browser, &QWebEngineView::urlChanged, this, [this] {
        // The browser has committed to an address (a redirect's last one).
        m_navigatingTo = QUrl();
        followBrowser();
    });
    // Both trackNavigation and homePageLoading watch loadingChanged. The first keeps the address
    // bar on the address being loaded; the second judges only the start-up load of the home page.
    connect(m_browser->page(), &QWebEnginePage::loadingChanged, this, &MainWindow::trackNavigation);
    connect(m_browser, &QWebEngineView::loadFinished, this, &MainWindow::followBrowser);
    connect(m_browser, &QWebEngineView::loadStarted, this, [this] { showLoadProgress(0); });
    connect(m_browser, &QWebEngineView::loadProgress, this, &MainWindow::showLoadProgress);
    connect(m_browser, &QWebEngineView::loadFinished, this, &MainWindow::browserLoaded);
    connect(m_browser->page(), &QWebEnginePage::loadingChanged, this, &MainWindow::homePageLoading);
}

void MainWindow::setHomePageWaitForTesting(int milliseconds) { homePageWait() = milliseconds; }

// While busy, the post button is disabled and relabelled, and the sweep takes over the progress
// line: showLoadProgress and browserLoaded leave the line alone while the sweep runs. When the
// post ends and a page is still loading, the line comes back at 0 percent until the next
// loadProgress moves it on.
void MainWindow::setPostBusy(bool busy) {
    m_post->setEnabled(!busy);
    m_post->setText(QString::fromUtf8(busy ? "读取中…" : "发到公众平台"));
    if (busy) {
        m_busySweep->start();
        return;
    }
    m_busySweep->stop();
    m_progressLine->hide();
    if (m_browser->page()->isLoading()) showLoadProgress(0);
}

void MainWindow::showLoadProgress(int percent) {
    if (!m_browser->page()->isLoading() || m_busySweep->state() == QAbstractAnimation::Running) {
        return;
    }
    const QRect browser = m_browser->geometry();
    // Some width from the start, so that a slow first byte shows too.
    const int width = std::max(browser.width() / 20, browser.width() * percent / 100);
    m_progressLine->setGeometry(browser.x(), browser.y(), width, 3);
    m_progressLine->show();
    m_progressLine->raise();
}

void MainWindow::browserLoaded() {
    // Left visible while the sweep runs, because the sweep owns the line then.
    if (m_busySweep->state() != QAbstractAnimation::Running) m_progressLine->hide();
}

// Judges only the start-up load, whose address m_homePage holds until the load is settled. Loads
// of other addresses return early, and a start of the home page itself is ignored.
void MainWindow::homePageLoading(const QWebEngineLoadingInfo& info) {
    if (m_homePage.isEmpty()) return;
    if (info.url() != m_homePage) {
        // The user went elsewhere first: the start-up load is no longer ours to judge.
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) m_homePage = QUrl();
        return;
    }
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
    // Taking the address clears it, so neither this method nor homePageOverdue acts on the same
    // load twice.
    const QUrl home = std::exchange(m_homePage, QUrl());
    // Given up for another address (the user was quicker) is no failure.
    constexpr int kAborted = -3;
    // The explanation replaces the page only for a real failure: not the abort code, and not when
    // the browser has already moved to another address.
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || info.errorCode() == kAborted ||
        m_browser->url() != home) {
        return;
    }
    showPortalUnreachable(home);
}

// Called once by the timer armed in created. If homePageLoading has already settled or abandoned
// the home page, m_homePage is empty and nothing happens.
void MainWindow::homePageOverdue() {
    // A portal that takes the connection and never answers keeps the browser
    // waiting for minutes; a fresh start gives it this long.
    if (m_homePage.isEmpty()) return;
    const QUrl home = std::exchange(m_homePage, QUrl());
    // The hung load is stopped before the explanation page is shown.
    m_browser->stop();
    showPortalUnreachable(home);
}

void MainWindow::showPortalUnreachable(const QUrl& home) {
    // A fresh start with an unreachable portal: say what to check, in words
    // of the tool's own rather than the browser's error page, and name the
    // file where the user sets the portal (and the maker's, when there is one).
    const auto file = [](const std::string& path) {
        return "<code>" + QString::fromStdString(path).toHtmlEscaped() + "</code>";
    };
    // One of three wordings. If a file is named through TARVELLE_CONFIG, that file is named.
    // Otherwise, if the maker's file exists on disk, both the maker's defaults and the user's
    // overriding file are named. Otherwise only the user's own file is named.
    const portal::ConfigFiles files = portal::FindConfigFiles();
    std::error_code ec;
    // The error_code overload keeps exists from throwing, and a path that cannot be checked counts
    // as missing.
    const bool makerFile = !files.maker.empty() && std::filesystem::exists(files.maker, ec);
    const QString setting =
        QString::fromUtf8("<code>[hosts]</code> 一节的 <code>portal = 主机名</code>");
    QString where;
    if (!files.named.empty()) {
        where = QString::fromUtf8(
                    "门户的地址由环境变量 TARVELLE_CONFIG 指定的配置文件 %1 中 %2 "
                    "设定；没有这个文件时使用默认的门户。")
                    .arg(file(files.named), setting);
    } else if (makerFile) {
        where = QString::fromUtf8(
                    "门户的地址由配置文件中 %1 设定：程序旁的 %2 给出默认值，"
                    "你自己的配置文件 %3（没有时可以新建）中的设定优先。")
                    .arg(setting, file(files.maker), file(files.user));
    } else {
        where = QString::fromUtf8(
                    "门户的地址由你自己的配置文件 %1（没有时可以新建）中 %2 "
                    "设定；没有设定时使用默认的门户。")
                    .arg(file(files.user), setting);
    }
    const QString page = QString::fromUtf8(R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>无法打开内容门户</title>
<style>body{font-family:sans-serif;margin:0;padding:12px;color:#222;line-height:1.7}
code{background:#f0f0f0;padding:0 3px}</style></head><body>
<h3>无法打开内容门户</h3>
<p>没有连上 <b>%1</b>。请检查网络，然后按“→”重试。</p>
<p>%2</p>
</body></html>)")
                             .arg(home.toString(QUrl::RemoveScheme | QUrl::RemovePath |
                                                QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                                      .mid(2)
                                      .toHtmlEscaped(),
                                  where);
    m_browser->setHtml(page, home);
}

// True only while no load is running and the browser's encoded address matches address exactly,
// with no normalization of either side.
bool MainWindow::browserIdleAt(const QString& address) const {
    return !m_browser->page()->isLoading() &&
           QString::fromUtf8(m_browser->url().toEncoded()) == address;
}

// A bold pixel height of 0 or less keeps the application font.
QPushButton* MainWindow::makeButton(QWidget* parent, const char* name, const char* caption,
                                    QRect geometry, int boldPixelHeight) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setGeometry(geometry);
    if (boldPixelHeight > 0) button->setFont(boldFont(boldPixelHeight));
    return button;
}

// The order matters. The portal base comes first, because the version check, the list addresses
// and the home page all derive from it, and the identity key must be read before the list
// addresses are built. The version check holds this method up to three seconds behind a wait
// cursor. m_homePage is set before the navigation and the overdue timer, both of which depend on
// it.
void MainWindow::created() {
    auto& g = portal::Globals();
    InstallSkin(13);
    g.PortalBase = portal::MakePortalBase(portal::Hosts());
    g.KeyFilePath = portal::IdentityKeyFile();
    g.IdentityKey = portal::ReadIdentityKey(g.KeyFilePath);
    // The cover image and video use fixed names in the files folder, and willBeDestroyed deletes
    // both.
    g.CoverImagePath = platform::JoinPath(platform::FilesFolder(), "1.jpg");
    g.VideoFilePath = platform::JoinPath(platform::FilesFolder(), "1.mp4");
    g.VersionTag = portal::kVersionTag;
    // The version tag is appended to the caption set in the constructor.
    setWindowTitle(ToQString(FromQString(windowTitle()) + g.VersionTag));
    if (NewVersionAnnounced(g.PortalBase, g.VersionTag)) {
        platform::ShowMessage("通知：有新版本发布"_gbk);
    }
    g.ListNewestUrl = portal::ListUrl(g.PortalBase, 1, g.IdentityKey);
    g.ListHot24hUrl = portal::ListUrl(g.PortalBase, 2, g.IdentityKey);
    g.ListPopular7dUrl = portal::ListUrl(g.PortalBase, 3, g.IdentityKey);
    g.ListTopMonthUrl = portal::ListUrl(g.PortalBase, 4, g.IdentityKey);
    place();
    StartCookieSync(m_browser->page()->profile());
    const QString home = ToQString(portal::HomePageUrl(g.PortalBase));
    m_homePage = QUrl(home);
    m_browser->navigate(home);
    QTimer::singleShot(homePageWait(), this, &MainWindow::homePageOverdue);
}

void MainWindow::place() { platform::PlaceMainWindow(this, {m_addressBar, m_browser, m_panel}); }

void MainWindow::placeAgain() { place(); }

// Unloads at most one child window: the material copy window if it is loaded, otherwise the reader
// window.
void MainWindow::willBeDestroyed() {
    if (platform::IsWindowLoaded(platform::kMaterialCopyWindow)) {
        platform::UnloadWindow(platform::kMaterialCopyWindow);
    } else if (platform::IsWindowLoaded(platform::kReaderWindow)) {
        platform::UnloadWindow(platform::kReaderWindow);
    }
    platform::DeleteFileA(portal::Globals().CoverImagePath);
    platform::DeleteFileA(portal::Globals().VideoFilePath);
}

void MainWindow::goBack() { m_browser->back(); }

// Trimming only chooses the branch. The empty case passes the untrimmed text to navigate, so an
// address of only spaces reaches it unchanged.
void MainWindow::goToAddressBar() {
    // As a browser's address bar: a bare host or path gets "http://". An empty
    // address is handed on as it is.
    const QString typed = m_addressBar->text().trimmed();
    if (typed.isEmpty()) {
        m_browser->navigate(m_addressBar->text());
    } else {
        m_browser->load(QUrl::fromUserInput(typed));
    }
}

// List 1 to 4 picks newest, 24-hour hottest, 7-day popular or the month's top, in the order of the
// panel buttons; any other number does nothing.
void MainWindow::openList(int list) {
    const auto& g = portal::Globals();
    const text::Text* urls[] = {&g.ListNewestUrl, &g.ListHot24hUrl, &g.ListPopular7dUrl,
                                &g.ListTopMonthUrl};
    if (list < 1 || list > 4) return;
    m_browser->navigate(ToQString(*urls[list - 1]));
}

// Info pages open in the reader window, not in the main browser.
void MainWindow::openInfoPage(int aid) {
    OpenReaderWindow(portal::InfoPageUrl(portal::Globals().PortalBase, aid));
}

// For example, if a load of A starts and then a load of B, m_navigatingTo becomes B. When A ends,
// its address does not match, so nothing changes. When B ends, m_navigatingTo is cleared and the
// bar falls back to the browser's own address.
void MainWindow::trackNavigation(const QWebEngineLoadingInfo& info) {
    // As any browser's address bar: from the start of a navigation the
    // address being loaded, not the page it is about to leave.
    // The end of a navigation given up for a newer one changes nothing.
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        m_navigatingTo = info.url();
    } else if (info.url() == m_navigatingTo) {
        m_navigatingTo = QUrl();
    }
    followBrowser();
}

// The address shown is chosen in this order: the address being loaded, then the browser's
// committed address, then the one it was asked for.
void MainWindow::followBrowser() {
    // Before a first page has arrived the browser has no address yet; the one
    // it was asked for stands in.
    const QUrl url = !m_navigatingTo.isEmpty()    ? m_navigatingTo
                     : m_browser->url().isEmpty() ? m_browser->page()->requestedUrl()
                                                  : m_browser->url();
    // The percent-encoded form is shown, so non-ASCII characters appear escaped in the bar.
    m_addressBar->setText(ToQString(text::Text(url.toEncoded().toStdString())));
    // A long address shows its beginning, where the host is.
    m_addressBar->setCursorPosition(0);
}

}  // namespace tarvelle::app
