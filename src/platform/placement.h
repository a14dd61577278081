#pragma once

class QWidget;

namespace tarvelle::platform {

// Window geometry here is the outer rectangle, frame and caption included;
// control geometry is relative to the client area that holds the control.

// The controls of the main window that placement fits to its height.
struct MainWindowControls {
    QWidget* addressBar = nullptr;
    QWidget* browser = nullptr;  // takes the height left over
    QWidget* panel = nullptr;    // moves below the browser
};

// Full height down to the taskbar, flush with the right edge; the browser and
// the panel are fitted to that height.
void PlaceMainWindow(QWidget* mainWindow, const MainWindowControls& controls);

// Bottom-right corner, just above the taskbar.
void PlaceMaterialCopyWindow(QWidget* copyWindow);

// 800 × 680, centred above the taskbar; its browser becomes 800 × 650.
void PlaceReaderWindow(QWidget* readerWindow, QWidget* browser);

}  // namespace tarvelle::platform
