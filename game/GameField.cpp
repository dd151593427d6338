#include "GameField.h"

#include <cmath>

#include "Appl.h"
#include "CounterPicture.h"
#include "Graphics.h"
#include "Keyboard.h"
#include "Picture.h"
#include "RandomOrder.h"
#include "Resources.h"
#include "SoundPlayer.h"
#include "Thread.h"

using namespace fw;

namespace {

constexpr Int32 SoundPriority = 5;

// Field geometry in field coordinates (pixels from the field's centre).
// The ball's centre stays within this distance of the ring's centre.
constexpr double RingInnerRadius = 96.0;
// A rebound puts the ball back this far inside the ring's inner limit.
constexpr double ReboundInset = 0.1;
// The ring may move within -HoopLimitMax..HoopLimitMax on each axis once the
// area has opened.
constexpr Int32 HoopLimitMax = 50;
// Where each ball starts, straight below the centre.
constexpr double BallStartY = 95.0;
// The 4 by 4 lamp grid: square cells of LampPitch pixels from LampGridOrigin
// on each axis, each lamp at the centre of its cell (-48, -16, 16, 48).
constexpr Int32 LampsPerRow = 4;
constexpr Int32 LampPitch = 32;
constexpr Int32 LampGridSize = LampsPerRow * LampPitch;
constexpr double LampGridOrigin = -64.0;
// The ball clears a lamp whose centre lies less than this from its own.
constexpr double LampHitRadius = 5.0;

// Drawing positions in picture coordinates: where each picture's top-left
// corner goes, on each axis, for an object at the field's centre.
constexpr Int32 FieldCentre = 175;
// The lamp images are 20 pixels square, centred in their cells.
constexpr Int32 LampImageSize = 20;
constexpr Int32 LampImageCorner = 117;
static_assert(LampImageCorner ==
              FieldCentre + static_cast<Int32>(LampGridOrigin) + (LampPitch - LampImageSize) / 2);
// The 220-pixel ring picture centred on the ring (175 - 110).
constexpr Int32 HoopCorner = 65;
// The 8-pixel ball centred on the ball (175 - 4).
constexpr Int32 BallCorner = 171;
// The ball-end animation: 32-pixel frames centred on the ball (175 - 16).
constexpr Int32 EndFrameSize = 32;
constexpr Int32 EndFrameCorner = 159;
// The limit bars frame the square the ring picture can reach: with the area
// closed (limit 0) the upper and left bars lie at 50, the lower and right
// ones at 285 (just outside 65..285); each moves outward by the limit. Along
// their length every bar is centred on the field (100 + 150 / 2 = 175).
constexpr Int32 LimitBarNear = 50;
constexpr Int32 LimitBarFar = 285;
constexpr Int32 LimitBarAlong = 100;

// A field position made a whole pixel: halves go up.
double Whole(double v) {
    return Floor(v + 0.5);
}

// Whole pixel of a field position plus a whole offset.
Int32 PixelAt(Int32 offset, double v) {
    return ToInt32(static_cast<double>(offset) + Whole(v));
}

}  // namespace

GameField::GameField() = default;

GameField::~GameField() = default;

void GameField::Initialize() {
    ItsRandomOrder = New<RandomOrder>(16);
    SetKeyCode(123, 124, 125, 126);
    ResetTarget();
    ItsHoopPosX = 0.0;
    ItsHoopPosY = 0.0;
    ItsHoopLimit = 0;
    ItsBallEndSeq = -1;
    IsBallActive = false;
    StartRequest = false;
    EndRequest = false;
    ItsGamePhase = PhaseBoot;
    ItsSubPhase = 0;
}

void GameField::OffscreenCreated() {
    struct CounterPlace {
        Ref<CounterPicture> GameField::*field;
        Int32 x, y, max;
    };
    static constexpr CounterPlace places[] = {
        {&GameField::ItsBallLife, 50, 5, 99},
        {&GameField::ItsScore, 50, 336, 9999},
        {&GameField::ItsRecord, 300, 336, 9999},
    };
    for (const auto& p : places) {
        auto counter = New<CounterPicture>(OffscreenPicture, DigitPict(), p.x, p.y, String("C"));
        this->*p.field = counter;
        counter->SetRange(0, p.max);
        counter->SetValue(0, false);
    }
}

void GameField::GameStep() {
    // Without an off-screen picture there are no counters to count with and
    // nothing to draw into: the field stands still.
    if (!ItsBallLife || !ItsScore || !ItsRecord) return;

    switch (ItsGamePhase) {
    case PhaseBoot: BootStep(); break;
    case PhaseReady: ReadyStep(); break;
    case PhaseStarting: StartingStep(); break;
    case PhasePlaying: PlayingStep(); break;
    case PhaseGameOver: GameOverStep(); break;
    default: break;
    }

    PaintOffscreen();
    RefreshPicture(false);
}

void GameField::GoToPhase(Int32 phase) {
    // The new state's branch first runs on the next tick.
    ItsGamePhase = phase;
    ItsSubPhase = 0;
}

void GameField::BootStep() {
    if (ItsSubPhase < 3) {
        ItsSubPhase += 1;
        return;
    }
    ItsBallLife->SetVisible(true);
    ItsScore->SetVisible(true);
    ItsRecord->SetVisible(true);
    GoToPhase(PhaseReady);
}

void GameField::ReadyStep() {
    if (!StartRequest) return;
    GoToPhase(PhaseStarting);
    StartRequest = false;
}

void GameField::StartingStep() {
    if (ItsSubPhase == 0) {
        ResetTarget();
        ItsScore->SetValue(0, false);
        ItsSubPhase = 1;
    } else if (ItsSubPhase < 3) {
        ItsSubPhase += 1;
    } else {
        StartBall();
        GoToPhase(PhasePlaying);
    }
}

void GameField::StartBall() {
    ItsBallPosX = 0.0;
    ItsBallPosY = BallStartY;
    ItsBallSpeed = 3.0;
    ItsBallDirection = 0.0;
    ItsBallEndSeq = -1;
    IsBallActive = true;
    ItsBallLife->SetValue(80, false);
    SetTarget(2);
    ItsUnitScore = 10;
}

void GameField::PlayingStep() {
    switch (ItsSubPhase) {
    case 0:  // the ring area opens
        if (ItsHoopLimit < HoopLimitMax) {
            ItsHoopLimit += 1;
        } else {
            ItsSubPhase = 1;
        }
        break;
    case 1:  // play
        if (EndRequest) {
            ItsSubPhase = 2;
            EndRequest = false;
        }
        break;
    case 2:  // the ring area closes
        if (0 < ItsHoopLimit) {
            ItsHoopLimit -= 1;
        } else {
            GoToPhase(PhaseGameOver);
        }
        break;
    default:
        break;
    }
    // Also on the tick that has just gone to PhaseGameOver.
    PlayMoves();
}

void GameField::PlayMoves() {
    // The lamp test sees where the ball was left by the previous tick,
    // before this tick's steering and move.
    if (TestTarget()) {
        SetTargetRequest = true;
        ItsBallLife->Increase(2);
    }
    HoopControll();
    if (BallMove() && SetTargetRequest) {
        SetTarget(2);
        ItsUnitScore = 10;
        SetTargetRequest = false;
    }
    if (ItsBallEndSeq >= 0) {
        ItsBallEndSeq = ItsBallEndSeq < 9 ? ItsBallEndSeq + 1 : -1;
    }
}

void GameField::GameOverStep() {
    if (ItsSubPhase == 0) {
        SetTarget(16);
        SetTargetRequest = false;
        IsBallActive = false;
        ItsSubPhase = 1;
    } else if (ItsSubPhase < 6) {
        ItsSubPhase += 1;
    } else {
        ResetTarget();
        if (ItsRecord->TestHigh(ItsScore->GetValue())) Raise(RecordUpdated);
        GoToPhase(PhaseReady);
    }
}

void GameField::GameStart() {
    if (ItsGamePhase == PhaseReady && !StartRequest) StartRequest = true;
}

void GameField::HoopControll() {
    if (Keyboard::AsyncKeyDown(ItsKeyCodeTable[1])) ItsHoopPosX += 1.0;
    if (Keyboard::AsyncKeyDown(ItsKeyCodeTable[0])) ItsHoopPosX -= 1.0;
    if (Keyboard::AsyncKeyDown(ItsKeyCodeTable[2])) ItsHoopPosY += 1.0;
    if (Keyboard::AsyncKeyDown(ItsKeyCodeTable[3])) ItsHoopPosY -= 1.0;

    const double limit = static_cast<double>(ItsHoopLimit);
    if (limit < ItsHoopPosX) ItsHoopPosX = limit;
    if (ItsHoopPosX < -limit) ItsHoopPosX = -limit;
    if (limit < ItsHoopPosY) ItsHoopPosY = limit;
    if (ItsHoopPosY < -limit) ItsHoopPosY = -limit;
}

bool GameField::BallMove() {
    const double pi = 2.0 * std::acos(0.0);
    const double twoPi = 4.0 * std::acos(0.0);
    auto normal = [pi, twoPi](double x) {
        if (x < -pi) x += twoPi;
        if (pi < x) x -= twoPi;
        return x;
    };

    bool rebounded = false;
    if (!IsBallActive) return false;

    ItsBallPosX += ItsBallSpeed * std::sin(ItsBallDirection);
    ItsBallPosY -= ItsBallSpeed * std::cos(ItsBallDirection);

    const double d = std::sqrt(std::pow(ItsBallPosX - ItsHoopPosX, 2.0) +
                               std::pow(ItsBallPosY - ItsHoopPosY, 2.0)) -
                     RingInnerRadius;
    if (!(0.0 < d)) return false;

    ItsBallLife->Decrease1();
    if (ItsBallLife->GetValue() > 0) {
        App()->ItsSoundPlayer->PushQueue(BallSnd(), SoundPriority);
        if (1 < ItsUnitScore) ItsUnitScore -= 1;
        rebounded = true;
        const double a = normal(ItsBallDirection + pi);
        const double n = std::atan2(ItsHoopPosX - ItsBallPosX, ItsBallPosY - ItsHoopPosY);
        const double b = normal(n - a);
        ItsBallDirection = normal(n + b);
        ItsBallPosX += (d + ReboundInset) * std::sin(n);
        ItsBallPosY -= (d + ReboundInset) * std::cos(n);
    } else if (!EndRequest) {
        App()->ItsSoundPlayer->PushQueue(EndSnd(), SoundPriority);
        ItsBallEndSeq = 0;
        IsBallActive = false;
        EndRequest = true;
    }
    return rebounded;
}

void GameField::ResetTarget() {
    for (Int32 i = 0; i <= 15; ++i) {
        ItsTargetStatus[i] = 0;
        Yield();
    }
}

void GameField::SetTarget(Int32 count) {
    ItsRandomOrder->Shuffle();
    for (Int32 i = 0; i <= 15; ++i) {
        ItsTargetStatus[i] = ItsRandomOrder->GetOrder(i) < count ? 1 : 0;
        Yield();
    }
}

bool GameField::TestTarget() {
    // Floor, not truncation: every lamp cell is then exactly 32 pixels wide,
    // the outer ones included.
    const Int32 px = ToInt32(Floor(ItsBallPosX - LampGridOrigin));
    const Int32 py = ToInt32(Floor(ItsBallPosY - LampGridOrigin));
    if (!(0 <= px && px < LampGridSize && 0 <= py && py < LampGridSize)) return false;

    const Int32 col = px / LampPitch;
    const Int32 row = py / LampPitch;
    const Int32 k = row * LampsPerRow + col;
    if (!(ItsTargetStatus[k] > 0)) return false;

    const Int32 dx = col * LampPitch + LampPitch / 2 - px;
    const Int32 dy = row * LampPitch + LampPitch / 2 - py;
    if (!(std::pow(static_cast<double>(dx), 2.0) + std::pow(static_cast<double>(dy), 2.0) <
          LampHitRadius * LampHitRadius))
        return false;

    App()->ItsSoundPlayer->PushQueue(GameTargetSnd(), SoundPriority);
    ItsTargetStatus[k] = 0;
    ItsScore->Increase(ItsUnitScore);

    bool lastCleared = true;
    for (Int32 i = 0; i <= 15; ++i) {
        if (ItsTargetStatus[i] > 0) lastCleared = false;
        Yield();
    }
    return lastCleared;
}

bool GameField::IsStartReady() {
    return ItsGamePhase == PhaseReady;
}

void GameField::SetKeyCode(Int32 left, Int32 right, Int32 down, Int32 up) {
    ItsKeyCodeTable[0] = left;
    ItsKeyCodeTable[1] = right;
    ItsKeyCodeTable[2] = down;
    ItsKeyCodeTable[3] = up;
}

Int32 GameField::GetKeyCode(Int32 index) {
    if (index < 0 || index > 3) return -1;
    return ItsKeyCodeTable[index];
}

Int32 GameField::GetRecord() {
    return ItsRecord ? ItsRecord->GetValue() : 0;
}

void GameField::SetRecord(Int32 value) {
    if (ItsRecord) ItsRecord->SetValue(value, false);
}

void GameField::PaintOffscreen() {
    if (!OffscreenGraphics) return;
    Graphics& g = *OffscreenGraphics;

    // A picture that did not load is nil; DrawPicture skips it.
    g.DrawPicture(BasePict(), 0, 0);

    const Ref<Picture>& lamps = GameTargetPict();
    for (Int32 row = 0; row < LampsPerRow; ++row) {
        for (Int32 col = 0; col < LampsPerRow; ++col) {
            // The unlit image is the left one, the lit image beside it.
            const Int32 sourceX = ItsTargetStatus[row * LampsPerRow + col] > 0 ? LampImageSize : 0;
            g.DrawPicture(lamps, LampImageCorner + LampPitch * col, LampImageCorner + LampPitch * row,
                          LampImageSize, LampImageSize, sourceX, 0, LampImageSize, LampImageSize);
            Yield();
        }
        Yield();
    }

    if (ItsBallLife) ItsBallLife->DrawPicture();
    if (ItsScore) ItsScore->DrawPicture();
    if (ItsRecord) ItsRecord->DrawPicture();

    g.DrawPicture(HoopPict(), PixelAt(HoopCorner, ItsHoopPosX), PixelAt(HoopCorner, ItsHoopPosY));

    const Int32 limit = ItsHoopLimit;
    g.DrawPicture(LimitUpPict(), LimitBarAlong, LimitBarNear - limit);
    g.DrawPicture(LimitDnPict(), LimitBarAlong, LimitBarFar + limit);
    g.DrawPicture(LimitLtPict(), LimitBarNear - limit, LimitBarAlong);
    g.DrawPicture(LimitRtPict(), LimitBarFar + limit, LimitBarAlong);

    if (IsBallActive) {
        g.DrawPicture(BallPict(), PixelAt(BallCorner, ItsBallPosX), PixelAt(BallCorner, ItsBallPosY));
    }
    if (ItsBallEndSeq > 0) {
        // Frame f of the strip lies at x = f * EndFrameSize; frame 0 shows
        // at sequence 1.
        g.DrawPicture(EndPict(), PixelAt(EndFrameCorner, ItsBallPosX), PixelAt(EndFrameCorner, ItsBallPosY),
                      EndFrameSize, EndFrameSize, EndFrameSize * (ItsBallEndSeq - 1), 0, EndFrameSize,
                      EndFrameSize);
    }
}
