// Build tool: writes the game's 14 pictures and 6 sounds into the resource
// folder, and a contact sheet of all pictures for review.
//
//   zorvelo_assetgen <resource folder> [<contact sheet.png>]

#include "AssetArt.h"

#include <QDir>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace assetgen;

namespace {

// One picture to write: its file base name and the function that draws it.
struct PictureAsset {
    const char* name;
    std::function<QImage()> make;
    bool keyed;  // drawn with white as see-through
};

// Built once, on first call. main writes the pictures in this order and keeps each under its name.
// MockFrame and WriteContactSheet fetch them with at(), so renaming an entry here makes those
// lookups throw std::out_of_range.
const std::vector<PictureAsset>& Pictures() {
    static const std::vector<PictureAsset> list = {
        {"BasePict", MakeBasePict, false},         {"GameTargetPict", MakeGameTargetPict, false},
        {"HoopPict", MakeHoopPict, true},          {"LimitUpPict", MakeLimitUpPict, false},
        {"LimitDnPict", MakeLimitDnPict, false},   {"LimitRtPict", MakeLimitRtPict, false},
        {"LimitLtPict", MakeLimitLtPict, false},   {"BallPict", MakeBallPict, true},
        {"EndPict", MakeEndPict, true},            {"DigitPict", MakeDigitPict, false},
        {"KeyConfigPict", MakeKeyConfigPict, false}, {"IconPict", MakeIconPict, false},
        {"QuorvatechPict", MakeQuorvatechPict, false}, {"TargetSystemPict", MakeTargetSystemPict, false},
    };
    return list;
}

struct SoundAsset {
    const char* name;
    std::function<std::vector<float>()> make;
};

// main writes each of these as <name>.wav, in this order; the first failed write ends the tool.
const std::vector<SoundAsset>& Sounds() {
    static const std::vector<SoundAsset> list = {
        {"BallSnd", MakeBallSnd},   {"EndSnd", MakeEndSnd},           {"GameTargetSnd", MakeGameTargetSnd},
        {"BeepSnd", MakeBeepSnd},   {"SoundVolSnd", MakeSoundVolSnd}, {"SilenceSnd", MakeSilenceSnd},
    };
    return list;
}

// Copies src (or a piece of it) into dst as the game draws it; with `keyed`,
// pure white pixels are left out.
void Blit(QImage& dst, const QImage& src, int x, int y, bool keyed, QRect piece = QRect()) {
    // A default QRect() is null, meaning the whole source.
    if (piece.isNull()) piece = src.rect();
    for (int j = 0; j < piece.height(); ++j)
        for (int i = 0; i < piece.width(); ++i) {
            QRgb c = src.pixel(piece.x() + i, piece.y() + j);
            // Only the colour bits are compared, so a pixel with RGB 0xFFFFFF is skipped whatever
            // its alpha.
            if (keyed && (c & 0xFFFFFFu) == 0xFFFFFFu) continue;
            // Each pixel is checked against dst, so a piece may overhang the edge without writing
            // out of bounds.
            if (dst.rect().contains(x + i, y + j)) dst.setPixel(x + i, y + j, c);
        }
}

QImage Scaled(const QImage& img, int scale) {
    // FastTransformation repeats pixels without smoothing, so the enlarged views keep hard pixel
    // edges.
    return img.scaled(img.width() * scale, img.height() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// A frame of the game put together from the pictures the way the field
// draws it, so the pieces can be judged together.
QImage MockFrame(const std::map<std::string, QImage>& pics, int hoopX, int hoopY, int limit, int ballX, int ballY,
                 int endFrame) {
    QImage f = pics.at("BasePict").convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            // Cells 5 and 14 (row 1 column 1 and row 3 column 2) take the lit right half of
            // GameTargetPict (x 20 to 39); the others take the unlit left half.
            bool lit = (row * 4 + col) == 5 || (row * 4 + col) == 14;
            Blit(f, pics.at("GameTargetPict"), 117 + 32 * col, 117 + 32 * row, false,
                 QRect(lit ? 20 : 0, 0, 20, 20));
        }
    auto counter = [&](int value, int anchorX, int y) {
        std::string digits = std::to_string(value);
        int w = kDigitWidth * static_cast<int>(digits.size());
        // Centres the digits on anchorX. For example, 1230 has four digits, so w = 40 and x =
        // floor(50 - 20) = 30, giving cells at 30, 40, 50 and 60.
        int x = static_cast<int>(std::floor(anchorX - w / 2.0));
        for (char ch : digits) {
            Blit(f, pics.at("DigitPict"), x, y, false, QRect(0, (ch - '0') * kDigitHeight, kDigitWidth, kDigitHeight));
            x += kDigitWidth;
        }
    };
    counter(80, 50, 5);
    counter(1230, 50, 336);
    counter(4560, 300, 336);
    // With a 220-pixel picture, 65 + 110 = 175, so hoopX = 0 puts the ring's centre on the field's
    // centre.
    Blit(f, pics.at("HoopPict"), 65 + hoopX, 65 + hoopY, true);
    // Each bar moves outward from its rest position by `limit`: up and left subtract it, down and
    // right add it.
    Blit(f, pics.at("LimitUpPict"), 100, 50 - limit, false);
    Blit(f, pics.at("LimitDnPict"), 100, 285 + limit, false);
    Blit(f, pics.at("LimitLtPict"), 50 - limit, 100, false);
    Blit(f, pics.at("LimitRtPict"), 285 + limit, 100, false);
    // A negative endFrame draws the 8-pixel ball at 171 (171 + 4 = 175). Otherwise it draws frame
    // endFrame of the 32-pixel strip at 159 (159 + 16 = 175), so both are centred on the same
    // point.
    if (endFrame < 0) {
        Blit(f, pics.at("BallPict"), 171 + ballX, 171 + ballY, true);
    } else {
        Blit(f, pics.at("EndPict"), 159 + ballX, 159 + ballY, true, QRect(32 * endFrame, 0, 32, 32));
    }
    return f;
}

bool WriteContactSheet(const QString& path, const std::map<std::string, QImage>& pics) {
    struct Item {
        std::string label;
        QImage image;
    };
    std::vector<Item> items;
    // Two sample moments: mid-game with the ball inside the ring, and an end with a later burst
    // frame.
    items.push_back({"GAME (MOCK)", MockFrame(pics, -14, 9, 40, 36, -52, -1)});
    items.push_back({"GAME END (MOCK)", MockFrame(pics, -50, 50, 50, -40, 130, 3)});
    items.push_back({"BASEPICT", pics.at("BasePict")});
    items.push_back({"HOOPPICT (RAW)", pics.at("HoopPict")});
    items.push_back({"GAMETARGETPICT x4", Scaled(pics.at("GameTargetPict"), 4)});
    items.push_back({"BALLPICT x8", Scaled(pics.at("BallPict"), 8)});
    items.push_back({"ENDPICT x2", Scaled(pics.at("EndPict"), 2)});
    items.push_back({"DIGITPICT x3", Scaled(pics.at("DigitPict"), 3)});
    items.push_back({"KEYCONFIGPICT x2", Scaled(pics.at("KeyConfigPict"), 2)});
    items.push_back({"LIMITUP / DN", pics.at("LimitUpPict")});
    items.push_back({"", pics.at("LimitDnPict")});
    items.push_back({"LIMITLT / RT", pics.at("LimitLtPict")});
    items.push_back({"", pics.at("LimitRtPict")});
    items.push_back({"ICONPICT x4", Scaled(pics.at("IconPict"), 4)});
    items.push_back({"QUORVATECHPICT x4", Scaled(pics.at("QuorvatechPict"), 4)});
    items.push_back({"TARGETSYSTEMPICT x4", Scaled(pics.at("TargetSystemPict"), 4)});

    // The sheet is a fixed 1180 wide; labelH is the strip above each image for its scale-2 label.
    const int width = 1180, pad = 16, labelH = 18;
    // Flow layout: first pass for positions and height.
    std::vector<QPoint> at;
    int x = pad, y = pad, rowH = 0;
    for (const Item& it : items) {
        // A slot is as wide as the wider of the image and its label.
        int w = std::max(it.image.width(), PixelTextWidth(it.label, 2));
        // Starts a new row when the slot would cross the right padding; the row's height is the
        // tallest label plus image in it.
        if (x + w > width - pad) {
            x = pad;
            y += rowH + pad;
            rowH = 0;
        }
        at.push_back(QPoint(x, y));
        x += w + pad;
        rowH = std::max(rowH, labelH + it.image.height());
    }
    // The height is known only after the first pass: the last row's top plus its height and the
    // bottom pad.
    QImage sheet(width, y + rowH + pad, QImage::Format_RGB32);
    sheet.fill(QColor(44, 46, 54));
    for (size_t i = 0; i < items.size(); ++i) {
        DrawPixelText(sheet, at[i].x(), at[i].y(), items[i].label, QColor(220, 222, 230), 2);
        // The label goes in by direct setPixel writes before this painter is opened. The painter
        // ends with the iteration, so direct writes and painting never overlap.
        QPainter p(&sheet);
        p.drawImage(at[i].x(), at[i].y() + labelH, items[i].image);
    }
    return sheet.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    // Exit codes: 2 for wrong usage, 1 for any failed create or write, 0 when everything was
    // written.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <resource folder> [<contact sheet.png>]\n", argv[0]);
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath makes the folder and any missing parents, and also succeeds when it already exists.
    if (!dir.mkpath(".")) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    std::map<std::string, QImage> pics;
    for (const PictureAsset& a : Pictures()) {
        QImage img = a.make();
        QString path = dir.filePath(QString::fromLatin1(a.name) + ".png");
        if (!img.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        // Pictures are kept only after they saved, so the contact sheet is drawn from what was
        // written.
        pics[a.name] = img;
    }
    for (const SoundAsset& s : Sounds()) {
        QString path = dir.filePath(QString::fromLatin1(s.name) + ".wav");
        if (!WriteWav(path, s.make())) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    // The contact sheet is written only when a second argument is given.
    if (argc >= 3 && !WriteContactSheet(QString::fromLocal8Bit(argv[2]), pics)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
