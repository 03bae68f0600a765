#pragma once
// What the keyboard reader thread asks of the keyboard page, frozen at one moment: the current
// slot, the number of slots, the current lighting mode, the functions of the slot's keys by
// matrix position, its two knob keys, and which lighting mode a device effect code stands for.
// The page builds one from its model on the UI thread and publishes it (see CKBPageCtrl);
// readers only ever look at a published, immutable one.
#include <array>
#include <map>

#include "keyboard/KBConfig.h"

struct KBReaderSnapshot {
    struct Key {
        bool present = false;
        int normal = kKBCodeNoFunction;
        int fn = kKBCodeNoFunction;
    };

    int slot = 0;
    int slotCount = kKBPageSlotCount;
    int ledMode = 0;
    std::array<Key, kKBMatrixRows * kKBMatrixCols> matrix{};
    Key knobUp;
    Key knobDown;
    std::map<int, int> modeOfEffect;  // device effect code -> the first mode that uses it

    // The key at matrix position row_column of the slot; false (codes 0xFF) when there is none.
    bool KeyAtMatrix(int row, int column, int& normal, int& fn) const;
    // The slot's knob key "btn_KB_Scr_Up<slot>" or "btn_KB_Scr_Dn<slot>".
    bool KnobKey(bool up, int& normal, int& fn) const;
    // The lighting mode whose device effect code is effect, 0 when none.
    int LightingModeForEffect(int effect) const;
};

// The snapshot of slot's key map in model (an empty one for a slot the model does not hold).
KBReaderSnapshot MakeKBReaderSnapshot(const CKBConfig& model, int slot, int ledMode);
