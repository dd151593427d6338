#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EventLoop.h"
#include "Graphics.h"
#include "OffscreenCanvas.h"
#include "Picture.h"
#include "Window.h"

namespace {

const fw::Int32 kWhite = 0xFFFFFF;

// Records the hooks in the order they run and exposes the protected state.
class ProbeCanvas : public OffscreenCanvas {
public:
    std::vector<std::string> log;
    fw::Int32 frameColour = 0x3366CC;

    using OffscreenCanvas::ItsDepth;
    using OffscreenCanvas::ItsFixedHeight;
    using OffscreenCanvas::ItsFixedWidth;
    using OffscreenCanvas::ItsHeight;
    using OffscreenCanvas::ItsWidth;
    using OffscreenCanvas::OffscreenGraphics;
    using OffscreenCanvas::OffscreenPicture;
    using OffscreenCanvas::PaintCanvas;

    void RefreshPicture(bool immediate) override {
        log.push_back(immediate ? "RefreshPicture now" : "RefreshPicture");
        OffscreenCanvas::RefreshPicture(immediate);
    }

protected:
    void Initialize() override { log.push_back("Initialize"); }
    void OffscreenCreated() override {
        log.push_back("OffscreenCreated " + std::to_string(ItsWidth) + "x" + std::to_string(ItsHeight));
    }
    void PaintOffscreen() override {
        log.push_back("PaintOffscreen");
        OffscreenGraphics->SetForeColor(frameColour);
        OffscreenGraphics->FillRect(0, 0, ItsWidth, ItsHeight);
    }
    void OffscreenDisposed() override { log.push_back("OffscreenDisposed"); }
};

fw::Ref<ProbeCanvas> MakeCanvas(fw::Int32 w, fw::Int32 h) {
    auto c = fw::New<ProbeCanvas>();
    c->SetWidth(w);
    c->SetHeight(h);
    return c;
}

// The picture's fields must all agree: set together or all cleared.
void ExpectNoPicture(ProbeCanvas& c) {
    EXPECT_FALSE(c.RefOffscreenAvail());
    EXPECT_FALSE(c.OffscreenPicture);
    EXPECT_FALSE(c.OffscreenGraphics);
    EXPECT_EQ(c.ItsWidth, 0);
    EXPECT_EQ(c.ItsHeight, 0);
    EXPECT_EQ(c.ItsDepth, 0);
}

// Paints the canvas into a fresh black picture of the control's size.
fw::Ref<fw::Picture> PaintToPicture(ProbeCanvas& c) {
    auto screen = fw::Picture::Create(c.Width(), c.Height(), 32);
    screen->Graphics()->SetForeColor(0);
    screen->Graphics()->FillRect(0, 0, c.Width(), c.Height());
    c.PaintCanvas(*screen->Graphics());
    return screen;
}

bool AllPixels(const fw::Ref<fw::Picture>& pic, fw::Int32 rgb) {
    for (fw::Int32 y = 0; y < pic->Height(); ++y)
        for (fw::Int32 x = 0; x < pic->Width(); ++x)
            if (pic->Pixel(x, y) != rgb) return false;
    return true;
}

// Closing finishes once the loop has run; a window left for the process
// exit would be torn down after Qt itself.
void CloseNow(fw::Window& w) {
    w.Close();
    fw::EventLoop::ProcessPending();
}

class OffscreenCanvasTest : public testing::Test {
protected:
    void TearDown() override { fw::Window::ClearSimulatedMousePosition(); }
};

// A window holding one canvas whose Created handler makes the picture, as
// the game's windows do; its own Open sees the picture already made.
class HostWindow : public fw::Window {
public:
    fw::Ref<ProbeCanvas> canvas = MakeCanvas(350, 350);
    bool attachHandler = true;

protected:
    void Layout() override {
        SetWidth(400);
        SetHeight(380);
        SetMenuBarVisible(false);
    }
    void CreateControls() override {
        canvas->SetLeft(20);
        canvas->SetTop(10);
        AddControl(canvas, "TheCanvas");
        if (attachHandler) {
            canvas->Created = [this] {
                canvas->log.push_back("Created");
                canvas->CreateOffscreen(8, true);
            };
        }
        Open = [this] { canvas->log.push_back("window Open"); };
    }
};

TEST_F(OffscreenCanvasTest, OpeningMakesThePictureBeforeTheWindowOpens) {
    auto w = fw::New<HostWindow>();
    w->Construct();
    ProbeCanvas& c = *w->canvas;
    EXPECT_EQ(c.log, (std::vector<std::string>{"Initialize", "Created", "OffscreenCreated 350x350",
                                               "PaintOffscreen", "RefreshPicture", "window Open"}));
    ASSERT_TRUE(c.RefOffscreenAvail());
    EXPECT_EQ(c.OffscreenPicture->Width(), 350);
    EXPECT_EQ(c.OffscreenPicture->Height(), 350);
    EXPECT_EQ(c.OffscreenPicture->Depth(), 8);
    EXPECT_EQ(c.ItsDepth, 8);
    EXPECT_TRUE(c.OffscreenGraphics->UseOldRenderer());
    EXPECT_TRUE(AllPixels(PaintToPicture(c), c.frameColour)) << "1:1 copy of the frame";

    // An immediate refresh repaints the window before it returns.
    fw::EventLoop::ProcessPending();
    fw::Int32 before = c.PaintCount();
    c.RefreshPicture(true);
    EXPECT_GT(c.PaintCount(), before);
    CloseNow(*w);
}

TEST_F(OffscreenCanvasTest, WithoutCreatedHandlerThereIsNoPictureAndPaintIsWhite) {
    auto w = fw::New<HostWindow>();
    w->attachHandler = false;
    w->Construct();
    ProbeCanvas& c = *w->canvas;
    EXPECT_EQ(c.log, (std::vector<std::string>{"Initialize", "window Open"}));
    ExpectNoPicture(c);
    EXPECT_TRUE(AllPixels(PaintToPicture(c), kWhite));
    CloseNow(*w);
}

TEST_F(OffscreenCanvasTest, DepthOtherThanTheKnownOnesBecomes32) {
    const struct {
        fw::Int32 asked, kept;
    } cases[] = {{1, 1}, {8, 8}, {16, 16}, {24, 24}, {32, 32}, {0, 32}, {12, 32}, {-8, 32}, {64, 32}};
    for (const auto& d : cases) {
        auto c = MakeCanvas(20, 10);
        c->CreateOffscreen(d.asked, false);
        EXPECT_EQ(c->ItsDepth, d.kept) << "asked " << d.asked;
        ASSERT_TRUE(c->OffscreenPicture);
        EXPECT_EQ(c->OffscreenPicture->Depth(), d.kept) << "asked " << d.asked;
        EXPECT_FALSE(c->OffscreenGraphics->UseOldRenderer());
    }
}

TEST_F(OffscreenCanvasTest, FixedSizesApplyOnlyWhenBothAreSet) {
    const struct {
        fw::Int32 fixedW, fixedH, picW, picH;
    } cases[] = {{100, 50, 100, 50}, {100, 0, 200, 200}, {0, 50, 200, 200}, {-1, 50, 200, 200}};
    for (const auto& s : cases) {
        SCOPED_TRACE(testing::Message() << "fixed " << s.fixedW << "x" << s.fixedH);
        auto c = MakeCanvas(200, 200);
        c->ItsFixedWidth = s.fixedW;
        c->ItsFixedHeight = s.fixedH;
        c->CreateOffscreen(32, true);
        EXPECT_EQ(c->ItsWidth, s.picW);
        EXPECT_EQ(c->ItsHeight, s.picH);
        EXPECT_EQ(c->OffscreenPicture->Width(), s.picW);
        EXPECT_EQ(c->OffscreenPicture->Height(), s.picH);
    }
}

TEST_F(OffscreenCanvasTest, SmallerPictureIsStretchedOntoTheControl) {
    auto c = MakeCanvas(200, 200);
    c->ItsFixedWidth = 100;
    c->ItsFixedHeight = 50;
    c->CreateOffscreen(32, true);
    // Left half of the picture red, right half blue.
    c->OffscreenGraphics->SetForeColor(0xFF0000);
    c->OffscreenGraphics->FillRect(0, 0, 50, 50);
    c->OffscreenGraphics->SetForeColor(0x0000FF);
    c->OffscreenGraphics->FillRect(50, 0, 50, 50);
    auto screen = PaintToPicture(*c);
    const struct {
        fw::Int32 x, y, rgb;
    } pixels[] = {{0, 0, 0xFF0000}, {98, 199, 0xFF0000}, {102, 0, 0x0000FF}, {199, 199, 0x0000FF}};
    for (const auto& p : pixels) EXPECT_EQ(screen->Pixel(p.x, p.y), p.rgb) << p.x << "," << p.y;

    EXPECT_EQ(c->ScaledPosX(150), 75);
    EXPECT_EQ(c->ScaledPosY(150), 37);
    EXPECT_EQ(c->ScaledPosX(-3), -1) << "the division truncates toward zero";
}

TEST_F(OffscreenCanvasTest, ScaledPositionOnAnEmptyControlIsZero) {
    auto c = MakeCanvas(0, 0);
    EXPECT_EQ(c->ScaledPosX(10), 0);
    EXPECT_EQ(c->ScaledPosY(10), 0);
}

TEST_F(OffscreenCanvasTest, DisposeClearsEverythingThenCallsItsHook) {
    auto c = MakeCanvas(30, 20);
    c->CreateOffscreen(16, true);
    c->log.clear();
    c->DisposeOffscreen();
    EXPECT_EQ(c->log, std::vector<std::string>{"OffscreenDisposed"});
    ExpectNoPicture(*c);
    EXPECT_TRUE(AllPixels(PaintToPicture(*c), kWhite));
}

TEST_F(OffscreenCanvasTest, PictureThatCannotBeMadeLeavesNoneAndRunsNoHook) {
    auto c = MakeCanvas(30, 20);
    c->CreateOffscreen(8, true);
    ASSERT_TRUE(c->RefOffscreenAvail());
    c->SetWidth(0);  // a picture of no size cannot be made
    c->log.clear();
    c->CreateOffscreen(8, true);
    EXPECT_TRUE(c->log.empty());
    ExpectNoPicture(*c);
}

TEST_F(OffscreenCanvasTest, RecreatingRunsTheHooksAgainForTheNewPicture) {
    auto c = MakeCanvas(30, 20);
    c->CreateOffscreen(8, true);
    auto first = c->OffscreenPicture;
    c->SetWidth(40);
    c->log.clear();
    c->CreateOffscreen(24, false);
    EXPECT_EQ(c->log, (std::vector<std::string>{"OffscreenCreated 40x20", "PaintOffscreen", "RefreshPicture"}));
    EXPECT_FALSE(c->OffscreenPicture == first);
    EXPECT_EQ(c->ItsDepth, 24);
}

TEST_F(OffscreenCanvasTest, PointIsInsideFromZeroUpToTheSize) {
    auto c = MakeCanvas(30, 20);
    const struct {
        fw::Int32 x, y;
        bool in;
    } cases[] = {{0, 0, true}, {29, 19, true}, {30, 0, false}, {-1, 0, false},
                 {0, 20, false}, {0, -1, false}, {15, 10, true}};
    for (const auto& p : cases) EXPECT_EQ(c->IsPointIn(p.x, p.y), p.in) << p.x << "," << p.y;
    EXPECT_FALSE(MakeCanvas(0, 0)->IsPointIn(0, 0));
}

TEST_F(OffscreenCanvasTest, MouseIsGivenInTheControlsOwnCoordinates) {
    auto w = fw::New<HostWindow>();
    w->Construct();
    fw::Window::SimulateMousePosition(70, 15);
    EXPECT_EQ(w->canvas->GetMouseLocalX(), 50);
    EXPECT_EQ(w->canvas->GetMouseLocalY(), 5);
    fw::Window::SimulateMousePosition(5, 2);
    EXPECT_EQ(w->canvas->GetMouseLocalX(), -15);
    EXPECT_EQ(w->canvas->GetMouseLocalY(), -8);
    CloseNow(*w);
}

TEST_F(OffscreenCanvasTest, VersionInfo) {
    EXPECT_EQ(OffscreenCanvas().VersionInfo(), "2012-05-03,1");
}

}  // namespace

namespace {

// The canvas's window, shown and painted, with a frame of the given colour.
fw::Ref<HostWindow> ShownWindow() {
    auto w = fw::New<HostWindow>();
    w->Construct();
    fw::EventLoop::ProcessPending();
    return w;
}

void DrawFrame(ProbeCanvas& c, fw::Int32 colour) {
    c.OffscreenGraphics->SetForeColor(colour);
    c.OffscreenGraphics->FillRect(0, 0, c.ItsWidth, c.ItsHeight);
}

// A frame refreshed as a tick does: marked, then the window updated.
fw::Int32 PaintsForTick(HostWindow& w) {
    const fw::Int32 before = w.canvas->PaintCount();
    w.canvas->RefreshPicture(false);
    w.UpdateNow();
    fw::EventLoop::ProcessPending();
    return w.canvas->PaintCount() - before;
}

}  // namespace

// Ticks that copied an unchanging frame before the first that did not (a
// few, while frames were changing before); from then on no tick copies it.
int TicksUntilSteady(HostWindow& w) {
    int ticks = 0;
    while (ticks < 20 && PaintsForTick(w) > 0) ++ticks;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PaintsForTick(w), 0);
    return ticks;
}

TEST_F(OffscreenCanvasTest, AFrameTheScreenAlreadyShowsIsNotCopiedAgain) {
    auto w = ShownWindow();
    ProbeCanvas& c = *w->canvas;
    ASSERT_GT(c.PaintCount(), 0);
    EXPECT_LE(TicksUntilSteady(*w), 16);
    DrawFrame(c, c.frameColour);  // drawn again, the same pixels
    EXPECT_EQ(PaintsForTick(*w), 0);
    // Every change is copied, and the frame then settles again.
    c.OffscreenGraphics->SetPixel(349, 349, 0x123456);
    EXPECT_EQ(PaintsForTick(*w), 1);
    EXPECT_LE(TicksUntilSteady(*w), 16);
    // A paint between ticks (say, of half a frame at a yield) shows other
    // pixels, so the next frame is copied even though it did not change.
    DrawFrame(c, c.frameColour);
    TicksUntilSteady(*w);
    DrawFrame(c, 0x00AA00);
    c.Refresh(false);
    w->UpdateNow();
    DrawFrame(c, c.frameColour);
    EXPECT_EQ(PaintsForTick(*w), 1);
    EXPECT_EQ(PaintsForTick(*w), 0);
    // An immediate refresh always repaints.
    const fw::Int32 before = c.PaintCount();
    c.RefreshPicture(true);
    EXPECT_GT(c.PaintCount(), before);
    CloseNow(*w);
}

// A paint into an image is not what the screen shows.
TEST_F(OffscreenCanvasTest, APaintForSaveImageDoesNotCountAsShown) {
    auto w = ShownWindow();
    ProbeCanvas& c = *w->canvas;
    DrawFrame(c, 0xAA0000);  // not refreshed: the screen still shows the first frame
    const std::string path = testing::TempDir() + "offscreen_canvas_window.png";
    ASSERT_TRUE(w->SaveImage(path));
    std::remove(path.c_str());
    EXPECT_EQ(PaintsForTick(*w), 1);
    CloseNow(*w);
}
