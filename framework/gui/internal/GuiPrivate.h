#pragma once

// Shared by the gui .cpp files only; includes Qt.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <vector>

#include "Types.h"
#include "WidgetHandle.h"

class QWidget;

namespace fw {

class Window;

// The pixels of a Picture. Pictures made here are Format_RGB32; loaded ones
// with an alpha channel are Format_ARGB32_Premultiplied.
struct PictureData {
    QImage image;
    bool hasAlpha = false;
    std::uint64_t version = 0;  // bumped by every drawing into the picture
    QImage whiteMasked;         // ARGB copy with white made transparent
    std::uint64_t maskedVersion = ~std::uint64_t(0);
    // What Transparent 1 leaves of an RGB32 picture: per row, the runs of
    // pixels that are not pure white, as (first column, length) pairs in
    // opaqueRuns[2 * runRows[y]] up to opaqueRuns[2 * runRows[y + 1]].
    std::vector<std::uint32_t> runRows;
    std::vector<std::uint32_t> opaqueRuns;
    std::uint64_t runsVersion = ~std::uint64_t(0);
};

// The painter of a control's area on screen, lent to a Graphics for one
// paint (Graphics.h cannot name it).
struct ScreenPainter {
    QPainter& painter;
};

// Above 0 while a window is rendered into an image (Window::SaveImage):
// the paints that this makes do not reach the screen.
extern int g_offScreenRenders;

// The opaque runs of d, derived again only when its pixels have changed.
void UpdateOpaqueRuns(PictureData& d);

// Makes the QApplication (through the event loop) and installs the key
// filter; every gui entry point that needs Qt calls it.
void EnsureGuiApp();

// The font a control or graphics asks for by name and size (pixels; 0 is
// the default size). "System" is the desktop UI font.
QFont MakeFont(const String& name, double size, bool bold = false, bool italic = false,
               bool underline = false);

QString ToQt(const String& s);
String FromQt(const QString& s);
QColor ToQColor(Int32 rgb);

// The fw::Window whose top-level widget holds w, or nullptr.
Window* WindowOfWidget(QWidget* w);

}  // namespace fw
