#pragma once

#include "Canvas.h"

// The target-system badge of the About box: the 16 x 8 piece at (0, 32) of
// TargetSystemPict, copied unscaled to the control's top-left corner.
class TargetSystemDisplay : public fw::Canvas {
public:
    void Event_Paint(fw::Graphics& g) override;
    virtual fw::String VersionInfo();
};
