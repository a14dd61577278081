// How long the GUI thread goes without an event-loop turn while the post
// button works against a slow server. The real windows run against the demo
// portal in-process, whose answers to the tool's own reads wait `--delay` ms
// each (the browser's loads stay quick). A zero-interval timer ticks on every
// loop turn, nested loops included; the gaps between ticks, from the press
// until shortly after the copy window has come up, are the time the window
// could not repaint or take input. Prints every run, then the medians.
//
//   gui_responsiveness [--runs N] [--delay MS] [--aid N]   (5 runs, 5000 ms, aid 3001)
//
// Runs on the platform QT_QPA_PLATFORM names (offscreen when unset).

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/browser.h"
#include "app/main_window.h"
#include "app/shell.h"
#include "app/wiring.h"
#include "demo_portal.h"
#include "materials/post_action.h"
#include "platform/files.h"
#include "platform/qt_text.h"
#include "platform/window_layer.h"
#include "portal/config.h"

using namespace tarvelle;

namespace {

// Loop turns are still counted this long after the action has returned, so
// that showing and painting the copy window counts too.
constexpr qint64 kTailNs = 300'000'000;
constexpr int kLoadTimeoutMs = 15000;

struct Run {
    double longestMs = 0;
    double p99Ms = 0;
    double longestAtMs = 0;  // when the longest gap ended, from the press
    double actionMs = 0;
    int turns = 0;
    qint64 overAFrame = 0;
    bool posted = false;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    if (n == 0) return 0;
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QPushButton* button(QWidget* window, const char* name) {
    return window ? window->findChild<QPushButton*>(QString::fromUtf8(name)) : nullptr;
}

app::MainWindow* mainWindow() {
    return qobject_cast<app::MainWindow*>(platform::LoadedWindow(platform::kMainWindow));
}

// The main window, shown, with `address` loaded in its browser.
app::MainWindow* openInMainWindow(const QString& address) {
    platform::LoadWindow(platform::kMainWindow);
    app::MainWindow* main = mainWindow();
    if (!main) return nullptr;
    main->addressBar()->setText(address);
    button(main, "按钮前进")->click();
    return QTest::qWaitFor([&] { return main->browserIdleAt(address); }, kLoadTimeoutMs) ? main
                                                                                         : nullptr;
}

// Gaps up to 100 ms counted per microsecond, longer ones kept as they are:
// a 15 s action makes millions of turns.
class GapCounter {
public:
    void add(qint64 gapNs, qint64 endNs) {
        const qint64 us = gapNs / 1000;
        if (us < static_cast<qint64>(m_counts.size())) {
            ++m_counts[static_cast<size_t>(us)];
        } else {
            m_long.push_back(us);
        }
        ++m_total;
        if (gapNs > m_longestNs) {
            m_longestNs = gapNs;
            m_longestEndNs = endNs;
        }
    }
    qint64 total() const { return m_total; }
    double longestMs() const { return static_cast<double>(m_longestNs) / 1e6; }
    double longestEndMs() const { return static_cast<double>(m_longestEndNs) / 1e6; }
    // How many gaps lasted a frame (16 ms) or longer.
    qint64 atLeastMs(qint64 ms) const {
        qint64 n = 0;
        for (size_t us = static_cast<size_t>(ms * 1000); us < m_counts.size(); ++us)
            n += m_counts[us];
        return n + static_cast<qint64>(m_long.size());
    }
    // The gap below which `share` of all gaps lie, to the microsecond.
    double percentileMs(double share) {
        const auto rank = static_cast<qint64>(std::ceil(share * static_cast<double>(m_total)));
        qint64 seen = 0;
        for (size_t us = 0; us < m_counts.size(); ++us) {
            seen += m_counts[us];
            if (seen >= rank) return static_cast<double>(us) / 1e3;
        }
        std::sort(m_long.begin(), m_long.end());
        const auto i =
            static_cast<size_t>(std::clamp<qint64>(rank - seen - 1, 0, qint64(m_long.size()) - 1));
        return m_long.empty() ? 0 : static_cast<double>(m_long[i]) / 1e3;
    }

private:
    std::vector<qint64> m_counts = std::vector<qint64>(100'000);
    std::vector<qint64> m_long;
    qint64 m_total = 0;
    qint64 m_longestNs = 0;
    qint64 m_longestEndNs = 0;
};

Run measurePost(app::MainWindow* main) {
    GapCounter gaps;
    QElapsedTimer clock;
    qint64 lastTurn = 0;
    auto turn = [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.add(now - lastTurn, now);
        lastTurn = now;
    };
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, turn);

    clock.start();
    ticker.start();
    button(main, "按钮发到公众平台")->click();
    // Until the action has ended, in an event loop that never sleeps between
    // turns (QTest::qWaitFor would, and each of its naps would count as a gap).
    qint64 ended = -1;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (ended < 0 && !materials::PostRunning()) ended = clock.nsecsElapsed();
        // Then a while longer, for what the copy window's coming up costs.
        if (ended >= 0 && clock.nsecsElapsed() >= ended + kTailNs) loop.quit();
    });
    check.start(0);
    loop.exec();
    ticker.stop();
    turn();

    Run run;
    run.actionMs = static_cast<double>(ended) / 1e6;
    run.turns = static_cast<int>(gaps.total()) - 1;
    run.longestMs = gaps.longestMs();
    run.longestAtMs = gaps.longestEndMs();
    run.p99Ms = gaps.percentileMs(0.99);
    run.overAFrame = gaps.atLeastMs(16);
    QWidget* copy = platform::LoadedWindow(platform::kMaterialCopyWindow);
    run.posted = copy && copy->isVisible() && !main->isVisible();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int delayMs = 5000;
    int aid = 3001;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (hasValue && !std::strcmp(argv[i], "--runs")) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (hasValue && !std::strcmp(argv[i], "--delay")) {
            delayMs = std::max(0, std::atoi(argv[++i]));
        } else if (hasValue && !std::strcmp(argv[i], "--aid")) {
            aid = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: gui_responsiveness [--runs N] [--delay MS] [--aid N]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium refuses to run as root with its sandbox on.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    platform::InitWindowLayer();
    // The windows come and go between runs; the program ends here, not there.
    platform::SetProgramEndHandler([] {});

    demo::DemoPortal portal;
    QTemporaryDir runDir;
    if (!runDir.isValid() || !portal.start()) {
        std::fprintf(stderr, "gui_responsiveness: cannot start the demo portal\n");
        return 1;
    }
    platform::SetRunDirectoryForTesting(runDir.path().toStdString());
    portal::SetHostsForTesting(portal::ParseHostConfig(portal.configIni()));
    app::RegisterShellWindows();
    app::WireSubsystems();

    // A message box would hold the action up; it is answered and reported.
    QStringList messages;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        messages.append(box->text());
        box->button(QMessageBox::Ok)->click();
    });
    answerer.start(30);

    const QString page = QString::fromStdString("http://" + portal.portalHost() +
                                                "/plus/view.php?aid=" + std::to_string(aid));
    std::printf("platform %s, %d ms per read of the tool, %s\n",
                qPrintable(QGuiApplication::platformName()), delayMs, qPrintable(page));
    std::vector<double> longest, p99, action;
    bool failed = false;
    for (int r = 1; r <= runs && !failed; ++r) {
        app::MainWindow* main = openInMainWindow(page);
        if (!main) {
            std::fprintf(stderr, "gui_responsiveness: the page did not load in the browser\n");
            failed = true;
            break;
        }
        portal.setToolReadDelay(std::chrono::milliseconds(delayMs));
        const Run run = measurePost(main);
        portal.setToolReadDelay(std::chrono::milliseconds(0));
        std::printf(
            "run %d: longest gap %7.1f ms (ended %7.1f ms after the press), 99th percentile "
            "%6.3f ms, %8d turns (%lld of 16 ms or more), action %8.1f ms\n",
            r, run.longestMs, run.longestAtMs, run.p99Ms, run.turns,
            static_cast<long long>(run.overAFrame), run.actionMs);
        std::fflush(stdout);
        if (!run.posted) {
            std::fprintf(stderr, "gui_responsiveness: no copy window came up (%s)\n",
                         qPrintable(messages.join(" | ")));
            failed = true;
            break;
        }
        longest.push_back(run.longestMs);
        p99.push_back(run.p99Ms);
        action.push_back(run.actionMs);
        // "返回" brings the main window back for the next run.
        button(platform::LoadedWindow(platform::kMaterialCopyWindow), "按钮返回")->click();
        if (!QTest::qWaitFor(
                [] { return !platform::IsWindowLoaded(platform::kMaterialCopyWindow); },
                kLoadTimeoutMs)) {
            std::fprintf(stderr, "gui_responsiveness: the copy window did not close\n");
            failed = true;
        }
    }
    if (!longest.empty()) {
        std::printf(
            "median of %zu runs: longest gap %.1f ms, 99th percentile %.3f ms, action %.1f ms\n",
            longest.size(), median(longest), median(p99), median(action));
    }

    answerer.stop();
    for (const char* name :
         {platform::kMaterialCopyWindow, platform::kReaderWindow, platform::kMainWindow}) {
        if (QWidget* w = platform::LoadedWindow(name)) w->close();
    }
    (void)QTest::qWaitFor([] { return !platform::IsWindowLoaded(platform::kMainWindow); }, 5000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    portal.stop();
    return failed ? 1 : 0;
}
