#pragma once
// The model of one mouse: what its feature file says about the device and what the user set
// in its three profiles. A plain value, copied memberwise; the page, the apply worker, the
// button-assignment logic and the command builder all work on one instance.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/DuiString.h"

constexpr int kMouseProfiles = 3;
constexpr int kMouseKeyMaps = 4;       // the fourth map is carried along with the others
constexpr int kMouseButtons = 13;      // "btn_MouseKey_Click0".."btn_MouseKey_Click12"
constexpr int kMouseKeySlots = 16;     // device button indices and defaults
constexpr int kMouseFeatureKeys = 12;  // "K1_MAP".."K12_MAP" in the feature file
constexpr int kMouseDpiStages = 8;
constexpr int kMouseLedModes = 14;
constexpr int kMouseLedColours = 7;
constexpr int kMouseStamps = 4;
constexpr int kMaxDpiGears = 1024;  // gears read from a sensor's table at most

// Button function codes with a meaning of their own.
constexpr int kMouseCodeNone = 0;
constexpr int kMouseCodeLeft = 1;  // at least one button of a profile keeps it
constexpr int kMouseCodeFire = 102;
constexpr int kMouseCodeMacro = 120;  // written for a macro binding; 120 and above count as one

extern const wchar_t* const kMouseKeyPrefix;   // "btn_MouseKey_Click"
extern const wchar_t* const kMouseUnknownKey;  // "Unknown Key"

// One button of one profile.
struct MouseKeyRecord {
    int DefaultCode = 0;
    int Code = 0;
    CDuiString Text;     // "InitNull" until names are resolved, "M:<name>" for a macro
    CDuiString MacGuid;  // empty without a macro
    CDuiString GrpGuid;
};

using MouseKeyMap = std::map<CDuiString, MouseKeyRecord>;

struct DpiStage {
    int enabled = 0;
    int gear = 0;  // 1..DPI_GEAR_NUM; 0 is shown and stored as gear 1
    std::uint32_t colour = 0;
};

struct MouseAdvProfile {
    std::array<DpiStage, kMouseDpiStages> stages{};
    int firevalue = 0;
    int rateusbvalue = 0;
    int cruseldpi = 0;
};

struct MouseLedColour {
    int enabled = 0;
    std::uint32_t colour = 0;
};

struct MouseLedMode {
    int curselmode = 0;  // in mode entry 0 of a profile: the profile's selected mode
    int brightnessvalue = 0;
    int frequencyvalue = 0;
    int directionsel = 0;
    std::array<MouseLedColour, kMouseLedColours> colours{};
};

// The sensor chip's gears, keyed by gear number 1..DPI_GEAR_NUM.
struct DpiGearTable {
    std::map<int, CDuiString> labels;
    std::map<int, int> firstValues;   // sent as the stage value
    std::map<int, int> secondValues;  // sent as the stage level
};

struct MouseKeyName {
    CDuiString itemName;
    CDuiString displayName;
};

class CMouseConfig {
public:
    // Feature file sections of the device folder; ChipIndex must be set first.
    void LoadDeviceFeature(const CDuiString& deviceFolder);
    // Takes the chip and every value LoadDeviceFeature loads from another model that loaded
    // them (one loaded off the UI thread, say); the rest stays.
    void TakeDeviceFeature(const CMouseConfig& loaded);
    // Display texts and default codes of every button record.
    void ResolveKeyNames();
    CDuiString GetKeyDisplayName(int code) const;
    CDuiString GetKeyItemName(int code) const;

    // The 13 control names, each {0, 0, "InitNull", "", ""}.
    static MouseKeyMap MakeKeyTemplate();

    // Configuration file (MouseConfig.json and its export twin).
    void BuildConfigJson(nlohmann::json& out) const;
    // Written atomically with CR LF line ends; false when the file could not be written.
    bool SaveConfigFile(const CDuiString& path) const;
    // False (and the model unchanged) when the file cannot be read or is not JSON.
    bool LoadConfigFile(const CDuiString& deviceFolder);
    // Fills the model from a parsed document; false when reading stopped at a bad value
    // (what was read before it stays).
    bool ParseConfigJson(const nlohmann::json& doc);
    // Keeps the stage the mouse made current in profile's entry of the device folder's
    // configuration file; the rest of the file stays as it is. True when the file holds it
    // (also when it did before); false when the file cannot be read, holds no such profile or
    // cannot be written.
    static bool StoreDpiStage(const CDuiString& deviceFolder, int profile, int stage);

    // Bounds-checked access for the current profile and its stage and lighting mode.
    MouseAdvProfile& Profile(int p) { return DpiProfiles[ClampProfile(p)]; }
    const MouseAdvProfile& Profile(int p) const { return DpiProfiles[ClampProfile(p)]; }
    MouseLedMode& LedMode(int p, int mode) { return LedModes[LedIndex(p, mode)]; }
    const MouseLedMode& LedMode(int p, int mode) const { return LedModes[LedIndex(p, mode)]; }
    // The profile's selected LED mode (curselmode of its mode entry 0), kept to 0..13.
    int SelectedLedMode(int p) const;

    static int ClampProfile(int p) { return p >= 0 && p < kMouseProfiles ? p : 0; }
    static int LedIndex(int p, int mode) {
        return ClampProfile(p) * kMouseLedModes + (mode >= 0 && mode < kMouseLedModes ? mode : 0);
    }

    int LED_MODE_SW_EN = 0;
    int WriteTimes = 0;
    std::map<int, int> LedEffectMap;
    std::uint16_t LedEffectMask = 0;
    int DPI_GEAR_NUM = 0;
    int UI_DPI_GEAR_NUM = 0;
    DpiGearTable GearTable;
    CDuiString RemoteFirmWareVersion;  // at most 8 characters
    CDuiString RemoteCustomVersion;    // at most 16
    CDuiString DongleFirmWareVersion;  // at most 8
    int SavePowerSelect = 0;
    int SleepTime = 0;
    int PDTime = 0;
    int StraightLineCorrectEn = 0;
    int RippleCtrlEn = 0;
    int LODHeight = 0;
    int ver = 0;
    int curporfile = 0;
    std::array<std::uint16_t, kMouseStamps> ProfileStamps{};
    int KeyNum = 0;
    std::array<int, kMouseKeySlots> DeviceKeyIndex{};  // "K%d_MAP": device button number
    std::array<int, kMouseKeySlots> DefaultKeyCode{};  // "K%d_DEF"
    std::vector<MouseKeyMap> KeyMaps;
    MouseKeyMap KeyTemplate;
    std::array<MouseAdvProfile, kMouseProfiles> DpiProfiles{};
    std::array<MouseLedMode, kMouseProfiles * kMouseLedModes> LedModes{};
    int ChipIndex = 0;
    std::map<int, MouseKeyName> MouseKeyNameTable;
};

// The feature file of a device folder: "<folder>/Config/DeviceFeature.ini".
CDuiString MouseFeatureFile(const CDuiString& deviceFolder);
// The configuration file of a device folder: "<folder>/Config/MouseConfig.json".
CDuiString MouseConfigFile(const CDuiString& deviceFolder);
// The factory copy: "<folder>/Config/ResetMouseConfig.json".
CDuiString MouseResetConfigFile(const CDuiString& deviceFolder);

// The number after "btn_MouseKey_Click" in a control name, -1 when there is none.
int MouseButtonNumber(const CDuiString& controlName);

// A new profile stamp, 1..65535.
std::uint16_t RandomProfileStamp();
