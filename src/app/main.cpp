#include <QApplication>
#include <QByteArray>
#include <QLoggingCategory>

#include "app/shell.h"
#include "app/wiring.h"
#include "platform/window_layer.h"

namespace {

// Qt WebEngine prints its set-up on start and Chromium its own error lines,
// which read like failures of a tool that works. TARVELLE_DEBUG=1 keeps them;
// QT_LOGGING_RULES and a --log-level of the user's own still win.
void quietBrowserEngine() {
    if (qEnvironmentVariableIntValue("TARVELLE_DEBUG") != 0) return;
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level")) {
        flags = (flags.trimmed() + " --log-level=3").trimmed();
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

}  // namespace

int main(int, char** argv) {
    // The tool takes nothing from its command line, Qt's own options included.
    int argc = 1;
    char* args[] = {argv[0], nullptr};
    quietBrowserEngine();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, args);
    tarvelle::platform::InitWindowLayer();
    tarvelle::app::RegisterShellWindows();
    tarvelle::app::WireSubsystems();
    return tarvelle::app::RunProgram();
}
