#pragma once

#include "Ref.h"
#include "Types.h"

namespace fw {
class Picture;
}

// An integer drawn as digit cells cut from a digit strip (one column of
// eleven equal cells: 0-9, then minus) into a target picture at an anchor.
class CounterPicture {
public:
    CounterPicture();
    // Same as default construction followed by Constructor(...).
    CounterPicture(fw::Ref<fw::Picture> target, fw::Ref<fw::Picture> digitStrip, fw::Int32 x,
                   fw::Int32 y, const fw::String& justify);
    virtual ~CounterPicture();

    virtual void SetValue(fw::Int32 value, bool force);
    virtual fw::Int32 GetValue();
    // justify: "R" right edge at x, "C" centred on x, anything else left edge.
    // A nil strip gives a counter that counts but draws nothing.
    virtual void Constructor(fw::Ref<fw::Picture> target, fw::Ref<fw::Picture> digitStrip,
                             fw::Int32 x, fw::Int32 y, const fw::String& justify);
    virtual void Increase1();
    virtual void Decrease1();
    virtual void DrawPicture();
    virtual fw::String VersionInfo();
    virtual void Decrease(fw::Int32 amount);
    virtual void Increase(fw::Int32 amount);

protected:
    virtual void CheckRange();

public:
    virtual void SetRange(fw::Int32 lower, fw::Int32 upper);
    // Take the candidate when it beats the value; True when it was taken.
    virtual bool TestHigh(fw::Int32 candidate);
    virtual bool TestLow(fw::Int32 candidate);
    virtual void SetVisible(bool visible);
    virtual bool RefVisible();

protected:
    fw::Ref<fw::Picture> ItsDigitPict;
    fw::Int32 ItsValue = 0;
    fw::String ItsJustify;
    bool HasRange = false;
    fw::Int32 RangeMin = 0;
    fw::Int32 RangeMax = 0;
    fw::Ref<fw::Picture> ItsPicture;
    fw::Int32 ItsPositionX = 0;
    fw::Int32 ItsPositionY = 0;
    bool IsVisible = false;
    fw::Int32 ItsDigitWidth = 0;
    fw::Int32 ItsDigitHeight = 0;
};
