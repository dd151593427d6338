#pragma once

#include <array>

#include "OffscreenCanvas.h"
#include "Ref.h"
#include "Types.h"

class CounterPicture;
class RandomOrder;

// The playing field: holds the whole game state and runs the game one tick
// (one GameStep) at a time, redrawing the whole field into the off-screen
// picture on every tick. Coordinates are Double pixels from the field centre
// (175, 175), x rightward, y downward; directions in radians, 0 up,
// clockwise positive.
class GameField : public OffscreenCanvas {
public:
    // Values of ItsGamePhase.
    static constexpr fw::Int32 PhaseBoot = 0;
    static constexpr fw::Int32 PhaseReady = 1;
    static constexpr fw::Int32 PhaseStarting = 2;
    static constexpr fw::Int32 PhasePlaying = 3;
    static constexpr fw::Int32 PhaseGameOver = 4;

    GameField();
    ~GameField() override;

    // Raised on the last tick of a game over when the score beat the record,
    // after the record counter has taken it.
    fw::Event<void()> RecordUpdated;

protected:
    void PaintOffscreen() override;
    void Initialize() override;
    void OffscreenCreated() override;

public:
    // One tick: the state machine, then a full redraw and a refresh.
    virtual void GameStep();
    // Records a start request; only in PhaseReady, taken by the next tick.
    virtual void GameStart();

protected:
    virtual void HoopControll();
    // True when the ball rebounded in this call.
    virtual bool BallMove();
    virtual void ResetTarget();
    // Lights `count` lamps at random (16 lights all).
    virtual void SetTarget(fw::Int32 count);
    // True when this call cleared the last lit lamp.
    virtual bool TestTarget();

public:
    virtual bool IsStartReady();
    // Steering keys as virtual key codes: left, right, down, up.
    virtual void SetKeyCode(fw::Int32 left, fw::Int32 right, fw::Int32 down, fw::Int32 up);
    // -1 for an index outside 0..3.
    virtual fw::Int32 GetKeyCode(fw::Int32 index);
    // 0 before the counters exist.
    virtual fw::Int32 GetRecord();
    // Clamped to 0..9999; ignored before the counters exist.
    virtual void SetRecord(fw::Int32 value);

private:
    // GameStep's branches, one per game state.
    void BootStep();
    void ReadyStep();
    void StartingStep();
    void PlayingStep();
    void GameOverStep();
    // The ball start that ends PhaseStarting.
    void StartBall();
    // The playing steps that follow the sub-step on every PhasePlaying tick:
    // lamp test, steering, ball move, end animation.
    void PlayMoves();
    // Changes the game state; its sub-step count starts again at 0.
    void GoToPhase(fw::Int32 phase);

protected:
    double ItsHoopPosX = 0.0;
    double ItsHoopPosY = 0.0;
    double ItsBallPosX = 0.0;
    double ItsBallPosY = 0.0;
    bool IsBallActive = false;
    fw::Int32 ItsGamePhase = 0;
    fw::Int32 ItsSubPhase = 0;
    bool StartRequest = false;
    std::array<fw::Int32, 4> ItsKeyCodeTable{};
    fw::Int32 ItsHoopLimit = 0;
    double ItsBallSpeed = 0.0;
    double ItsBallDirection = 0.0;
    bool EndRequest = false;
    fw::Ref<CounterPicture> ItsBallLife;
    std::array<fw::Int32, 16> ItsTargetStatus{};
    bool SetTargetRequest = false;
    fw::Ref<CounterPicture> ItsScore;
    fw::Ref<CounterPicture> ItsRecord;
    fw::Int32 ItsUnitScore = 0;
    fw::Ref<RandomOrder> ItsRandomOrder;
    fw::Int32 ItsBallEndSeq = 0;
};
