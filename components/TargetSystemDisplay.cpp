#include "TargetSystemDisplay.h"

#include "Resources.h"

using namespace fw;

void TargetSystemDisplay::Event_Paint(Graphics& g) {
    // Nothing else is drawn: no background, no frame. A picture that has not
    // loaded draws nothing.
    g.DrawPicture(TargetSystemPict(), 0, 0, 16, 8, 0, 32, 16, 8);
}

String TargetSystemDisplay::VersionInfo() { return "2011-12-22,1"; }
