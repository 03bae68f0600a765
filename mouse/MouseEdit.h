#pragma once
// Edits the mouse page makes to the model, without its controls: button functions and macro
// bindings (with the library's usage counts), and the enable boxes of DPI stages and lighting
// colours, which never leave a profile without one.
#include <cstdint>
#include <vector>

#include "macro/MacroData.h"
#include "mouse/MouseConfig.h"
#include "platform/DuiString.h"

// Gives a button of a profile's button map a function from a list; a macro binding it held is
// dropped and that macro's usage count lowered. Returns the button's new display text (empty
// when the button is not in the map).
CDuiString AssignMouseButtonFunction(CMouseConfig& config, int profile, const CDuiString& button,
                                     int code, std::vector<MacroGroupRecord>& groups);
// Binds a button to macro m of group g (code 120, "M:<name>"); usage counts move from the
// macro it held to the new one. Empty text and no change when g or m names no macro.
CDuiString AssignMouseButtonMacro(CMouseConfig& config, int profile, const CDuiString& button,
                                  std::vector<MacroGroupRecord>& groups, int g, int m);

// The click on stage b's enable box, which still shows checkedNow. Not changed (and the stage
// left enabled) when it was the profile's last enabled stage.
struct StageToggle {
    bool changed = false;
    int enabled = 0;      // the stage's new state
    int newCurrent = -1;  // when b is the current stage: the next enabled stage after it
};
StageToggle ToggleDpiStage(CMouseConfig& config, int profile, int stage, bool checkedNow);

// The same for colour c of a lighting mode; false when it was the mode's last enabled colour.
bool ToggleLedColour(CMouseConfig& config, int profile, int mode, int colour, bool checkedNow);

// Sets alpha 255 on every pixel inside the rectangle whose alpha is 0 and whose colour is not
// black (four bytes a pixel, alpha fourth). Rows and columns outside the image are skipped.
void MakeBitmapOpaque(std::uint8_t* pixels, int width, int height, int left, int top, int right,
                      int bottom);
