// The game's pictures, drawn in code. Sizes and cell positions follow what
// the field drawing, the counters, the key-configuration view and the About
// box cut out of them.

#include "AssetArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace assetgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rounds before clamping, so 255.4 gives 255 and -3 gives 0.
int Clamp255(double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); }

// Piecewise-linear curve through (x, y) points sorted by x.
double Curve(const std::vector<std::pair<double, double>>& pts, double x) {
    // Values below the first x or above the last take the end values. Between points it
    // interpolates linearly. For example, x = 0.14 on the hoop profile lies between (0.08, 0.95)
    // and (0.20, 0.74), giving 0.95 - 0.21 * 0.5 = 0.845. Neighbouring x values must differ, or
    // the division is by zero.
    if (x <= pts.front().first) return pts.front().second;
    for (size_t i = 1; i < pts.size(); ++i) {
        if (x <= pts[i].first) {
            const auto& [x0, y0] = pts[i - 1];
            const auto& [x1, y1] = pts[i];
            return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
        }
    }
    return pts.back().second;
}

// Works like Curve but blends colours through Mix. Mix builds its colour from red, green and blue
// only, so any alpha in the stops is dropped.
QColor Ramp(const std::vector<std::pair<double, QColor>>& stops, double t) {
    if (t <= stops.front().first) return stops.front().second;
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].first) {
            double u = (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
            return Mix(stops[i - 1].second, stops[i].second, u);
        }
    }
    return stops.back().second;
}

QColor WithAlpha(QColor c, int a) {
    c.setAlpha(a);
    return c;
}

void Antialiased(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// Glyphs of the pixel font, rows top to bottom; widths vary per glyph.
const std::map<char, std::vector<std::string>>& Font() {
    // Each string is one row of dots, with '1' lit. Every glyph has five rows; widths run from one
    // column ('.') to five ('M', 'W').
    static const std::map<char, std::vector<std::string>> font = {
        {'A', {"010", "101", "111", "101", "101"}},
        {'B', {"110", "101", "110", "101", "110"}},
        {'C', {"011", "100", "100", "100", "011"}},
        {'D', {"110", "101", "101", "101", "110"}},
        {'E', {"111", "100", "110", "100", "111"}},
        {'F', {"111", "100", "110", "100", "100"}},
        {'G', {"011", "100", "101", "101", "011"}},
        {'H', {"101", "101", "111", "101", "101"}},
        {'I', {"111", "010", "010", "010", "111"}},
        {'J', {"001", "001", "001", "101", "010"}},
        {'K', {"101", "101", "110", "101", "101"}},
        {'L', {"100", "100", "100", "100", "111"}},
        {'M', {"10001", "11011", "10101", "10001", "10001"}},
        {'N', {"1001", "1101", "1011", "1001", "1001"}},
        {'O', {"111", "101", "101", "101", "111"}},
        {'P', {"110", "101", "110", "100", "100"}},
        {'Q', {"111", "101", "101", "111", "001"}},
        {'R', {"110", "101", "110", "101", "101"}},
        {'S', {"011", "100", "010", "001", "110"}},
        {'T', {"111", "010", "010", "010", "010"}},
        {'U', {"101", "101", "101", "101", "111"}},
        {'V', {"101", "101", "101", "101", "010"}},
        {'W', {"10001", "10001", "10101", "11011", "10001"}},
        {'X', {"101", "101", "010", "101", "101"}},
        {'Y', {"101", "101", "010", "010", "010"}},
        {'Z', {"111", "001", "010", "100", "111"}},
        {'0', {"111", "101", "101", "101", "111"}},
        {'1', {"010", "110", "010", "010", "111"}},
        {'2', {"110", "001", "010", "100", "111"}},
        {'3', {"110", "001", "010", "001", "110"}},
        {'4', {"101", "101", "111", "001", "001"}},
        {'5', {"111", "100", "110", "001", "110"}},
        {'6', {"011", "100", "110", "101", "010"}},
        {'7', {"111", "001", "010", "010", "010"}},
        {'8', {"010", "101", "010", "101", "010"}},
        {'9', {"010", "101", "011", "001", "110"}},
        {' ', {"00", "00", "00", "00", "00"}},
        {'.', {"0", "0", "0", "0", "1"}},
        {'-', {"000", "000", "111", "000", "000"}},
        {'x', {"000", "101", "010", "101", "000"}},
        {'(', {"01", "10", "10", "10", "01"}},
        {'/', {"001", "001", "010", "100", "100"}},
        {')', {"10", "01", "01", "01", "10"}},
    };
    return font;
}

const std::vector<std::string>& Glyph(char ch) {
    const auto& font = Font();
    auto it = font.find(ch);
    // Looks up the exact character first, then its capital, then the space. So lower-case letters
    // draw as capitals, except 'x', which has its own glyph, and unknown characters draw as two
    // blank columns.
    if (it == font.end()) it = font.find(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
    if (it == font.end()) it = font.find(' ');
    return it->second;
}

// A field-coloured rounded panel, slightly recessed: darker fill, a border
// and a one-pixel shadow under its top edge.
void DrawPanel(QPainter& p, const QRectF& r, double radius, const QColor& fill) {
    // The border uses the same rounded rectangle as the fill. The shadow line sits one pixel below
    // the top and is inset by the radius so it stays off the corners.
    p.setPen(QPen(kPanelBorder, 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    p.setPen(QPen(WithAlpha(QColor(0, 0, 0), 90), 1.0));
    p.drawLine(QPointF(r.left() + radius, r.top() + 1.0), QPointF(r.right() - radius, r.top() + 1.0));
}

// Steel colour for a brightness in 0..1; never lighter than (206, 216, 234),
// so no pixel of the ring comes near the see-through white.
QColor Steel(double v) {
    // Clamping keeps v on the ramp, so the end stops bound the colour. For example, v = 0.25 lies
    // halfway between the first two stops and gives (69, 77, 94).
    return Ramp({{0.0, QColor(26, 30, 42)},
                 {0.5, QColor(112, 124, 146)},
                 {1.0, QColor(206, 216, 234)}},
                std::clamp(v, 0.0, 1.0));
}

// Digit cells: 8 x 12 pixel glyphs with 2-pixel strokes, placed at (1, 1)
// of each 10 x 14 cell; cell 10 is the minus sign.
const std::array<std::array<const char*, 12>, 11> kDigitGlyphs = {{
    {"..XXXX..", ".XXXXXX.", "XX....XX", "XX....XX", "XX....XX", "XX....XX",
     "XX....XX", "XX....XX", "XX....XX", "XX....XX", ".XXXXXX.", "..XXXX.."},
    {"...XX...", "..XXX...", ".XXXX...", "...XX...", "...XX...", "...XX...",
     "...XX...", "...XX...", "...XX...", "...XX...", ".XXXXXX.", ".XXXXXX."},
    {"..XXXX..", ".XXXXXX.", "XX....XX", "......XX", ".....XX.", "....XX..",
     "...XX...", "..XX....", ".XX.....", "XX......", "XXXXXXXX", "XXXXXXXX"},
    {"..XXXX..", ".XXXXXX.", "XX....XX", "......XX", "......XX", "...XXXX.",
     "...XXXX.", "......XX", "......XX", "XX....XX", ".XXXXXX.", "..XXXX.."},
    {".....XX.", "....XXX.", "...XXXX.", "..XX.XX.", ".XX..XX.", "XX...XX.",
     "XXXXXXXX", "XXXXXXXX", ".....XX.", ".....XX.", ".....XX.", ".....XX."},
    {"XXXXXXXX", "XXXXXXXX", "XX......", "XX......", "XXXXXX..", "XXXXXXX.",
     "......XX", "......XX", "......XX", "XX....XX", ".XXXXXX.", "..XXXX.."},
    {"..XXXX..", ".XXXXX..", "XX......", "XX......", "XXXXXX..", "XXXXXXX.",
     "XX....XX", "XX....XX", "XX....XX", "XX....XX", ".XXXXXX.", "..XXXX.."},
    {"XXXXXXXX", "XXXXXXXX", "......XX", ".....XX.", ".....XX.", "....XX..",
     "....XX..", "...XX...", "...XX...", "...XX...", "...XX...", "...XX..."},
    {"..XXXX..", ".XXXXXX.", "XX....XX", "XX....XX", "XX....XX", ".XXXXXX.",
     ".XXXXXX.", "XX....XX", "XX....XX", "XX....XX", ".XXXXXX.", "..XXXX.."},
    {"..XXXX..", ".XXXXXX.", "XX....XX", "XX....XX", "XX....XX", "XX....XX",
     ".XXXXXXX", "..XXXXXX", "......XX", "......XX", "..XXXXX.", "..XXXX.."},
    {"........", "........", "........", "........", "........", ".XXXXXX.",
     ".XXXXXX.", "........", "........", "........", "........", "........"},
}};

// A key cap with an arrow for the key-configuration view. `dir`: 0 left,
// 1 right, 2 down, 3 up.
void DrawKeyCap(QPainter& p, int cellX, int cellY, int dir, bool lit) {
    // Inset 1.5 so the one-pixel pen falls on pixel centres and leaves margin for the glow.
    QRectF cap(cellX + 1.5, cellY + 1.5, 17.0, 17.0);
    if (lit) {
        // Soft glow in the cell's margin; stays inside the 20 x 20 cell.
        p.setPen(Qt::NoPen);
        p.setBrush(WithAlpha(QColor(70, 200, 255), 70));
        p.drawRoundedRect(QRectF(cellX + 0.5, cellY + 0.5, 19.0, 19.0), 5.0, 5.0);
    }
    QLinearGradient g(cap.topLeft(), cap.bottomLeft());
    if (lit) {
        g.setColorAt(0.0, QColor(96, 214, 255));
        g.setColorAt(1.0, QColor(22, 122, 204));
    } else {
        g.setColorAt(0.0, QColor(52, 62, 92));
        g.setColorAt(1.0, QColor(28, 34, 54));
    }
    p.setPen(QPen(lit ? QColor(176, 238, 255) : QColor(72, 86, 126), 1.0));
    p.setBrush(g);
    p.drawRoundedRect(cap, 4.0, 4.0);
    // Top sheen.
    p.setPen(QPen(lit ? QColor(160, 230, 255, 160) : QColor(90, 104, 146, 140), 1.0));
    p.drawLine(QPointF(cap.left() + 4, cap.top() + 1.5), QPointF(cap.right() - 4, cap.top() + 1.5));

    // Arrow pointing right, then turned to its direction.
    QPainterPath arrow;
    arrow.moveTo(4.5, 0.0);
    arrow.lineTo(-1.0, -5.0);
    arrow.lineTo(-1.0, -2.0);
    arrow.lineTo(-4.5, -2.0);
    arrow.lineTo(-4.5, 2.0);
    arrow.lineTo(-1.0, 2.0);
    arrow.lineTo(-1.0, 5.0);
    arrow.closeSubpath();
    // The path points right (0 degrees), so left is 180. Because y grows downward, +90 turns it
    // down and -90 turns it up. The dir order matches SettingsLayout::KeyCodes.
    static const double kTurn[4] = {180.0, 0.0, 90.0, -90.0};
    QTransform t;
    // The path is built around the origin. The transform turns it about its own centre, then moves
    // it to the cell centre, 10 pixels into the cell.
    t.translate(cellX + 10.0, cellY + 10.0);
    t.rotate(kTurn[dir]);
    p.setPen(Qt::NoPen);
    // Unlit keys get a dark copy one pixel lower, as a drop shadow under the arrow.
    if (!lit) {
        p.setBrush(QColor(12, 16, 26, 160));
        p.drawPath(t.map(arrow).translated(0.0, 1.0));
    }
    p.setBrush(lit ? QColor(246, 252, 255) : QColor(156, 174, 214));
    p.drawPath(t.map(arrow));
}

// One 20 x 20 lamp on the lamp panel's colour.
void DrawLamp(QImage& layer, int x0, bool lit) {
    // x0 is the left edge of the lamp's 20-pixel slot; every lamp sits at y 0, in a strip 20
    // pixels high.
    QPainter p(&layer);
    Antialiased(p);
    const QPointF c(x0 + 10.0, 10.0);
    if (lit) {
        // The glow fades to alpha 0 at radius 10, so it stays inside the 20 by 20 square it fills.
        QRadialGradient glow(c, 10.0);
        glow.setColorAt(0.0, QColor(70, 255, 180, 200));
        glow.setColorAt(0.55, QColor(50, 230, 160, 105));
        glow.setColorAt(1.0, QColor(40, 200, 140, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawRect(QRectF(x0, 0, 20, 20));
    }
    // Socket.
    QRadialGradient socket(c, 8.0);
    socket.setColorAt(0.0, QColor(30, 36, 52));
    socket.setColorAt(1.0, QColor(18, 22, 34));
    p.setBrush(socket);
    p.setPen(QPen(lit ? QColor(70, 150, 120) : QColor(46, 54, 78), 1.0));
    p.drawEllipse(c, 7.5, 7.5);
    // Dome.
    QRadialGradient dome(QPointF(c.x() - 1.5, c.y() - 1.5), 7.0);
    if (lit) {
        dome.setColorAt(0.0, QColor(206, 255, 228));
        dome.setColorAt(0.35, QColor(96, 246, 176));
        dome.setColorAt(1.0, QColor(18, 160, 106));
    } else {
        dome.setColorAt(0.0, QColor(46, 70, 80));
        dome.setColorAt(1.0, QColor(16, 26, 34));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(dome);
    p.drawEllipse(c, 5.5, 5.5);
    // Reflection.
    p.setBrush(lit ? QColor(236, 255, 244, 220) : QColor(110, 138, 150, 150));
    p.drawEllipse(QPointF(c.x() - 2.0, c.y() - 2.2), 1.3, 1.0);
}

}  // namespace

// ---------------------------------------------------------------- helpers

QColor Mix(const QColor& a, const QColor& b, double t) {
    // t is clamped to 0..1. For example, 0.16 of the way from kHudPanel (7, 9, 16) to (255, 178,
    // 56) gives (47, 36, 22), the digit glow colour.
    t = std::clamp(t, 0.0, 1.0);
    return QColor(Clamp255(a.red() + (b.red() - a.red()) * t),
                  Clamp255(a.green() + (b.green() - a.green()) * t),
                  Clamp255(a.blue() + (b.blue() - a.blue()) * t));
}

QImage NewLayer(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    // Starts fully transparent, so only what is drawn has alpha; Flatten and KeyWhite rely on
    // that.
    img.fill(Qt::transparent);
    return img;
}

QImage Flatten(const QImage& layer, const QColor& under) {
    // The layer is painted over the filled colour, so part-transparent pixels blend into `under`
    // and the result carries no alpha.
    QImage out(layer.size(), QImage::Format_RGB32);
    out.fill(under);
    QPainter p(&out);
    p.drawImage(0, 0, layer);
    return out;
}

QImage KeyWhite(const QImage& layer, const QColor& under, int minAlpha) {
    // Converting first makes qAlpha read straight alpha whatever format the layer was in.
    QImage src = layer.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < src.width(); ++x) {
            QRgb s = src.pixel(x, y);
            int a = qAlpha(s);
            // With minAlpha 64, a pixel covered by 3 of 16 samples (alpha 48) turns white. One
            // covered by 4 (alpha 64) is kept, as 25 percent of its colour over `under`.
            if (a < minAlpha) {
                out.setPixel(x, y, kWhite);
                continue;
            }
            double t = a / 255.0;
            QColor c = Mix(under, QColor(qRed(s), qGreen(s), qBlue(s)), t);
            out.setPixel(x, y, c.rgb());
        }
    }
    return out;
}

// The sum of glyph widths plus one gap column between neighbours, times scale. For example, "BEST"
// is 4 * 3 + 3 = 15, or 30 at scale 2.
int PixelTextWidth(const std::string& text, int scale) {
    int w = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        w += static_cast<int>(Glyph(text[i]).front().size());
        if (i + 1 < text.size()) w += 1;
    }
    return w * scale;
}

int DrawPixelText(QImage& img, int x, int y, const std::string& text, const QColor& c, int scale) {
    int cx = x;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto& g = Glyph(text[i]);
        for (size_t row = 0; row < g.size(); ++row) {
            for (size_t col = 0; col < g[row].size(); ++col) {
                if (g[row][col] != '1') continue;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx) {
                        int px = cx + static_cast<int>(col) * scale + sx;
                        int py = y + static_cast<int>(row) * scale + sy;
                        if (img.rect().contains(px, py)) img.setPixel(px, py, c.rgb());
                    }
            }
        }
        // Moves on by the glyph's width plus one gap column, scaled.
        cx += (static_cast<int>(g.front().size()) + 1) * scale;
    }
    // Takes back the trailing gap, so the result matches PixelTextWidth; empty text returns 0.
    return cx - x - (text.empty() ? 0 : scale);
}

// ---------------------------------------------------------------- field

QImage MakeBasePict() {
    // The opaque 350 by 350 field that every other piece is drawn onto.
    QImage img(350, 350, QImage::Format_RGB32);
    img.fill(kField);
    {
        QPainter p(&img);
        // Grid lines fall in the gaps between the lamp cells (117 + 32k .. 136 + 32k).
        p.setPen(QPen(kGridLine, 1.0));
        // Lines at 14, 46 and so on up to 334, each 32 apart. The brighter dots set in the next
        // loop mark where they cross.
        for (int v = 14; v < 350; v += 32) {
            p.drawLine(v, 0, v, 349);
            p.drawLine(0, v, 349, v);
        }
        for (int y = 14; y < 350; y += 32)
            for (int x = 14; x < 350; x += 32) img.setPixel(x, y, QColor(32, 41, 66).rgb());

        // Anti-aliasing is switched on only after the grid, so grid lines stay crisp single
        // pixels.
        Antialiased(p);
        // Recessed plate under the 4 x 4 lamps, centred on the field (175, 175).
        DrawPanel(p, QRectF(109.5, 109.5, 131.0, 131.0), 7.0, kLampPanel);
        // Counter windows: life centred on x 50 at y 5, score on x 50 and
        // record on x 300 at y 336, digit cells 10 x 14.
        DrawPanel(p, QRectF(34.5, 2.5, 31.0, 18.0), 3.0, kHudPanel);
        // The window is 47 wide, centred on x 50 (26.5 + 23.5), enough for four 10-pixel digits.
        // The record window on the next line is centred on 300 the same way.
        DrawPanel(p, QRectF(26.5, 333.5, 47.0, 20.0), 3.0, kHudPanel);
        DrawPanel(p, QRectF(276.5, 333.5, 47.0, 20.0), 3.0, kHudPanel);
        // Thin frame around the field.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(QColor(28, 36, 58), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(0, 0, 349, 349);
    }
    // Drawn after the painter's scope has closed, because DrawPixelText writes pixels directly.
    DrawPixelText(img, 70, 9, "LIFE", kLabel);
    DrawPixelText(img, 78, 340, "SCORE", kLabel);
    // Right-aligned to end before x 272: the 15-column width places it from 257 to 271.
    DrawPixelText(img, 272 - PixelTextWidth("BEST"), 340, "BEST", kLabel);
    return img;
}

QImage MakeGameTargetPict() {
    // Unlit lamp at x 0 to 19 and lit lamp at 20 to 39; the field cuts out one half per cell.
    QImage layer = NewLayer(40, 20);
    DrawLamp(layer, 0, false);
    DrawLamp(layer, 20, true);
    // Flattened over kLampPanel, the plate's fill, so the lit glow blends into the plate.
    return Flatten(layer, kLampPanel);
}

QImage MakeHoopPict() {
    // Computed per pixel with 4 x 4 supersampling so that the inner edge sits
    // exactly at kHoopInnerRadius from the picture's centre (110, 110).
    const int n = kHoopSize;
    // The centre is (110, 110) of the 220-pixel picture.
    const double cx = n / 2.0, cy = n / 2.0;
    const std::vector<std::pair<double, double>> profile = {
        {0.00, 0.50}, {0.08, 0.95}, {0.20, 0.74}, {0.40, 0.52}, {0.50, 0.30},
        {0.60, 0.56}, {0.76, 0.92}, {0.90, 0.62}, {1.00, 0.32}};
    // With y growing downward, atan2(-1, -1) is -135 degrees, pointing up and to the left.
    const double lightAngle = std::atan2(-1.0, -1.0);  // light from the top left
    QImage layer = NewLayer(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double cov = 0, r = 0, g = 0, b = 0;
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i) {
                    // Sample points at the centres of a 4 by 4 grid inside the pixel, measured
                    // from the ring centre.
                    double sx = x + (i + 0.5) / 4.0 - cx;
                    double sy = y + (j + 0.5) / 4.0 - cy;
                    double rad = std::hypot(sx, sy);
                    // Samples off the ring add nothing, so cov counts only samples on the ring.
                    if (rad < kHoopInnerRadius || rad > kHoopOuterRadius) continue;
                    // s runs from 0 at the inner edge to 1 at the outer edge.
                    double s = (rad - kHoopInnerRadius) / (kHoopOuterRadius - kHoopInnerRadius);
                    double th = std::atan2(sy, sx);
                    // facing is 1 where the ring points toward the light and 0 on the opposite
                    // side.
                    double facing = 0.5 + 0.5 * std::cos(th - lightAngle);
                    // Outer bevel catches the light on the top left, the inner
                    // lip on the bottom right; faint brushed streaks on top.
                    double light = s > 0.55 ? facing : 1.0 - facing;
                    // At mid-groove (s = 0.5) the profile gives 0.30. With light between 0 and 1,
                    // the lighting factor ranges from 0.72 to 1.10, and the streak terms add at
                    // most 0.08 either way.
                    double v = Curve(profile, s) * (0.72 + 0.38 * light) + 0.05 * std::cos(4.0 * th + 0.6) +
                               0.03 * std::sin(11.0 * th);
                    QColor c = Steel(v);
                    // Dark notches every 30 degrees in the groove; cyan beacons at
                    // the four compass points.
                    double deg = std::fmod(th * 180.0 / kPi + 360.0, 30.0);
                    // Distance in pixels along the ring to the nearest 30-degree mark at this
                    // sample's radius.
                    double arc = std::min(deg, 30.0 - deg) * kPi / 180.0 * rad;  // px along the ring
                    // Index 0 to 11 of the nearest mark; sector % 3 == 0 picks the marks at 0, 90,
                    // 180 and 270 degrees.
                    int sector = static_cast<int>(std::lround((th * 180.0 / kPi + 360.0) / 30.0)) % 12;
                    // Marks show only in the middle band of the ring (s between 0.30 and 0.70),
                    // within 1.6 pixels of a mark.
                    if (s > 0.30 && s < 0.70 && arc < 1.6) {
                        if (sector % 3 == 0) {
                            double k = 1.0 - arc / 1.6;
                            c = Mix(c, QColor(90, 220, 255), 0.55 + 0.4 * k);
                        } else {
                            c = Mix(c, QColor(20, 24, 34), 0.6);
                        }
                    }
                    cov += 1.0;
                    r += c.red();
                    g += c.green();
                    b += c.blue();
                }
            }
            // Alpha is the covered share of the 16 samples: all 16 give 255 and 8 give 128. The
            // colour is the average of the covered samples only.
            if (cov > 0) {
                layer.setPixel(x, y, qRgba(Clamp255(r / cov), Clamp255(g / cov), Clamp255(b / cov),
                                           Clamp255(255.0 * cov / 16.0)));
            }
        }
    }
    // A pixel less than a quarter covered would be more field than ring.
    return KeyWhite(layer, kField, 64);
}

namespace {

// A limit bar lying across, its emitter edge at the bottom; the other three
// bars are this one turned or mirrored.
QImage LimitBarAcross() {
    // A 150 by 15 bar.
    QImage layer = NewLayer(150, 15);
    QPainter p(&layer);
    Antialiased(p);
    QRectF body(1.5, 2.5, 147.0, 10.0);
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0.0, QColor(104, 114, 140));
    g.setColorAt(0.35, QColor(62, 70, 92));
    g.setColorAt(1.0, QColor(30, 34, 48));
    p.setPen(QPen(QColor(20, 24, 36), 1.0));
    p.setBrush(g);
    p.drawRoundedRect(body, 5.0, 5.0);
    // Emitter strip facing the ring, with a glow.
    p.setPen(Qt::NoPen);
    // A wider, faint strip behind the emitter, which reads as its glow.
    p.setBrush(QColor(255, 92, 104, 80));
    p.drawRoundedRect(QRectF(6.0, 9.0, 138.0, 5.0), 2.5, 2.5);
    QLinearGradient e(QPointF(0, 10.0), QPointF(0, 12.5));
    e.setColorAt(0.0, QColor(255, 150, 150));
    e.setColorAt(1.0, QColor(230, 60, 80));
    p.setBrush(e);
    p.drawRoundedRect(QRectF(7.0, 10.0, 136.0, 2.5), 1.2, 1.2);
    // Rivets and hazard chevrons.
    for (double x : {14.0, 136.0}) {
        p.setBrush(QColor(150, 160, 184));
        p.drawEllipse(QPointF(x, 5.6), 1.3, 1.3);
        p.setBrush(QColor(40, 46, 62));
        p.drawEllipse(QPointF(x + 0.4, 6.0), 0.7, 0.7);
    }
    p.setPen(QPen(QColor(255, 176, 64, 200), 1.6, Qt::SolidLine, Qt::FlatCap));
    for (int k = 0; k < 6; ++k) {
        // Six strokes 7 pixels apart, from x 57 to 95, near the middle of the bar.
        double x = 57.0 + 7.0 * k;
        p.drawLine(QPointF(x, 8.0), QPointF(x + 3.0, 4.0));
    }
    p.end();
    // Flattened over kField, so the bars are opaque and are not keyed.
    return Flatten(layer, kField);
}

}  // namespace

QImage MakeLimitUpPict() { return LimitBarAcross(); }
// Mirrored top to bottom, the emitter edge ends up on top.
QImage MakeLimitDnPict() { return LimitBarAcross().mirrored(false, true); }
// Turning a quarter to the left brings the bottom (emitter) edge to the right.
QImage MakeLimitLtPict() { return LimitBarAcross().transformed(QTransform().rotate(-90)); }
// Mirrored left to right from the left bar, so its emitter edge faces left.
QImage MakeLimitRtPict() { return MakeLimitLtPict().mirrored(true, false); }

// ---------------------------------------------------------------- ball and its end

QImage MakeBallPict() {
    QImage layer = NewLayer(8, 8);
    // A 3.75 radius keeps the disc just inside the 8 by 8 picture.
    const double cx = 4.0, cy = 4.0, radius = 3.75;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            double cov = 0, r = 0, g = 0, b = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    double sx = x + (i + 0.5) / 4.0, sy = y + (j + 0.5) / 4.0;
                    if (std::hypot(sx - cx, sy - cy) > radius) continue;
                    // Shading runs from the highlight point (2.9, 2.7), up and left of centre.
                    // Dividing by 5.2 brings the far rim toward the dark end of the ramp.
                    double d = std::hypot(sx - 2.9, sy - 2.7) / 5.2;
                    QColor c = Ramp({{0.0, QColor(255, 238, 176)},
                                     {0.30, QColor(255, 184, 70)},
                                     {0.75, QColor(236, 112, 30)},
                                     {1.0, QColor(150, 56, 20)}},
                                    d);
                    cov += 1;
                    r += c.red();
                    g += c.green();
                    b += c.blue();
                }
            if (cov > 0)
                layer.setPixel(x, y, qRgba(Clamp255(r / cov), Clamp255(g / cov), Clamp255(b / cov),
                                           Clamp255(255.0 * cov / 16.0)));
        }
    }
    return KeyWhite(layer, kField, 64);
}

QImage MakeEndPict() {
    // Nine frames: the ball flares, bursts into a shock ring and sparks, and
    // the embers cool from yellow through orange to deep red as they fly out.
    QImage strip = NewLayer(288, 32);
    // A fixed seed, so every run draws the same sparks.
    std::uint32_t seed = 20111222u;
    auto rnd = [&seed]() {
        // Wraps modulo 2^32 through unsigned overflow. The top 24 bits divided by 2^24 give a
        // value from 0 up to but not including 1.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / static_cast<double>(1u << 24);
    };
    struct Spark {
        double angle, speed, size;
    };
    std::vector<Spark> sparks;
    // Fourteen sparks, evenly spaced and jittered by up to 0.15 radians, with speed 0.7 to 1.05
    // and size 0.9 to 1.4.
    for (int k = 0; k < 14; ++k)
        sparks.push_back({2.0 * kPi * k / 14.0 + 0.3 * (rnd() - 0.5), 0.7 + 0.35 * rnd(), 0.9 + 0.5 * rnd()});
    auto heat = [](double t) {  // 0 white-hot .. 1 cold
        return Ramp({{0.0, QColor(255, 244, 190)},
                     {0.25, QColor(255, 200, 90)},
                     {0.55, QColor(250, 120, 40)},
                     {0.85, QColor(196, 48, 36)},
                     {1.0, QColor(120, 28, 30)}},
                    t);
    };

    for (int f = 0; f < 9; ++f) {
        QImage frame = NewLayer(32, 32);
        QPainter p(&frame);
        Antialiased(p);
        // t runs from 0 at frame 0 to 1 at frame 8.
        const double t = f / 8.0;
        const QPointF c(16.0, 16.0);
        p.setPen(Qt::NoPen);
        // The flare: a hot core that swells and then shrinks away.
        if (f <= 3) {
            // Core radii for frames 0 to 3; the core swells at frame 1 and then shrinks.
            const double rc[4] = {5.0, 7.5, 6.0, 3.5};
            QRadialGradient core(c, rc[f]);
            core.setColorAt(0.0, heat(0.05 + 0.15 * f));
            core.setColorAt(0.6, heat(0.25 + 0.15 * f));
            core.setColorAt(1.0, heat(0.55 + 0.1 * f));
            p.setBrush(core);
            p.drawEllipse(c, rc[f], rc[f]);
        }
        // Shock ring.
        if (f >= 1 && f <= 6) {
            // The radius grows with the square root of t. For example, frame 1 (t = 0.125) gives
            // about 7.7 and frame 6 (t = 0.75) about 13.9.
            double rs = 3.5 + 12.0 * std::sqrt(t);
            p.setPen(QPen(heat(0.2 + 0.8 * t), 2.2 - 1.3 * t));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, rs, rs);
        }
        // Sparks with short trails; they shrink and the last ones go out.
        if (f >= 1) {
            for (size_t k = 0; k < sparks.size(); ++k) {
                const Spark& s = sparks[k];
                // On the last frame every odd-numbered spark is left out.
                if (f == 8 && k % 2 == 1) continue;
                // At t = 1 a spark of speed 1.05 reaches 3 + 13.65 = 16.65 from the centre, so the
                // fastest sparks touch the frame's edge.
                double dist = 3.0 + 13.0 * std::sqrt(t) * s.speed;
                double size = s.size * (1.0 - 0.55 * t);
                QColor col = heat(0.1 + 0.85 * t);
                // Angles are measured clockwise from straight up: sin gives x and -cos gives y.
                double dx = std::sin(s.angle), dy = -std::cos(s.angle);
                QPointF head(c.x() + dist * dx, c.y() + dist * dy);
                // The tail trails 3 - t behind the head, so trails shorten as the burst ages.
                QPointF tail(c.x() + (dist - 3.0 + t) * dx, c.y() + (dist - 3.0 + t) * dy);
                p.setPen(QPen(col, size * 1.2, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(tail, head);
            }
        }
        p.end();
        QPainter sp(&strip);
        // Frame f goes to x 32 * f; the 288-pixel strip holds all nine.
        sp.drawImage(32 * f, 0, frame);
    }
    return KeyWhite(strip, kField, 72);
}

// ---------------------------------------------------------------- counters

QImage MakeDigitPict() {
    const QColor lit(255, 178, 56);
    const QColor hiLit(255, 212, 120);
    const QColor loLit(232, 140, 36);
    // A faint mix of the lit colour into the panel, used for the halo around strokes.
    const QColor glow = Mix(kHudPanel, lit, 0.16);
    QImage img(kDigitWidth, kDigitHeight * 11, QImage::Format_RGB32);
    img.fill(kHudPanel);
    for (int cell = 0; cell < 11; ++cell) {
        const int top = cell * kDigitHeight;
        auto on = [&](int x, int y) {  // cell coordinates
            // The glyph sits one pixel in from the cell's corner. Anything outside its 8 by 12
            // area counts as off, so the cell's border never lights.
            int gx = x - 1, gy = y - 1;
            return gx >= 0 && gx < 8 && gy >= 0 && gy < 12 && kDigitGlyphs[cell][gy][gx] == 'X';
        };
        for (int y = 0; y < kDigitHeight; ++y) {
            for (int x = 0; x < kDigitWidth; ++x) {
                QColor c = kHudPanel;
                if (on(x, y)) {
                    // Lit from above: lighter top edges, deeper bottom edges.
                    c = !on(x, y - 1) ? hiLit : (!on(x, y + 1) ? loLit : lit);
                } else if (on(x - 1, y) || on(x + 1, y) || on(x, y - 1) || on(x, y + 1)) {
                    // Only off pixels that touch a lit pixel left, right, above or below get the
                    // halo.
                    c = glow;
                }
                img.setPixel(x, top + y, c.rgb());
            }
        }
    }
    return img;
}

// ---------------------------------------------------------------- key configuration

QImage MakeKeyConfigPict() {
    // Two 100 by 100 halves: unlit keys on top, lit keys from y 100.
    QImage layer = NewLayer(100, 200);
    QPainter p(&layer);
    Antialiased(p);
    for (int half = 0; half < 2; ++half) {
        const int oy = 100 * half;
        const bool lit = half == 1;
        p.setPen(Qt::NoPen);
        p.setBrush(kField);
        p.drawRect(QRectF(0, oy, 100, 100));
        // Faint 20-pixel grid, the cells the pointer is tested against.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(kGridLine, 1.0));
        // Grid lines at 10, 30, 50, 70 and 90 in each half, plus a frame on its edge.
        for (int v = 10; v < 100; v += 20) {
            p.drawLine(v, oy, v, oy + 99);
            p.drawLine(0, oy + v, 99, oy + v);
        }
        p.setPen(QPen(QColor(28, 36, 58), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(0, oy, 99, 99);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Round plate behind the cross.
        QRadialGradient plate(QPointF(50, oy + 50), 40.0);
        plate.setColorAt(0.0, QColor(26, 33, 52));
        plate.setColorAt(1.0, QColor(16, 21, 35));
        p.setPen(QPen(kPanelBorder, 1.0));
        p.setBrush(plate);
        p.drawEllipse(QPointF(50, oy + 50), 39.0, 39.0);
        // Hub in the middle of the cross.
        p.setPen(QPen(QColor(60, 72, 106), 1.0));
        p.setBrush(QColor(24, 30, 48));
        p.drawEllipse(QPointF(50, oy + 50), 5.5, 5.5);
        p.setPen(Qt::NoPen);
        p.setBrush(lit ? QColor(96, 214, 255) : QColor(70, 84, 120));
        p.drawEllipse(QPointF(50, oy + 50), 2.0, 2.0);
        // Left, right, down, up cells.
        DrawKeyCap(p, 20, oy + 40, 0, lit);
        DrawKeyCap(p, 60, oy + 40, 1, lit);
        DrawKeyCap(p, 40, oy + 60, 2, lit);
        DrawKeyCap(p, 40, oy + 20, 3, lit);
    }
    p.end();
    // Flattened over kField, so any part-transparent glow or anti-aliased edge ends up as solid
    // field colour.
    return Flatten(layer, kField);
}

// ---------------------------------------------------------------- About box

QImage MakeIconPict() {
    // Sits on the About box's white background, so the corners are white.
    QImage layer = NewLayer(32, 32);
    QPainter p(&layer);
    Antialiased(p);
    QLinearGradient bg(QPointF(0, 0), QPointF(0, 32));
    bg.setColorAt(0.0, QColor(32, 42, 70));
    bg.setColorAt(1.0, QColor(10, 13, 24));
    p.setPen(QPen(QColor(8, 10, 18), 1.0));
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(1.5, 1.5, 29.0, 29.0), 7.0, 7.0);
    // Lamps: two lit, two off.
    p.setPen(Qt::NoPen);
    // The two lamps on one diagonal are lit and the other two are off; lit ones get a translucent
    // halo first.
    for (auto [x, y, on] : {std::tuple{13.0, 13.0, true}, {19.0, 13.0, false}, {13.0, 19.0, false},
                            {19.0, 19.0, true}}) {
        if (on) {
            p.setBrush(QColor(60, 240, 170, 90));
            p.drawEllipse(QPointF(x, y), 3.0, 3.0);
            p.setBrush(QColor(120, 255, 196));
        } else {
            p.setBrush(QColor(40, 58, 70));
        }
        p.drawEllipse(QPointF(x, y), 1.7, 1.7);
    }
    // The ring.
    QLinearGradient steel(QPointF(6, 6), QPointF(26, 26));
    steel.setColorAt(0.0, QColor(214, 222, 238));
    steel.setColorAt(0.5, QColor(110, 122, 146));
    steel.setColorAt(1.0, QColor(180, 190, 210));
    p.setPen(QPen(QBrush(steel), 2.6));
    p.setBrush(Qt::NoBrush);
    // A gradient pen, so the ring is brightest at the top left and darkest across the middle.
    p.drawEllipse(QPointF(16, 16), 10.6, 10.6);
    // The ball with a short trail.
    p.setPen(QPen(QColor(255, 150, 50, 90), 1.6, Qt::SolidLine, Qt::RoundCap));
    // The trail ends at the ball drawn next.
    p.drawLine(QPointF(15.0, 21.5), QPointF(20.0, 11.5));
    QRadialGradient ball(QPointF(20.6, 10.0), 3.0);
    ball.setColorAt(0.0, QColor(255, 240, 180));
    ball.setColorAt(0.5, QColor(255, 170, 50));
    ball.setColorAt(1.0, QColor(210, 90, 24));
    p.setPen(Qt::NoPen);
    p.setBrush(ball);
    p.drawEllipse(QPointF(21.0, 10.5), 2.4, 2.4);
    p.end();
    // Flattened over white, matching the background it is shown on.
    return Flatten(layer, Qt::white);
}

QImage MakeQuorvatechPict() {
    QImage layer = NewLayer(32, 32);
    QPainter p(&layer);
    Antialiased(p);
    QLinearGradient bg(QPointF(2, 2), QPointF(30, 30));
    bg.setColorAt(0.0, QColor(124, 64, 222));
    bg.setColorAt(1.0, QColor(24, 176, 196));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(1.5, 1.5, 29.0, 29.0), 8.0, 8.0);
    // Gloss on the upper half.
    QLinearGradient gloss(QPointF(0, 2), QPointF(0, 16));
    gloss.setColorAt(0.0, QColor(255, 255, 255, 70));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(gloss);
    p.drawRoundedRect(QRectF(2.5, 2.5, 27.0, 13.0), 7.0, 7.0);
    // The "Q" monogram with a spark on its tail.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(20, 20, 50, 90), 3.4, Qt::SolidLine, Qt::RoundCap));
    // A darker copy half a pixel lower, under the white ring, as its shadow.
    p.drawEllipse(QPointF(15.0, 15.5), 7.4, 7.4);
    p.setPen(QPen(QColor(244, 247, 255), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QPointF(15.0, 15.0), 7.4, 7.4);
    p.drawLine(QPointF(18.5, 18.5), QPointF(24.5, 24.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 226, 120));
    p.drawEllipse(QPointF(25.0, 7.5), 1.8, 1.8);
    p.end();
    return Flatten(layer, Qt::white);
}

QImage MakeTargetSystemPict() {
    // Five 16 x 8 badges stacked; the one at y 32 (this build's system) is
    // the one shown, the others are the family's other targets.
    struct Badge {
        const char* text;
        QColor top, bottom;
    };
    // Only the last badge has its own colours; the first four share the grey pair.
    const Badge badges[5] = {
        {"PPC", QColor(150, 156, 172), QColor(104, 110, 128)},
        {"68K", QColor(150, 156, 172), QColor(104, 110, 128)},
        {"X86", QColor(150, 156, 172), QColor(104, 110, 128)},
        {"ARM", QColor(150, 156, 172), QColor(104, 110, 128)},
        {"LNX", QColor(44, 178, 200), QColor(18, 104, 140)},
    };
    QImage layer = NewLayer(16, 40);
    {
        QPainter p(&layer);
        Antialiased(p);
        for (int i = 0; i < 5; ++i) {
            QRectF pill(0.5, 8 * i + 0.5, 15.0, 7.0);
            QLinearGradient g(pill.topLeft(), pill.bottomLeft());
            g.setColorAt(0.0, badges[i].top);
            g.setColorAt(1.0, badges[i].bottom);
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(pill, 3.0, 3.0);
        }
    }
    // The badges are flattened before the labels go on, because DrawPixelText writes pixels
    // directly into the image.
    QImage img = Flatten(layer, Qt::white);
    for (int i = 0; i < 5; ++i) {
        int w = PixelTextWidth(badges[i].text);
        // Centred in the 16-pixel pill. For example, an 11-column label gets x = (16 - 11 + 1) / 2
        // = 3. The y of 8 * i + 1 puts the five text rows at rows 1 to 5 of the badge.
        DrawPixelText(img, (16 - w + 1) / 2, 8 * i + 1, badges[i].text, QColor(246, 250, 255));
    }
    return img;
}

}  // namespace assetgen
