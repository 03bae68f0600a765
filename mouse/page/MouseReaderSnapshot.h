#pragma once
// What the mouse reader thread asks of the mouse page, frozen at one moment: the function of
// each page button and which DPI stages are enabled, both in the current profile. The page
// builds one from its model on the UI thread and publishes it (see CMousePage); readers only
// ever look at a published, immutable one.
#include <array>

#include "mouse/MouseConfig.h"

struct MouseReaderSnapshot {
    int profile = 0;
    std::array<int, kMouseKeySlots> functions{};
    std::array<bool, kMouseDpiStages> stageEnabled{};

    // The function code of page button "btn_MouseKey_Click<pageButton>", 0 outside the map.
    int ButtonFunction(int pageButton) const;
    // Whether stage (0 to 7) is enabled; false outside.
    bool DpiStageEnabled(int stage) const;
};

// The snapshot of profile in model. A button the profile's map lacks does what the device does
// out of the box (its "K<n>_DEF" function). Until a configuration is loaded (configLoaded
// false) the profile has no stage list of its own and every stage counts as enabled.
MouseReaderSnapshot MakeMouseReaderSnapshot(const CMouseConfig& model, int profile,
                                            bool configLoaded);
