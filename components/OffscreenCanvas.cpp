#include "OffscreenCanvas.h"

#include "Graphics.h"
#include "Picture.h"
#include "Window.h"

using namespace fw;

// Every paint covers the whole control (the picture, or white without one).
OffscreenCanvas::OffscreenCanvas() { SetOpaque(true); }

OffscreenCanvas::~OffscreenCanvas() = default;

void OffscreenCanvas::Event_Open() {
    Initialize();
    Raise(Created);
}

void OffscreenCanvas::Event_Paint(Graphics& g) {
    PaintCanvas(g);
    NoteFramePainted();
}

void OffscreenCanvas::CreateOffscreen(Int32 depth, bool oldRenderer) {
    ItsDepth = (depth == 1 || depth == 8 || depth == 16 || depth == 24) ? depth : 32;
    if (ItsFixedWidth > 0 && ItsFixedHeight > 0) {
        ItsWidth = ItsFixedWidth;
        ItsHeight = ItsFixedHeight;
    } else {
        ItsWidth = Width();
        ItsHeight = Height();
    }
    OffscreenPicture = Picture::Create(ItsWidth, ItsHeight, ItsDepth);
    if (OffscreenPicture) {
        OffscreenGraphics = OffscreenPicture->Graphics();
        OffscreenGraphics->SetUseOldRenderer(oldRenderer);
        IsOffscreenAveil = true;
        OffscreenCreated();
        PaintOffscreen();
        RefreshPicture(false);
    } else {
        OffscreenGraphics = nullptr;
        IsOffscreenAveil = false;
        ItsDepth = 0;
        ItsWidth = 0;
        ItsHeight = 0;
    }
}

void OffscreenCanvas::RefreshPicture(bool immediate) {
    // A frame that the screen already shows is not copied there again (the
    // title screen draws the same frame on every tick).
    const bool changed = FrameChanged();
    if (immediate || changed || !frameOnScreen_ || shownWidth_ != Width() || shownHeight_ != Height())
        Refresh(false);
    if (immediate && Window() != nullptr) Window()->UpdateNow();
}

namespace {
// While frames keep changing, only every so many is compared and copied:
// copying each frame would cost about as much as drawing it. A run of
// identical frames is still caught within that many ticks.
constexpr int kTicksPerCompare = 16;
}  // namespace

// True when the picture may differ from the copy; brings the copy up to it.
bool OffscreenCanvas::FrameChanged() {
    if (!IsOffscreenAveil) {
        frame_ = nullptr;
        frameOnScreen_ = false;
        return true;
    }
    if (changingFor_ > 0 && changingFor_ < kTicksPerCompare) {
        ++changingFor_;
        frameOnScreen_ = false;
        frameSource_.reset();  // the copy is older than the picture now
        return true;
    }
    if (!frame_) frame_ = Picture::Create(ItsWidth, ItsHeight, 32);
    if (!frame_) return true;
    const bool changed = frame_->TakePixels(*OffscreenPicture);
    frameSource_ = OffscreenPicture.shared();
    frameVersion_ = OffscreenPicture->Version();
    if (changed) frameOnScreen_ = false;
    changingFor_ = changed ? 1 : 0;
    return changed;
}

void OffscreenCanvas::NoteFramePainted() {
    // On the screen now: the picture as it is, which is the copy unless the
    // picture was drawn into since (say, half a frame at a yield).
    frameOnScreen_ = PaintIsWhole() && IsOffscreenAveil && frame_ && frameSource_.lock() == OffscreenPicture.shared() &&
                     frameVersion_ == OffscreenPicture->Version();
    shownWidth_ = Width();
    shownHeight_ = Height();
}

void OffscreenCanvas::DisposeOffscreen() {
    ItsDepth = 0;
    ItsWidth = 0;
    ItsHeight = 0;
    OffscreenPicture = nullptr;
    OffscreenGraphics = nullptr;
    IsOffscreenAveil = false;
    OffscreenDisposed();
}

String OffscreenCanvas::VersionInfo() {
    return "2012-05-03,1";
}

bool OffscreenCanvas::RefOffscreenAvail() {
    return IsOffscreenAveil;
}

Int32 OffscreenCanvas::GetMouseLocalX() {
    return SubInt32(MouseX(), Left());
}

Int32 OffscreenCanvas::GetMouseLocalY() {
    return SubInt32(MouseY(), Top());
}

// A control of zero size has no picture coordinates to map to: answer 0
// instead of dividing by zero.
Int32 OffscreenCanvas::ScaledPosX(Int32 value) {
    Int32 w = Width();
    if (w == 0) return 0;
    return WrapInt32(static_cast<std::int64_t>(MulInt32(value, ItsWidth)) / w);
}

Int32 OffscreenCanvas::ScaledPosY(Int32 value) {
    Int32 h = Height();
    if (h == 0) return 0;
    return WrapInt32(static_cast<std::int64_t>(MulInt32(value, ItsHeight)) / h);
}

void OffscreenCanvas::PaintCanvas(Graphics& g) {
    if (!IsOffscreenAveil) {
        g.SetForeColor(0xFFFFFF);
        g.FillRect(0, 0, Width(), Height());
    } else if (ItsWidth == Width() && ItsHeight == Height()) {
        g.DrawPicture(OffscreenPicture, 0, 0);
    } else {
        g.DrawPicture(OffscreenPicture, 0, 0, Width(), Height(), 0, 0, ItsWidth, ItsHeight);
    }
}

bool OffscreenCanvas::IsPointIn(Int32 x, Int32 y) {
    return x >= 0 && x < Width() && y >= 0 && y < Height();
}
