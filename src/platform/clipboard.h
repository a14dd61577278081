#pragma once

#include <QMimeData>
#include <functional>
#include <memory>

namespace tarvelle::platform {

// Puts the data on the clipboard. False when the clipboard did not take it:
// what is read back lacks a format that was put there, or its text differs.
bool SetClipboard(std::unique_ptr<QMimeData> data);

// The file as file managers, upload dialogs and editors take it from the
// clipboard: its address (text/uri-list, and GNOME's list of copied files) and
// its path as text.
void SetFileData(QMimeData& data, const QString& path);

// Tests stand in for a clipboard that another program holds: the writer takes
// the data wherever it likes and says whether that worked (it owns the data
// it is handed). Null restores the system clipboard.
void SetClipboardWriterForTesting(std::function<bool(QMimeData*)> writer);

}  // namespace tarvelle::platform
