#pragma once

#include <QEventLoop>
#include <atomic>
#include <optional>
#include <thread>
#include <type_traits>

namespace tarvelle::platform {

// Runs `work` on a thread of its own and returns its result. Meanwhile the
// GUI thread goes on handling events, so windows repaint and take input. The
// work must end by itself (a read's time limits, or a cancel flag that a
// handler running meanwhile may set): a program that is quitting still waits
// for it here.
template <class Work>
std::invoke_result_t<Work> RunInBackground(Work work) {
    QEventLoop loop;
    std::optional<std::invoke_result_t<Work>> result;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        result.emplace(work());
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done) loop.exec();
    worker.join();
    return std::move(*result);
}

}  // namespace tarvelle::platform
