#pragma once
// Turns the mouse model into device commands: button functions as 4-byte key records, the
// DPI stage table and its colours, the report rate, the lighting record, profile stamps and
// the sleep, lift-off and tracking values, each request encoded through the command table
// for a mouse's key bank. It sends nothing itself: the caller takes the commands
// (TakeCommands) and runs them on the link of the mouse they are for.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "device/DeviceLink.h"
#include "device/DeviceRequest.h"
#include "macro/MacroData.h"
#include "mouse/MouseConfig.h"
#include "platform/DuiString.h"

class CMacroStore;

// Setting types of SendMouseSetting.
enum MouseSettingType {
    kMouseSetValues =
        2,  // kind: 1 stamp, 2 make current, 3 sleep, 4 power-down (the mouse takes none:
            // nothing goes), 5 sensor, 6 lift-off
    kMouseSetRate = 3,
    kMouseSetKey = 4,
    kMouseSetKnob = 5,
    kMouseSetDpi = 6,
    kMouseSetDpiColours = 7,
    kMouseSetLighting = 9,
};

// The key record of a button function that needs no macro; false for the macro codes
// (100..110, 120 and above), whose record names a macro slot.
bool MouseKeyRecordFor(int code, std::uint8_t record[4]);

// A copy of a macro with the pointer-button codes rewritten to the device's own.
MacroDataBlock RemapMouseMacroCodes(const MacroDataBlock& macro);

// The built-in macros of the codes 100..110 (index 0 for 100, 1 for 101, 2 for the fire
// function 102, 0..7 for 103..110): left click, double click and rapid fire. Entries past the
// list's end send no macro.
std::vector<MacroRecord> DefaultMouseBuiltinMacros();

// The colour as the wire wants it: red and blue bytes swapped.
std::uint32_t MouseSwapRedBlue(std::uint32_t colour);

class CMouseDeviceLink {
public:
    CMouseDeviceLink();

    // Copies the model (and the macro library) into the builder's tables.
    void LoadMouseKeyTables(const CMouseConfig& config, CMacroStore* macroStore);
    // Adds the commands of one setting once; returns 0.
    int SendMouseSetting(int type, int profile, int kind);
    // The key record of a code into Request.keyRecord; for a macro also adds the record and
    // leaves the macro write in the request. 0 when the macro is missing or has no events (the
    // record is then cleared), else 1.
    int EncodeMouseKey(int code, int profile);
    // The whole current profile, every packet repeat-count times.
    void InitApply();
    // The commands added since the last call, in order; the builder keeps none of them.
    CommandBatch TakeCommands();
    // Reads lighting mode, DPI stage and report rate back from the mouse of link
    // (FoundLedMode and the others; -1 for what the mouse did not report).
    void ReadMouseStatus(DeviceLink& link);

    // The request being built.
    DeviceRequest Request;

    // Sets the button position to send (the number of "btn_MouseKey_Click<n>") and its
    // device key index from the send order.
    void SelectButton(int position);

    // The macro library and the built-in macros.
    std::vector<MacroGroupRecord>* MacroGroups = nullptr;
    std::vector<MacroRecord> BuiltinMacros;

    // Per button map (4) and device key index (16).
    int KeyCodes[kMouseKeyMaps][kMouseKeySlots] = {};
    CDuiString KeyGrpGuid[kMouseKeyMaps][kMouseKeySlots];
    CDuiString KeyMacGuid[kMouseKeyMaps][kMouseKeySlots];

    int KeyPosition = 0;  // the button position being sent
    int KeyIndex = 0;     // its device key index; -1 when it has none
    int FireFlag = 0;
    int KeysOnly = 0;
    int ButtonCount = kMouseKeySlots;
    int RepeatCount = 4;
    std::array<int, kMouseKeySlots> SendOrder{};  // position -> device key index, -1 for none
    MacroDataBlock ScratchMacro;

    std::uint8_t CurrentProfile = 0;
    std::uint8_t CurrentStage[kMouseProfiles] = {};
    std::uint8_t RateCode[kMouseProfiles] = {};
    int FireValue[kMouseProfiles] = {};

    std::map<int, int> LedEffectMap;
    int FoundLedMode = -1;
    int FoundDirection = 0;
    int FoundDpiStage = -1;
    int FoundRateOption = -1;

    std::uint8_t LedEffect[kMouseProfiles] = {};
    int LedBrightness[kMouseProfiles] = {};
    std::uint8_t LedSpeed[kMouseProfiles] = {};
    int LedDirection[kMouseProfiles] = {};
    std::uint32_t LedColours[kMouseProfiles][kMouseLedColours] = {};
    std::uint8_t LedColourMask[kMouseProfiles] = {};
    std::uint16_t EffectMask = 0;
    int ColourEnables[kMouseLedColours] = {};

    std::uint32_t StageColour[kMouseProfiles][kMouseDpiStages] = {};
    int StageLevel[kMouseProfiles][kMouseDpiStages] = {};
    int StageEnabled[kMouseProfiles][kMouseDpiStages] = {};
    int StageValue[kMouseProfiles][kMouseDpiStages] = {};

    std::uint16_t Stamps[kMouseStamps] = {};
    int SleepMinutes = 0;
    int PowerDownMinutes = 0;
    int StraightLine = 0;
    int Ripple = 0;
    std::uint8_t SensorOptions = 0;
    int LiftOffCode = 0;
    int SavePower = 0;

private:
    const MacroRecord* FindLibraryMacro(int map, int keyIndex) const;
    const MacroRecord* FindBuiltinMacro(int code) const;
    void Repeat(int type, int profile, int kind);
    void Write();

    CommandCollector commands_{KeyBank::Mouse};
};

// Reads of the mouse that the page and the apply worker make over the mouse's link.
struct MouseLinkStatus {
    bool answered = false;
    int linkState = 0;
    int battery = 0;
    int chipIndex = 0;  // 0 when the mouse did not answer
};
MouseLinkStatus ReadMouseLinkStatus(DeviceLink& link);
// The mouse's current profile; a profile outside 0..2 reads as 0. False without an answer.
bool ReadMouseProfile(DeviceLink& link, int& profile);
// The stamps of profiles 0..3; zeros and false without an answer.
bool ReadMouseStamps(DeviceLink& link, std::uint16_t stamps[kMouseStamps]);
