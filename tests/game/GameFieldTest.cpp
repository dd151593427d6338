/*
 * Tests the game field: the ball's flight and rebounds off the ring, lamp clearing and scoring,
 * steering the ring with keys, the phase state machine, the drawing of each frame, and whole games
 * run on the periodic timer in virtual time. FieldProbe opens up the field's protected state and
 * single steps. Each test either places the ball by hand and calls one step (BallMove, TestTarget,
 * HoopControll, PaintOffscreen), or drives GameStep tick by tick. A RecordingPlayer stands in for
 * the application's sound player, so the tests can check which sounds were queued and at what
 * priority.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Appl.h"
#include "Clock.h"
#include "CounterPicture.h"
#include "GameField.h"
#include "Graphics.h"
#include "Keyboard.h"
#include "PeriodicTimer.h"
#include "Picture.h"
#include "Resources.h"
#include "Sound.h"
#include "Thread.h"
#include "RecordingPlayer.h"
#include "SoundPlayer.h"

using fw::Int32;
using fw::Ref;

namespace {

// Directions are radians. The cases below treat 0 as a move toward smaller y and Pi as a move
// toward larger y, the same step PathMiss uses: x += 3 sin d, y -= 3 cos d.
constexpr double Pi = 3.14159265358979323846;

// The field with its state and protected steps opened up for the tests.
class FieldProbe : public GameField {
public:
    using GameField::BallMove;
    using GameField::HoopControll;
    using GameField::PaintOffscreen;
    using GameField::SetTarget;
    using GameField::TestTarget;

    using GameField::EndRequest;
    using GameField::IsBallActive;
    using GameField::ItsBallDirection;
    using GameField::ItsBallEndSeq;
    using GameField::ItsBallLife;
    using GameField::ItsBallPosX;
    using GameField::ItsBallPosY;
    using GameField::ItsBallSpeed;
    using GameField::ItsGamePhase;
    using GameField::ItsHoopLimit;
    using GameField::ItsHoopPosX;
    using GameField::ItsHoopPosY;
    using GameField::ItsRecord;
    using GameField::ItsScore;
    using GameField::ItsSubPhase;
    using GameField::ItsTargetStatus;
    using GameField::ItsUnitScore;
    using GameField::SetTargetRequest;
    using GameField::StartRequest;

    // The live offscreen picture that PaintOffscreen draws into. A reference taken from it sees
    // every later repaint, which is why Copy exists.
    const Ref<fw::Picture>& Frame() const { return OffscreenPicture; }

    // Counts any positive status as lit, the same rule the drawing follows, where status 5 also
    // shows a lit lamp.
    Int32 LitLamps() const {
        Int32 n = 0;
        for (Int32 s : ItsTargetStatus) n += s > 0 ? 1 : 0;
        return n;
    }
    // Clears all 16 statuses, then sets each given one to 1. The indexes are not range-checked, so
    // each must be 0..15.
    void LightOnly(std::initializer_list<Int32> lamps) {
        ItsTargetStatus.fill(0);
        for (Int32 k : lamps) ItsTargetStatus[k] = 1;
    }
};

// Field coordinates of the centre of lamp k.
double LampX(Int32 k) { return 32.0 * (k % 4) - 48.0; }
// The lamps form a 4x4 grid 32 apart: column k%4, row k/4, centres at -48, -16, 16 and 48 on each
// axis. Lamp 6 is column 2, row 1, at (16, -16); lamp 11 is at (48, 16).
double LampY(Int32 k) { return 32.0 * (k / 4) - 48.0; }

// Builds a fresh application, player and 350x350 field for each test. Keyboard state and the
// current application are static, so SetUp and TearDown reset them.
class GameFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed seed makes the lamp order, and with it every traced number below, repeat from
        // run to run.
        fw::SeedRnd(20240611);
        fw::Keyboard::ClearKeyState();
        app = fw::New<Appl>();
        fw::Application::SetCurrent(app);
        // Sounds go into the recording player's pushed and priorities lists instead of being
        // heard. Tests compare them by pointer with the resource accessors.
        player = fw::New<RecordingPlayer>();
        app->ItsSoundPlayer = player;

        field = fw::New<FieldProbe>();
        field->SetWidth(350);
        field->SetHeight(350);
        // Only this handler makes the offscreen picture. It must be set before Event_Open;
        // FieldWithoutPictureStandsStill shows that a field without it does nothing.
        field->Created = [this] { field->CreateOffscreen(8, true); };
        // Counts how often the record is raised, so tests can tell a raise from a record that
        // stayed the same.
        field->RecordUpdated = [this] { ++recordEvents; };
        field->Event_Open();
        ASSERT_TRUE(field->RefOffscreenAvail());
        // Every drawing and sound test relies on these generated resources, so a missing one fails
        // here, at the first use, with a clear message.
        ASSERT_TRUE(BasePict() && BallSnd() && EndSnd() && GameTargetSnd())
            << "the generated pictures and sounds are missing";
    }

    // Held keys would otherwise steer the next test's ring, and a stale current application would
    // outlive its field.
    void TearDown() override {
        fw::Keyboard::ClearKeyState();
        fw::Application::SetCurrent(nullptr);
    }

    // Runs n whole game ticks, each exactly as the timer would run it.
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) field->GameStep();
    }

    // From the opening to the tick that starts the ball: the ball stands at
    // its start and has not moved yet.
    void StartBall() {
        // Four boot ticks reach Ready (the counters appear on the 4th). GameStart queues the
        // request, and five starting ticks end with the ball at its start, as PhasesLastTheirTicks
        // traces tick by tick.
        Ticks(4);
        field->GameStart();
        Ticks(5);
        ASSERT_EQ(field->ItsGamePhase, GameField::PhasePlaying);
    }

    // A ball in open play, placed by hand.
    void PlaceBall(double x, double y, double direction, Int32 life) {
        // Sub-phase 1 is open play after the opening, limit 50 is the ring's full reach, speed 3
        // is pixels per move, and unit score 10 is what a new ball gets. The ring's position is
        // left unchanged.
        field->ItsGamePhase = GameField::PhasePlaying;
        field->ItsSubPhase = 1;
        field->ItsHoopLimit = 50;
        field->IsBallActive = true;
        field->ItsBallPosX = x;
        field->ItsBallPosY = y;
        field->ItsBallDirection = direction;
        field->ItsBallSpeed = 3.0;
        field->ItsBallLife->SetValue(life, false);
        field->ItsUnitScore = 10;
    }

    Ref<Appl> app;
    Ref<RecordingPlayer> player;
    Ref<FieldProbe> field;
    int recordEvents = 0;
};

// ---------------------------------------------------------------- motion

TEST_F(GameFieldTest, BallTouchesTheRingAndReboundsAsWorkedOut) {
    // moveOfContact counts BallMove calls up to and including the first that returns true; putBack
    // is where the ball is set at that contact.
    struct Case {
        const char* what;
        double hoopX, hoopY, x, y, direction;
        int moveOfContact;
        double newDirection, putBackX, putBackY;
    };
    // Straight up: y falls 3 per move, 63 moves reach -94 (still inside 95.9) and the 64th reaches
    // -97, so contact comes on move 64. The ball is put back at -95.9 with direction Pi. Glancing:
    // from (48, 0), the 28th move reaches (48, -84), about 96.75 from the centre. Scaling back
    // along the radius by 95.9/96.75 gives (47.580, -83.265). The new direction is 2n - d - Pi
    // with n = atan2(-47.58, -83.265) ≈ -2.6225, which gives -8.387, or -2.1033 once 2Pi is added.
    const Case cases[] = {
        {"straight up from the start", 0, 0, 0, 95, 0.0, 64, Pi, 0.0, -95.9},
        {"straight down after the first rebound", 0, 0, 0, -95.9, Pi, 64, 0.0, 0.0, 95.9},
        {"glancing", 0, 0, 48, 0, 0.0, 28, -2.1033, 47.580, -83.265},
        {"glancing, ring moved", -50, 50, -2, 50, 0.0, 28, -2.1033, -50 + 47.580, 50 - 83.265},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaceBall(c.x, c.y, c.direction, 80);
        field->ItsHoopPosX = c.hoopX;
        field->ItsHoopPosY = c.hoopY;
        int moves = 0;
        bool rebounded = false;
        // Stops at the first rebound. The cap of 200 keeps a ball that never touches from looping
        // forever; the move count check then fails.
        while (!rebounded && moves < 200) {
            rebounded = field->BallMove();
            ++moves;
        }
        EXPECT_EQ(moves, c.moveOfContact);
        EXPECT_NEAR(field->ItsBallDirection, c.newDirection, 1e-4);
        EXPECT_NEAR(field->ItsBallPosX, c.putBackX, 1e-3);
        EXPECT_NEAR(field->ItsBallPosY, c.putBackY, 1e-3);
        // After the put-back the ball lies exactly on the 95.9 contact circle around the ring's
        // centre, wherever the ring stands.
        EXPECT_NEAR(std::hypot(field->ItsBallPosX - c.hoopX, field->ItsBallPosY - c.hoopY), 95.9, 1e-9);
        EXPECT_EQ(field->ItsBallLife->GetValue(), 79) << "one contact costs one life";
    }
}

TEST_F(GameFieldTest, ContactCostsLifeAndUnitScoreAndTheLastLifeEndsTheBall) {
    struct Case {
        Int32 life, unitBefore;
        bool rebound;
        Int32 lifeAfter, unitAfter;
    };
    // Each contact lowers the unit score by one, but never below 1. With one life left the contact
    // ends the ball instead of rebounding.
    const Case cases[] = {
        {80, 10, true, 79, 9},
        {2, 2, true, 1, 1},
        {5, 1, true, 4, 1},   // the unit score never goes below 1
        {1, 7, false, 0, 7},  // the ball ends: no rebound, unit score kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "life " << c.life << ", unit " << c.unitBefore);
        // From y -95 going up, the first move reaches -98, past 95.9 from the ring at the origin,
        // so the very first BallMove is a contact.
        PlaceBall(0, -95, 0.0, c.life);
        field->ItsUnitScore = c.unitBefore;
        // The cases share one field, so the end state and the sound lists left by the previous
        // case are reset here.
        field->ItsBallEndSeq = -1;
        field->EndRequest = false;
        player->pushed.clear();
        player->priorities.clear();

        EXPECT_EQ(field->BallMove(), c.rebound);
        EXPECT_EQ(field->ItsBallLife->GetValue(), c.lifeAfter);
        EXPECT_EQ(field->ItsUnitScore, c.unitAfter);
        // A rebound queues the ball sound and the last life queues the end sound, each once and
        // each at priority 5.
        EXPECT_THAT(player->pushed, testing::ElementsAre(c.rebound ? BallSnd().get() : EndSnd().get()));
        EXPECT_THAT(player->priorities, testing::ElementsAre(5));
        EXPECT_EQ(field->IsBallActive, c.rebound);
        EXPECT_EQ(field->EndRequest, !c.rebound);
        if (c.rebound) {
            EXPECT_EQ(field->ItsBallEndSeq, -1);
            EXPECT_DOUBLE_EQ(field->ItsBallPosY, -95.9);
        } else {
            EXPECT_EQ(field->ItsBallEndSeq, 0);
            EXPECT_DOUBLE_EQ(field->ItsBallPosY, -98.0) << "an ended ball stays where it crossed";
            // Once ended, the ball no longer moves.
            EXPECT_FALSE(field->BallMove());
            EXPECT_DOUBLE_EQ(field->ItsBallPosY, -98.0);
        }
    }
}

TEST_F(GameFieldTest, RingFollowsTheHeldKeysWithinTheLimit) {
    // These are the field's default key codes for left, right, down and up; GetKeyCode(0) on a
    // fresh field returns 123.
    enum { L = 123, R = 124, D = 125, U = 126 };
    struct Case {
        const char* what;
        std::vector<Int32> held;
        Int32 limit;
        double startX, startY, x, y;
    };
    // Each call moves the ring one pixel per axis, and opposite keys cancel out. The result is
    // clamped to plus or minus the limit. So a limit that shrinks below the ring's position pulls
    // the ring in, with no key held or even against a key: 50 becomes 49.
    const Case cases[] = {
        {"no key", {}, 50, 0, 0, 0, 0},
        {"right", {R}, 50, 0, 0, 1, 0},
        {"left", {L}, 50, 0, 0, -1, 0},
        {"down", {D}, 50, 0, 0, 0, 1},
        {"up", {U}, 50, 0, 0, 0, -1},
        {"left and right cancel", {L, R}, 50, 0, 0, 0, 0},
        {"right and down: diagonal", {R, D}, 50, 0, 0, 1, 1},
        {"all four", {L, R, D, U}, 50, 3, 4, 3, 4},
        {"limit 0 holds the ring", {R, U}, 0, 0, 0, 0, 0},
        {"at the limit", {R, D}, 50, 50, 50, 50, 50},
        {"closing area pulls the ring in", {}, 49, 50, -50, 49, -49},
        {"closing area against the key", {R}, 49, 50, 0, 49, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fw::Keyboard::ClearKeyState();
        for (Int32 k : c.held) fw::Keyboard::SetKeyState(k, true);
        field->ItsHoopLimit = c.limit;
        field->ItsHoopPosX = c.startX;
        field->ItsHoopPosY = c.startY;
        field->HoopControll();
        EXPECT_EQ(field->ItsHoopPosX, c.x);
        EXPECT_EQ(field->ItsHoopPosY, c.y);
    }
}

TEST_F(GameFieldTest, SteeringUsesTheConfiguredKeys) {
    // SetKeyCode takes the left, right, down and up codes in that order, as GetKeyCode reads them
    // back.
    field->SetKeyCode(0, 1, 2, 3);  // A, S, D, F
    EXPECT_THAT((std::vector<Int32>{field->GetKeyCode(0), field->GetKeyCode(1), field->GetKeyCode(2),
                                    field->GetKeyCode(3)}),
                testing::ElementsAre(0, 1, 2, 3));
    // An index outside 0..3 gives -1 rather than a code.
    EXPECT_EQ(field->GetKeyCode(4), -1);
    EXPECT_EQ(field->GetKeyCode(-1), -1);

    field->ItsHoopLimit = 50;
    // 124 no longer steers. New right (1) and new up (3) together move the ring to (1, -1).
    fw::Keyboard::SetKeyState(124, true);  // the old right key does nothing now
    fw::Keyboard::SetKeyState(1, true);
    fw::Keyboard::SetKeyState(3, true);
    field->HoopControll();
    EXPECT_EQ(field->ItsHoopPosX, 1.0);
    EXPECT_EQ(field->ItsHoopPosY, -1.0);
}

TEST_F(GameFieldTest, LampIsClearedOnlyWithinFivePixelsOfItsCentre) {
    struct Case {
        double dx, dy;
        bool hit;
    };
    // The ball's position is floored first; a hit needs dx² + dy² below 25. (2, 4) gives 20 and
    // hits, while (3, 4) gives exactly 25 and misses. (-3.5, -3.5) floors to offsets (-4, -4),
    // which gives 32 and misses. 16 + 4.9 floors to 20, an offset of 4, which hits.
    const Case cases[] = {
        {0, 0, true}, {0, 4, true},  {2, 4, true},  {4, 2, true},   {-4, 0, true},
        {3, 4, false}, {4, 3, false}, {5, 0, false}, {0, -5, false}, {-3.5, -3.5, false},
        {4.9, 0, true},  // the position is floored to a whole pixel first
    };
    const Int32 lamp = 6;  // row 1, col 2: centre (16, -16)
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.dx << ", " << c.dy);
        PlaceBall(LampX(lamp) + c.dx, LampY(lamp) + c.dy, 0.0, 80);
        // Lamp 15 is kept lit so that clearing lamp 6 is not the last clear and TestTarget returns
        // false.
        field->LightOnly({lamp, 15});
        field->ItsUnitScore = 7;
        field->ItsScore->SetValue(100, false);
        player->pushed.clear();

        EXPECT_FALSE(field->TestTarget()) << "another lamp is still lit";
        EXPECT_EQ(field->ItsTargetStatus[lamp], c.hit ? 0 : 1);
        // A cleared lamp adds the unit score, 7 here, to the score.
        EXPECT_EQ(field->ItsScore->GetValue(), c.hit ? 107 : 100);
        if (c.hit) {
            EXPECT_THAT(player->pushed, testing::ElementsAre(GameTargetSnd().get()));
        } else {
            EXPECT_TRUE(player->pushed.empty());
        }
        EXPECT_EQ(field->ItsUnitScore, 7) << "a cleared lamp keeps the unit score";
    }
}

TEST_F(GameFieldTest, LampTestReportsOnlyTheLastLitLampAndIgnoresUnlitOnes) {
    // Lamp 3 sits at (48, -48). Lamp 12, still lit, keeps this first clear from reporting the last
    // lamp.
    PlaceBall(LampX(3), LampY(3), 0.0, 80);
    field->LightOnly({3, 12});
    EXPECT_FALSE(field->TestTarget());
    EXPECT_EQ(field->LitLamps(), 1);

    field->ItsBallPosX = LampX(12);
    field->ItsBallPosY = LampY(12);
    EXPECT_TRUE(field->TestTarget());
    EXPECT_EQ(field->LitLamps(), 0);
    // Two clears at unit score 10, starting from the fresh field's score of 0.
    EXPECT_EQ(field->ItsScore->GetValue(), 20);

    // An unlit lamp and a ball outside the grid clear nothing.
    EXPECT_FALSE(field->TestTarget());
    field->ItsTargetStatus[12] = 1;
    // Each x lies outside the grid's span of -64..64 around the lamp centres, and none is within 5
    // pixels of lamp 12 at x -48.
    for (double x : {-64.5, 64.0, 90.0}) {
        field->ItsBallPosX = x;
        field->ItsBallPosY = LampY(12);
        EXPECT_FALSE(field->TestTarget()) << x;
    }
    EXPECT_EQ(field->ItsScore->GetValue(), 20);
}

// Along x = 0 the nearest lamp centres are 16 pixels away, far beyond the 5-pixel catch. With no
// key held the ring stays at the origin, so every rebound sends the ball straight back along the
// same line. 200 ticks cover about three crossings.
TEST_F(GameFieldTest, BallAlongTheCentreLineNeverClearsALamp) {
    StartBall();
    field->ItsTargetStatus.fill(1);
    for (int i = 0; i < 200; ++i) {
        field->GameStep();
        ASSERT_EQ(field->LitLamps(), 16) << "tick " << i;
    }
    EXPECT_EQ(field->ItsScore->GetValue(), 0);
}

// ------------------------------------------------------- state machine

TEST_F(GameFieldTest, PhasesLastTheirTicks) {
    // Boot: the counters appear on the 4th tick.
    for (int tick = 1; tick <= 3; ++tick) {
        field->GameStep();
        EXPECT_EQ(field->ItsGamePhase, GameField::PhaseBoot);
        EXPECT_FALSE(field->ItsBallLife->RefVisible());
    }
    EXPECT_FALSE(field->IsStartReady());
    field->GameStep();
    // The fourth tick ends boot: the counters become visible and the field is ready.
    EXPECT_TRUE(field->IsStartReady());
    EXPECT_TRUE(field->ItsBallLife->RefVisible() && field->ItsScore->RefVisible() && field->ItsRecord->RefVisible());

    // Ready waits for a request.
    Ticks(10);
    EXPECT_TRUE(field->IsStartReady());
    // The score stays shown until the second starting tick. Two GameStart calls still leave a
    // single request.
    field->ItsScore->SetValue(123, false);  // the last game's score stays shown
    field->GameStart();
    field->GameStart();
    field->GameStep();  // 1st: takes the request
    EXPECT_EQ(field->ItsGamePhase, GameField::PhaseStarting);
    EXPECT_FALSE(field->StartRequest);
    EXPECT_EQ(field->ItsScore->GetValue(), 123);
    // All lamps are lit first so that the second tick's clearing can be seen.
    field->ItsTargetStatus.fill(1);
    field->GameStep();  // 2nd: lamps and score cleared
    EXPECT_EQ(field->LitLamps(), 0);
    EXPECT_EQ(field->ItsScore->GetValue(), 0);
    Ticks(2);
    EXPECT_FALSE(field->IsBallActive);
    // On the 5th starting tick the ball starts at y 95 with 80 lives, two lamps lit, unit score 10
    // and the ring's limit at 0.
    field->GameStep();  // 5th: the ball starts
    EXPECT_EQ(field->ItsGamePhase, GameField::PhasePlaying);
    EXPECT_TRUE(field->IsBallActive);
    EXPECT_EQ(field->ItsBallPosY, 95.0);
    EXPECT_EQ(field->ItsBallLife->GetValue(), 80);
    EXPECT_EQ(field->LitLamps(), 2);
    EXPECT_EQ(field->ItsUnitScore, 10);
    EXPECT_EQ(field->ItsHoopLimit, 0);
    // Each opening tick raises the ring's limit by one, and the ball moves 3 pixels up.
    field->GameStep();  // 6th: the first move, during the opening
    EXPECT_EQ(field->ItsBallPosY, 92.0);
    EXPECT_EQ(field->ItsHoopLimit, 1);

    // Opening: 51 ticks in all.
    Ticks(49);
    // Limit 50 is reached 50 ticks after the ball starts, with the sub-phase still 0. The next
    // tick, the 51st counting the start, switches to 1.
    EXPECT_EQ(field->ItsHoopLimit, 50);
    EXPECT_EQ(field->ItsSubPhase, 0);
    field->GameStep();
    EXPECT_EQ(field->ItsSubPhase, 1);

    // The ball's end: the next tick starts the closing.
    field->ItsBallLife->SetValue(1, false);
    int ticks = 0;
    while (field->IsBallActive && ticks < 100) {
        field->GameStep();
        ++ticks;
    }
    ASSERT_FALSE(field->IsBallActive);
    EXPECT_TRUE(field->EndRequest);
    // BallMove sets the sequence to 0, and the same tick advances it to 1.
    EXPECT_EQ(field->ItsBallEndSeq, 1) << "frame 0 shows on the ending tick";
    field->GameStep();
    EXPECT_EQ(field->ItsSubPhase, 2);
    EXPECT_FALSE(field->EndRequest);
    EXPECT_EQ(field->ItsHoopLimit, 50);

    // Closing: 51 ticks; the animation counts on and stops meanwhile.
    std::vector<Int32> endSeq;
    // Values are recorded before each step: 2 through 9, then -1 once the animation stops. Nine
    // ticks lower the limit from 50 to 41.
    for (int i = 0; i < 9; ++i) {
        endSeq.push_back(field->ItsBallEndSeq);
        field->GameStep();
    }
    EXPECT_THAT(endSeq, testing::ElementsAre(2, 3, 4, 5, 6, 7, 8, 9, -1));
    EXPECT_EQ(field->ItsHoopLimit, 41);
    // 41 more ticks bring the limit to 0, but the phase only turns to game over on the tick after.
    Ticks(41);
    EXPECT_EQ(field->ItsHoopLimit, 0);
    EXPECT_EQ(field->ItsGamePhase, GameField::PhasePlaying);
    field->GameStep();
    EXPECT_EQ(field->ItsGamePhase, GameField::PhaseGameOver);

    // Game over: all lamps for six frames, back to ready on the 7th tick.
    for (int tick = 1; tick <= 6; ++tick) {
        field->GameStep();
        EXPECT_EQ(field->LitLamps(), 16) << tick;
        EXPECT_FALSE(field->IsStartReady());
    }
    field->GameStep();
    EXPECT_EQ(field->LitLamps(), 0);
    EXPECT_TRUE(field->IsStartReady());
}

TEST_F(GameFieldTest, StartRequestOutsideReadyIsLost) {
    // Outside Ready, GameStart drops the request instead of keeping it for later.
    for (Int32 phase : {GameField::PhaseBoot, GameField::PhaseStarting, GameField::PhasePlaying,
                        GameField::PhaseGameOver}) {
        field->ItsGamePhase = phase;
        field->GameStart();
        EXPECT_FALSE(field->StartRequest) << phase;
    }
    field->ItsGamePhase = GameField::PhaseReady;
    field->GameStart();
    EXPECT_TRUE(field->StartRequest);
}

TEST_F(GameFieldTest, ClearingTheLastLampAddsTwoLivesUpTo99) {
    // Two lives are added, capped at 99: 50 becomes 52, while 97, 98 and 99 all become 99. The
    // ball starts on lamp 5's centre at (-16, -16), and a 3-pixel move keeps it within the catch.
    for (Int32 life : {50, 97, 98, 99}) {
        SCOPED_TRACE(life);
        PlaceBall(LampX(5), LampY(5), Pi / 2, life);
        field->LightOnly({5});
        field->SetTargetRequest = false;
        field->GameStep();
        EXPECT_EQ(field->ItsBallLife->GetValue(), std::min(99, life + 2));
        // Clearing the last lamp only sets the request; the new lamps wait for a rebound.
        EXPECT_TRUE(field->SetTargetRequest);
        EXPECT_EQ(field->LitLamps(), 0) << "no new lamps before a rebound";
    }
}

TEST_F(GameFieldTest, NewLampsLightAtTheNextRebound) {
    // Cleared lamp and rebound in the same tick: the lamp sound comes first.
    const Int32 lamp = 11;  // centre (48, 16)
    // The ring at x -44 is 93.4 from the lamp. One move to x 51 puts the ball about 96.3 away, so
    // the lamp clear and the contact fall on the same tick. Life goes 40 + 2 - 1 = 41, the score
    // gains unit score 4, and the rebound lights two lamps and resets the unit score to 10.
    PlaceBall(LampX(lamp), LampY(lamp), Pi / 2, 40);
    field->ItsHoopPosX = -44;  // 93.4 from the lamp: the next move touches
    field->ItsUnitScore = 4;
    field->LightOnly({lamp});
    player->pushed.clear();
    field->GameStep();
    EXPECT_THAT(player->pushed, testing::ElementsAre(GameTargetSnd().get(), BallSnd().get()));
    EXPECT_EQ(field->ItsScore->GetValue(), 4);
    EXPECT_EQ(field->ItsBallLife->GetValue(), 41);
    EXPECT_EQ(field->LitLamps(), 2);
    EXPECT_EQ(field->ItsUnitScore, 10);
    EXPECT_FALSE(field->SetTargetRequest);

    // A rebound without a pending request changes no lamp.
    const auto lamps = field->ItsTargetStatus;
    // A plain contact with no pending request leaves the lamps as they are and only lowers the
    // unit score from 10 to 9.
    PlaceBall(0, -95, 0.0, 40);
    field->ItsHoopPosX = 0;
    field->GameStep();
    EXPECT_EQ(field->ItsTargetStatus, lamps);
    EXPECT_EQ(field->ItsUnitScore, 9);
}

// Only a strictly higher score raises the record, and a raise fires RecordUpdated exactly once.
TEST_F(GameFieldTest, RecordIsTakenOnlyByAHigherScore) {
    struct Case {
        Int32 record, score;
        bool raised;
        Int32 recordAfter;
    };
    const Case cases[] = {
        {50, 50, false, 50},
        {50, 49, false, 50},
        {50, 51, true, 51},
        {0, 9999, true, 9999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "record " << c.record << ", score " << c.score);
        field->SetRecord(c.record);
        field->ItsScore->SetValue(c.score, false);
        field->ItsGamePhase = GameField::PhaseGameOver;
        field->ItsSubPhase = 0;
        recordEvents = 0;
        // Six game-over ticks pass without touching the record. The 7th compares the score with it
        // and returns to Ready.
        Ticks(6);
        EXPECT_EQ(recordEvents, 0);
        EXPECT_EQ(field->GetRecord(), c.record);
        field->GameStep();
        EXPECT_EQ(recordEvents, c.raised ? 1 : 0);
        EXPECT_EQ(field->GetRecord(), c.recordAfter);
        EXPECT_TRUE(field->IsStartReady());
    }
}

TEST_F(GameFieldTest, RecordIsClampedTo0Through9999) {
    // SetRecord clamps its value into 0..9999.
    const std::pair<Int32, Int32> cases[] = {{150, 150}, {10000, 9999}, {-1, 0}, {9999, 9999}};
    for (auto [given, kept] : cases) {
        field->SetRecord(given);
        EXPECT_EQ(field->GetRecord(), kept) << given;
    }
}

TEST_F(GameFieldTest, FieldWithoutPictureStandsStill) {
    // With no Created handler there is no offscreen picture. SetRecord has no effect, GameStep
    // never leaves boot, and the keys keep their defaults.
    auto bare = fw::New<FieldProbe>();
    bare->SetWidth(350);
    bare->SetHeight(350);
    bare->Event_Open();  // no Created handler: no picture, no counters
    EXPECT_FALSE(bare->RefOffscreenAvail());
    bare->SetRecord(5);
    EXPECT_EQ(bare->GetRecord(), 0);
    for (int i = 0; i < 10; ++i) bare->GameStep();
    EXPECT_EQ(bare->ItsGamePhase, GameField::PhaseBoot);
    EXPECT_EQ(bare->GetKeyCode(0), 123);
}

// ------------------------------------------------------------- drawing

// Pixels of `frame` that differ from `pict`'s source rectangle drawn at
// (x, y); white source pixels are skipped when the picture is see-through.
int Mismatches(const fw::Picture& frame, const fw::Picture& pict, Int32 x, Int32 y, Int32 sx = 0, Int32 sy = 0,
               Int32 w = -1, Int32 h = -1) {
    // A width or height of -1 means the whole picture.
    if (w < 0) w = pict.Width();
    if (h < 0) h = pict.Height();
    int bad = 0;
    for (Int32 j = 0; j < h; ++j) {
        for (Int32 i = 0; i < w; ++i) {
            const Int32 src = pict.Pixel(sx + i, sy + j);
            // A see-through picture leaves white source pixels unpainted, so those pixels are not
            // compared.
            if (pict.Transparent() == 1 && src == 0xFFFFFF) continue;
            if (frame.Pixel(x + i, y + j) != src) ++bad;
        }
    }
    return bad;
}

// The rectangle that holds every pixel where two frames differ; empty when
// they are the same.
struct Box {
    // The sentinels make the first differing pixel set all four edges. right stays -1 only when no
    // pixel differs.
    Int32 left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
};
// Walks a's size and reads b at the same coordinates, so both pictures must be at least that
// large.
Box Difference(const fw::Picture& a, const fw::Picture& b) {
    Box box;
    for (Int32 y = 0; y < a.Height(); ++y) {
        for (Int32 x = 0; x < a.Width(); ++x) {
            if (a.Pixel(x, y) == b.Pixel(x, y)) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

// Frame() is live and a later repaint would overwrite it, so this draws it into a new 32-bit
// picture to keep a before-image.
Ref<fw::Picture> Copy(const Ref<fw::Picture>& p) {
    auto copy = fw::Picture::Create(p->Width(), p->Height(), 32);
    copy->Graphics()->DrawPicture(p, 0, 0);
    return copy;
}

TEST_F(GameFieldTest, FirstFrameShowsTheFieldAtRest) {
    const fw::Picture& frame = *field->Frame();
    EXPECT_EQ(frame.Width(), 350);
    EXPECT_EQ(frame.Height(), 350);
    // Depth 8 comes from the Created handler's CreateOffscreen(8, true).
    EXPECT_EQ(frame.Depth(), 8);

    // Ring centred, bars around its rest position.
    EXPECT_EQ(Mismatches(frame, *HoopPict(), 65, 65), 0);
    // The four limit bars stand at their positions for limit 0.
    EXPECT_EQ(Mismatches(frame, *LimitUpPict(), 100, 50), 0);
    EXPECT_EQ(Mismatches(frame, *LimitDnPict(), 100, 285), 0);
    EXPECT_EQ(Mismatches(frame, *LimitLtPict(), 50, 100), 0);
    EXPECT_EQ(Mismatches(frame, *LimitRtPict(), 285, 100), 0);

    // 16 unlit lamps, seen through the ring's see-through middle.
    const fw::Picture& hoop = *HoopPict();
    // Lamp k's 20x20 cell starts at 117 + 32·column; its centre, 127, is 175 - 48, so field origin
    // (0, 0) is frame pixel 175. The ring is drawn at (65, 65) over the lamps, so only the pixels
    // where the ring is see-through (white) show a lamp.
    const fw::Picture& lamps = *GameTargetPict();
    int lampBad = 0;
    for (Int32 k = 0; k < 16; ++k) {
        const Int32 x0 = 117 + 32 * (k % 4), y0 = 117 + 32 * (k / 4);
        for (Int32 j = 0; j < 20; ++j)
            for (Int32 i = 0; i < 20; ++i)
                if (hoop.Pixel(x0 + i - 65, y0 + j - 65) == 0xFFFFFF && frame.Pixel(x0 + i, y0 + j) != lamps.Pixel(i, j))
                    ++lampBad;
    }
    EXPECT_EQ(lampBad, 0);

    // No digits: the counters' rows show the background.
    const fw::Picture& base = *BasePict();
    // The digit picture stacks 11 cells vertically, each Height()/11 tall.
    const Int32 cellHeight = DigitPict()->Height() / 11;
    // The counter rows: life at (20, 5), score at (20, 336) and record at (270, 336), each checked
    // 60 pixels wide.
    for (auto [x0, y0] : {std::pair{20, 5}, std::pair{20, 336}, std::pair{270, 336}}) {
        EXPECT_EQ(Mismatches(frame, base, x0, y0, x0, y0, 60, cellHeight), 0) << x0 << "," << y0;
    }
    // No ball: its start place shows the background too.
    EXPECT_EQ(Mismatches(frame, base, 0, 0, 0, 0, 50, 50), 0);
}

TEST_F(GameFieldTest, CountersShowFromTheFourthTick) {
    // A record of 150 gives three digits to find once the counters show.
    field->SetRecord(150);
    Ticks(3);
    const fw::Picture& frame = *field->Frame();
    const fw::Picture& base = *BasePict();
    const fw::Picture& digits = *DigitPict();
    const Int32 w = digits.Width(), h = digits.Height() / 11;
    // After three ticks the record's row still shows only the background.
    EXPECT_EQ(Mismatches(frame, base, 250, 336, 250, 336, 100, h), 0);

    field->GameStep();
    // Centred on their anchors: life 0 and score 0 at x 50, record 150 at x 300.
    const Int32 one = fw::ToInt32(fw::Floor(50 - w / 2.0));
    EXPECT_EQ(Mismatches(frame, digits, one, 5, 0, 0, w, h), 0);
    EXPECT_EQ(Mismatches(frame, digits, one, 336, 0, 0, w, h), 0);
    const Int32 three = fw::ToInt32(fw::Floor(300 - 3 * w / 2.0));
    EXPECT_EQ(Mismatches(frame, digits, three, 336, 0, 1 * h, w, h), 0);
    EXPECT_EQ(Mismatches(frame, digits, three + w, 336, 0, 5 * h, w, h), 0);
    EXPECT_EQ(Mismatches(frame, digits, three + 2 * w, 336, 0, 0, w, h), 0);
}

TEST_F(GameFieldTest, BallIsDrawnOnItsRoundedPosition) {
    struct Case {
        double x, y;
        Int32 left, top;
    };
    // Each case fits left = floor(175 + x + 0.5) - 4, and the same for top. (2.5, 0): 177.5 rounds
    // to 178, giving 174. (-2.5, -0.49): 172.5 rounds to 173, giving 169, and 174.51 rounds to
    // 175, giving 171.
    const Case cases[] = {
        {0, 95, 171, 266},  // the start position
        {-0.5, 0, 171, 171},
        {2.5, 0, 174, 171},
        {-2.5, -0.49, 169, 171},
        {40.6, -30.5, 212, 141},
    };
    const fw::Picture& ball = *BallPict();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        // The frame is painted once without the ball and kept, then painted with it, so the
        // difference box bounds only the ball's pixels and must fit inside its picture.
        field->IsBallActive = false;
        field->ItsBallPosX = c.x;
        field->ItsBallPosY = c.y;
        field->PaintOffscreen();
        auto without = Copy(field->Frame());
        field->IsBallActive = true;
        field->PaintOffscreen();
        EXPECT_EQ(Mismatches(*field->Frame(), ball, c.left, c.top), 0);
        const Box box = Difference(*without, *field->Frame());
        ASSERT_FALSE(box.Empty());
        EXPECT_GE(box.left, c.left);
        EXPECT_GE(box.top, c.top);
        EXPECT_LT(box.right, c.left + ball.Width());
        EXPECT_LT(box.bottom, c.top + ball.Height());
    }
}

TEST_F(GameFieldTest, EndAnimationShowsItsFrameCentredOnTheBall) {
    struct Case {
        Int32 seq;
        bool drawn;
        Int32 sourceX;
    };
    // Sequence -1 and 0 draw nothing. A later value draws the frame at source x 32·(seq - 1): 5
    // gives 128 and 9 gives 256.
    const Case cases[] = {{-1, false, 0}, {0, false, 0}, {1, true, 0}, {5, true, 128}, {9, true, 256}};
    const fw::Picture& end = *EndPict();
    // (30.2, -97) maps to 205.2 and 78. A 32x32 frame centred there starts at (189, 62).
    field->IsBallActive = false;  // after the ball's end only the animation shows
    field->ItsBallPosX = 30.2;
    field->ItsBallPosY = -97.0;
    field->ItsBallEndSeq = -1;
    field->PaintOffscreen();
    auto without = Copy(field->Frame());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seq);
        field->ItsBallEndSeq = c.seq;
        field->PaintOffscreen();
        const Box box = Difference(*without, *field->Frame());
        EXPECT_EQ(!box.Empty(), c.drawn);
        if (!c.drawn) continue;
        EXPECT_EQ(Mismatches(*field->Frame(), end, 189, 62, c.sourceX, 0, 32, 32), 0);
        EXPECT_GE(box.left, 189);
        EXPECT_GE(box.top, 62);
        EXPECT_LT(box.right, 189 + 32);
        EXPECT_LT(box.bottom, 62 + 32);
    }
}

TEST_F(GameFieldTest, LayersCoverEachOtherInOrder) {
    const fw::Picture& frame = *field->Frame();
    // Any status above 0 draws the lamp lit.
    field->ItsTargetStatus[0] = 5;
    field->ItsTargetStatus[15] = 1;
    // The ring at (-50, 50) with the limit at 0: the left bar lies over it.
    field->ItsHoopPosX = -50;
    field->ItsHoopPosY = 50;
    field->ItsHoopLimit = 0;
    field->PaintOffscreen();
    EXPECT_EQ(Mismatches(frame, *LimitLtPict(), 50, 100), 0);
    EXPECT_EQ(Mismatches(frame, *LimitDnPict(), 100, 285), 0);
    const fw::Picture& hoop = *HoopPict();
    int ringBad = 0;
    for (Int32 j = 0; j < hoop.Height(); ++j)
        for (Int32 i = 0; i < hoop.Width(); ++i) {
            const Int32 x = 15 + i, y = 115 + j;
            const bool underBar = (x >= 50 && x < 65 && y >= 100 && y < 250) || (y >= 285 && x >= 100 && x < 250);
            if (!underBar && hoop.Pixel(i, j) != 0xFFFFFF && frame.Pixel(x, y) != hoop.Pixel(i, j)) ++ringBad;
        }
    EXPECT_EQ(ringBad, 0);

    // Lit lamps where no ring pixel covers them.
    field->ItsHoopPosX = 0;
    field->ItsHoopPosY = 0;
    field->PaintOffscreen();
    const fw::Picture& lamps = *GameTargetPict();
    for (Int32 k : {0, 15, 5}) {
        const Int32 x0 = 117 + 32 * (k % 4), y0 = 117 + 32 * (k / 4);
        // Lit lamps 0 and 15 use the cell at source x 20; unlit lamp 5 uses the one at 0.
        const Int32 sx = k == 5 ? 0 : 20;
        int bad = 0;
        for (Int32 j = 0; j < 20; ++j)
            for (Int32 i = 0; i < 20; ++i)
                if (hoop.Pixel(x0 + i - 65, y0 + j - 65) == 0xFFFFFF &&
                    frame.Pixel(x0 + i, y0 + j) != lamps.Pixel(sx + i, j))
                    ++bad;
        EXPECT_EQ(bad, 0) << "lamp " << k;
    }

    // The ball covers the ring.
    field->IsBallActive = true;
    field->ItsBallPosX = 0;
    // y 95.9 maps to 270.9, which rounds to 271, so the top is 267. The ball is drawn over the
    // ring's lower edge.
    field->ItsBallPosY = 95.9;
    field->PaintOffscreen();
    EXPECT_EQ(Mismatches(frame, *BallPict(), 171, 267), 0);
}

// ----------------------------------------------------- a whole game

// How far from the nearest lit lamp the ball's next path runs when the ring
// stands at (hx, hy) at the coming contact.
double PathMiss(const FieldProbe& f, double hx, double hy) {
    // Steps the ball 3 pixels at a time while it is within 96 of the ring, just past the 95.9
    // contact, at most 100 steps. It then reflects with n and out, the same formula the glancing
    // case's expected direction follows.
    double x = f.ItsBallPosX, y = f.ItsBallPosY;
    const double dir = f.ItsBallDirection;
    for (int i = 0; i < 100 && std::hypot(x - hx, y - hy) <= 96.0; ++i) {
        x += 3.0 * std::sin(dir);
        y -= 3.0 * std::cos(dir);
    }
    const double n = std::atan2(hx - x, y - hy);
    const double out = 2 * n - dir - Pi;
    double best = 1e9;
    for (Int32 k = 0; k < 16; ++k) {
        if (f.ItsTargetStatus[k] <= 0) continue;
        const double vx = LampX(k) - x, vy = LampY(k) - y;
        // A negative component along the outgoing ray puts the lamp behind the ball, where it can
        // never be reached.
        if (vx * std::sin(out) - vy * std::cos(out) < 0) continue;  // behind the ball
        // The perpendicular distance from the lamp centre to the outgoing line.
        best = std::min(best, std::abs(vx * std::cos(out) + vy * std::sin(out)));
    }
    // Stays 1e9 when no lit lamp is ahead, so every such candidate ties.
    return best;
}

// A player who, once per flight, picks the reachable ring position that
// sends the ball closest to a lit lamp.
void PlanRing(const FieldProbe& f, double& aimX, double& aimY) {
    // Tries 21 × 21 offsets of -20..20 in steps of 2 around the ring, clamped to the full limit of
    // 50. Only a strictly smaller miss replaces the best, so ties keep the earliest candidate.
    const double limit = 50;
    double best = 1e9;
    for (int dy = -20; dy <= 20; dy += 2) {
        for (int dx = -20; dx <= 20; dx += 2) {
            const double hx = std::clamp(f.ItsHoopPosX + dx, -limit, limit);
            const double hy = std::clamp(f.ItsHoopPosY + dy, -limit, limit);
            const double miss = PathMiss(f, hx, hy);
            if (miss < best) {
                best = miss;
                aimX = hx;
                aimY = hy;
            }
        }
    }
}

// A whole game played by that player, driven by the real game timer in
// virtual time.
TEST_F(GameFieldTest, WholeGamePlaysFromBootToGameOverAndBack) {
    // Virtual time lets RunUntil fire the timer's actions without real waiting.
    fw::VirtualTime::Enable(0);
    auto heltz = fw::New<PeriodicTimer>();
    int tick = 0;
    int phaseChanges = 0;
    Int32 lastPhase = field->ItsGamePhase;
    Int32 lastScore = 0;
    int rebounds = 0, lampsCleared = 0;
    std::set<Int32> phasesSeen;
    bool failed = false;
    // 99 is no direction the ball can have, and no limit is -1, so the first flight always
    // triggers a plan.
    double aimX = 0, aimY = 0, plannedFor = 99.0;
    Int32 plannedLimit = -1;

    // Checked after every tick: counters in range, the ring on whole pixels within its limit, at
    // most two lamps lit in play, an active ball within 96 of the ring, and a score rise of at
    // most 10, the unit score's top. Only the first failure is reported, so one broken tick does
    // not flood the log.
    auto check = [&] {
        const FieldProbe& f = *field;
        const Int32 life = f.ItsBallLife->GetValue();
        const Int32 score = f.ItsScore->GetValue();
        const double limit = f.ItsHoopLimit;
        bool ok = life >= 0 && life <= 99 && score >= 0 && score <= 9999;
        ok = ok && f.ItsHoopLimit >= 0 && f.ItsHoopLimit <= 50;
        ok = ok && std::abs(f.ItsHoopPosX) <= limit && std::abs(f.ItsHoopPosY) <= limit;
        ok = ok && f.ItsHoopPosX == std::floor(f.ItsHoopPosX) && f.ItsHoopPosY == std::floor(f.ItsHoopPosY);
        if (f.ItsGamePhase == GameField::PhasePlaying) ok = ok && f.LitLamps() <= 2;
        if (f.IsBallActive)
            ok = ok && std::hypot(f.ItsBallPosX - f.ItsHoopPosX, f.ItsBallPosY - f.ItsHoopPosY) <= 96.0;
        ok = ok && f.ItsUnitScore >= 0 && f.ItsUnitScore <= 10;
        ok = ok && score - lastScore >= 0 && score - lastScore <= 10;
        if (!ok && !failed) {
            failed = true;
            ADD_FAILURE() << "invariant broken on tick " << tick << ": life " << life << ", score " << score
                          << ", ring (" << f.ItsHoopPosX << ", " << f.ItsHoopPosY << ") limit " << f.ItsHoopLimit
                          << ", lamps " << f.LitLamps();
        }
    };

    // Each tick: replan when the direction or the limit changed, hold keys toward the aim, maybe
    // start, step, count the new sounds, play the queue, check invariants.
    heltz->PeriodicAction = [&](Int32) {
        // The player picks a ring position once per flight and steers to it,
        // until ten lamps are cleared; then the ring stays put.
        if (lampsCleared < 10 && field->ItsGamePhase == GameField::PhasePlaying && field->IsBallActive &&
            (field->ItsBallDirection != plannedFor || field->ItsHoopLimit != plannedLimit)) {
            PlanRing(*field, aimX, aimY);
            plannedFor = field->ItsBallDirection;
            plannedLimit = field->ItsHoopLimit;
        }
        fw::Keyboard::ClearKeyState();
        // Right, left, down and up are held toward the aim; the ring moves at most one pixel per
        // axis per tick.
        if (aimX > field->ItsHoopPosX) fw::Keyboard::SetKeyState(124, true);
        if (aimX < field->ItsHoopPosX) fw::Keyboard::SetKeyState(123, true);
        if (aimY > field->ItsHoopPosY) fw::Keyboard::SetKeyState(125, true);
        if (aimY < field->ItsHoopPosY) fw::Keyboard::SetKeyState(126, true);

        const size_t pushedBefore = player->pushed.size();
        // The start is requested only once: after tick 10 and before any game over, so exactly one
        // game is played.
        if (field->IsStartReady() && tick > 10 && phasesSeen.count(GameField::PhaseGameOver) == 0)
            field->GameStart();
        field->GameStep();
        // Only sounds queued by this tick are counted, telling rebounds from lamp clears.
        for (size_t i = pushedBefore; i < player->pushed.size(); ++i) {
            rebounds += player->pushed[i] == BallSnd().get() ? 1 : 0;
            lampsCleared += player->pushed[i] == GameTargetSnd().get() ? 1 : 0;
        }
        player->PlayQueue();
        ++tick;
        check();
        lastScore = field->ItsScore->GetValue();
        if (field->ItsGamePhase != lastPhase) {
            ++phaseChanges;
            lastPhase = field->ItsGamePhase;
        }
        phasesSeen.insert(field->ItsGamePhase);
    };
    heltz->Setup(11, 33);
    heltz->TimerStart(3);

    // The limit is in microseconds: 30 · 60 · 1e6 is half an hour.
    const bool done = fw::VirtualTime::RunUntil(
        [&] { return phasesSeen.count(GameField::PhaseGameOver) == 1 && field->IsStartReady(); },
        30.0 * 60 * 1e6);
    heltz->TimerStop();
    fw::VirtualTime::Disable();
    fw::Keyboard::ClearKeyState();

    ASSERT_TRUE(done) << "the game did not end within half an hour of play";
    // Five phase changes: boot, ready, starting, playing, game over, and back to ready.
    EXPECT_EQ(phaseChanges, 5) << "boot, ready, starting, playing, game over, ready";
    // 80 lives need at least 80 contacts to run out. The last contact plays the end sound instead
    // of the ball sound, and extra lives only add contacts.
    EXPECT_GE(rebounds, 79);
    EXPECT_EQ(field->LitLamps(), 0);
    EXPECT_FALSE(field->IsBallActive);
    // The closing shrinks the limit to 0, which clamps the ring back to the centre.
    EXPECT_EQ(field->ItsHoopPosX, 0.0);
    EXPECT_EQ(field->ItsHoopPosY, 0.0);
    // The record was 0: any score beats it.
    const Int32 score = field->ItsScore->GetValue();
    // The record started at 0, so any score above 0 raises it once and zero raises nothing.
    EXPECT_EQ(recordEvents, score > 0 ? 1 : 0);
    EXPECT_EQ(field->GetRecord(), score);
    EXPECT_GE(lampsCleared, 10) << "the player aims at the lamps";
    // The score rises only when a lamp is cleared.
    EXPECT_EQ(score > 0, lampsCleared > 0);
}

// The same game, tick for tick, whether the timer runs its actions from the
// event loop or on its cooperative thread, where the step yields inside its
// lamp and counter loops.
TEST_F(GameFieldTest, ThreadModePlaysTheSameGameAsTimerMode) {
    // The defaulted == compares every field, the lamp array included.
    struct Snapshot {
        Int32 phase, sub, life, score;
        double ballX, ballY, hoopX;
        std::array<Int32, 16> lamps;
        bool operator==(const Snapshot&) const = default;
    };
    auto play = [this](bool threadMode) {
        // Reseeding and reopening give both runs the same start. The opening does not move the
        // ball, so it is reset by hand.
        fw::SeedRnd(77);
        field->Event_Open();  // back to the opening state, new lamp order
        field->ItsBallPosX = 0;  // the opening leaves the ball where it was
        field->ItsBallPosY = 0;
        field->SetRecord(0);
        std::vector<Snapshot> seen;
        fw::VirtualTime::Enable(0);
        auto heltz = fw::New<PeriodicTimer>();
        heltz->PeriodicAction = [&, threadMode](Int32) {
            const Int32 n = static_cast<Int32>(seen.size());
            // Ready is reached on the 4th step, so a start at action 6 is accepted.
            if (n == 6) field->GameStart();
            fw::Keyboard::ClearKeyState();
            // Right is held for 45 actions, then left for 45, moving the ring deterministically.
            fw::Keyboard::SetKeyState(n % 90 < 45 ? 124 : 123, true);
            field->GameStep();
            player->PlayQueue();
            // Steps must run on a thread only in thread mode; in timer mode Thread::Current() is
            // null.
            if ((fw::Thread::Current() != nullptr) != threadMode) ADD_FAILURE() << "step ran in the wrong place";
            const FieldProbe& f = *field;
            seen.push_back({f.ItsGamePhase, f.ItsSubPhase, f.ItsBallLife->GetValue(), f.ItsScore->GetValue(),
                            f.ItsBallPosX, f.ItsBallPosY, f.ItsHoopPosX, f.ItsTargetStatus});
        };
        heltz->Setup(11, 33);
        heltz->SetThreadMode(threadMode);
        heltz->TimerStart(3);
        // Stops after 400 actions, with 60 seconds of virtual time as a bound.
        fw::VirtualTime::RunUntil([&] { return seen.size() >= 400; }, 60e6);
        heltz->TimerStop();
        fw::VirtualTime::Disable();
        fw::Keyboard::ClearKeyState();
        return seen;
    };
    const auto timerMode = play(false);
    const auto threadMode = play(true);
    ASSERT_EQ(timerMode.size(), 400u);
    ASSERT_EQ(threadMode.size(), 400u);
    // Still in play at the end, so the 400 compared actions all fall within one running game.
    EXPECT_EQ(timerMode.back().phase, GameField::PhasePlaying);
    for (size_t i = 0; i < timerMode.size(); ++i) {
        // ASSERT stops at the first action where the runs differ, so the message names where they
        // part.
        ASSERT_TRUE(timerMode[i] == threadMode[i]) << "the runs part at action " << i;
    }
}

}  // namespace
