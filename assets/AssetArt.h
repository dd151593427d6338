#pragma once

// Shared pieces of the asset generator: the palette, colour helpers, a tiny
// pixel font, and the entry points that make each picture and sound.

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

// The field's background. Everything drawn with white-keyed transparency is
// anti-aliased against this colour, so its soft edges blend into the field
// instead of leaving a light fringe.
inline const QColor kField(14, 18, 30);
inline const QColor kGridLine(22, 29, 48);
inline const QColor kLampPanel(9, 12, 21);
inline const QColor kHudPanel(7, 9, 16);
inline const QColor kPanelBorder(34, 42, 66);
inline const QColor kLabel(84, 98, 134);

inline const QRgb kWhite = 0xFFFFFFFFu;

// Sizes the game's drawing code relies on.
constexpr int kDigitWidth = 10;
constexpr int kDigitHeight = 14;
constexpr int kHoopSize = 220;
constexpr double kHoopInnerRadius = 100.0;  // 96 px ball-centre limit + 4 px ball radius
constexpr double kHoopOuterRadius = 109.5;

QColor Mix(const QColor& a, const QColor& b, double t);

// An ARGB32 image, fully transparent.
QImage NewLayer(int w, int h);

// Composites a layer over a flat colour: an opaque RGB32 picture.
QImage Flatten(const QImage& layer, const QColor& under);

// Composites a layer over `under` where it is solid enough and turns every
// other pixel pure white, the colour the game draws as see-through.
QImage KeyWhite(const QImage& layer, const QColor& under, int minAlpha);

// Draws text in the built-in pixel font (capitals, digits, a few signs),
// one pixel per dot times `scale`. Returns the width drawn.
int DrawPixelText(QImage& img, int x, int y, const std::string& text, const QColor& c, int scale = 1);
int PixelTextWidth(const std::string& text, int scale = 1);

// Pictures, named like their files.
QImage MakeBasePict();
QImage MakeGameTargetPict();
QImage MakeHoopPict();
QImage MakeLimitUpPict();
QImage MakeLimitDnPict();
QImage MakeLimitRtPict();
QImage MakeLimitLtPict();
QImage MakeBallPict();
QImage MakeEndPict();
QImage MakeDigitPict();
QImage MakeKeyConfigPict();
QImage MakeIconPict();
QImage MakeQuorvatechPict();
QImage MakeTargetSystemPict();

// Sounds: mono samples in -1..1 at kSampleRate.
constexpr int kSampleRate = 44100;
std::vector<float> MakeBallSnd();
std::vector<float> MakeEndSnd();
std::vector<float> MakeGameTargetSnd();
std::vector<float> MakeBeepSnd();
std::vector<float> MakeSoundVolSnd();
std::vector<float> MakeSilenceSnd();

// 16-bit PCM mono WAV at kSampleRate.
bool WriteWav(const QString& path, const std::vector<float>& samples);

}  // namespace assetgen
