#pragma once

#include <QString>
#include <functional>

#include "text/text.h"

class QMimeData;

namespace tarvelle::platform {

// Puts a 936 text on the clipboard as Unicode text. False when the clipboard
// did not take it: what is read back differs from what was put there.
bool SetClipboardText(const text::Text& text);

// Puts formatted text on the clipboard: HTML (text/html) with its plain form
// (text/plain) beside it, both UTF-8, for pasting into an editor. False when
// the clipboard did not take it.
bool SetClipboardHtml(const std::string& html, const std::string& plain);

// Tests stand in for a clipboard that another program holds: the writer takes
// the data wherever it likes and says whether that worked (it owns the data
// it is handed). Null restores the system clipboard.
void SetClipboardWriterForTesting(std::function<bool(QMimeData*)> writer);

}  // namespace tarvelle::platform
