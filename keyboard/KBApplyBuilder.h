#pragma once
// CKBApplyBuilder: turns the keyboard model into device commands. It copies one slot's profile
// into tables laid out like the keyboard's memory (key index = row x 8 + column, + 160 on the
// Fn layer; knob keys 0..3, + 10 on the Fn layer), encodes each key function as a 4-byte key
// record and each request through the command table. It sends nothing itself: the caller takes
// the commands (TakeCommands) and runs them on the keyboard's link, which counts the failures.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "device/DeviceLink.h"
#include "device/DeviceRequest.h"
#include "keyboard/KBTypes.h"
#include "macro/MacroData.h"
#include "platform/DuiString.h"

class CKBConfig;
class CMacroStore;
class KeyNameTable;

constexpr int kKBKeyTableSize = 320;  // 160 matrix positions on each layer
constexpr int kKBFnLayerOffset = 160;
constexpr int kKBKnobKeys = 4;
constexpr int kKBKnobFnOffset = 10;
constexpr int kKBDirectRun = 8;  // keys per direct write
// Highest brightness the model may carry; the device's count is 6 minus it.
constexpr int kKBMaxBrightness = 6;

// The 4-byte key record of a key code that needs no macro look-up. Macro codes and the
// built-in macro codes give the record of their first bytes; see CKBApplyBuilder.
std::array<std::uint8_t, 4> KeyRecordForCode(int code, int keyIndex);

// Knob index (0..3) of a knob key's control name, -1 for any other name.
int KnobIndexOfName(const CDuiString& name);
// Knob key control names of a slot ("btn_KB_Scr_Up%d" ...), in knob index order.
CDuiString KnobKeyName(int knobIndex, int slot);

class CKBApplyBuilder {
public:
    CKBApplyBuilder();

    // The current slot's lighting, stamps and sleep time, and the key named by keyName.
    void LoadProfile(CKBConfig& config, CMacroStore* macroStore);
    // Key, knob and macro tables of slots 0 and 1, then the lighting of the current slot.
    // While a Bluetooth LE link is up, macro bindings are first reset in the model itself;
    // returns whether that changed any key.
    bool LoadKeyMaps(CKBConfig& config, CMacroStore* macroStore, const KeyNameTable& keyNames);
    // The same tables from the model alone, resetting nothing, lighting untouched.
    void ReloadKeyMaps(const CKBConfig& config);

    // One setting: type 2 (device values: kind 1 stamp, 2 current slot, 3 sleep, 4 power-down),
    // 4 a key, 5 a knob key, 9 the lighting. Adds its commands once; returns 0.
    int BuildKeyboardCommand(int type, int slot, int kind);
    // The whole current slot, each packet repeatCount times.
    void InitApply();
    // The macros of the keys the last push collected.
    void SendKeyMacros();
    // The commands added since the last call, in order; the builder keeps none of them.
    CommandBatch TakeCommands();
    // The request being built (its key record after EncodeKeyAction).
    const DeviceRequest& Request() const { return req_; }
    // Fills the request's keyRecord for code; for macros also adds the record (unless
    // recordOnly) and leaves the request ready for the macro write. Returns 0 when a macro
    // binding found no macro with events, else 1.
    int EncodeKeyAction(int code, int slot, bool recordOnly);
    // The macro with the pointer-button codes rewritten into the device's codes.
    static MacroDataBlock RemapMacroCodes(const MacroDataBlock& macro);
    // Takes over the lighting state the keyboard reported for the current slot after a full
    // apply found its stamp unchanged: the first mode (ascending) whose effect code is the
    // reported one. In a single-colour mode the reported colour becomes the enabled one (no
    // colour reported keeps the slot's). Returns the mode taken; -1 when the read failed or the
    // effect is none of this keyboard's (a slot the keyboard holds nothing for): the slot keeps
    // its own lighting, and nothing of another slot's read is taken instead.
    int AdoptDeviceLighting(CKBConfig& config, bool readOk, std::uint8_t effect,
                            std::uint8_t colourBits);
    // Settings the apply worker gives before a call.
    CDuiString keyName;                      // control name of the key a single setting sends
    int keysAndMacrosOnly = 0;               // 1: a push sends keys and macros only
    int repeatCount = 4;                     // how often each packet of a push is sent
    std::vector<MacroRecord> builtInMacros;  // used by the codes 0x25B..0x26F
    // Writes the device refused or that failed, counted since the caller last cleared it (the
    // caller adds what the link reports for the commands it took).
    int writeFailures = 0;
    // The keyboard is linked over Bluetooth LE: a push sends no macros, and LoadKeyMaps takes
    // macro bindings out of the model.
    bool overBle = false;

    // State copied from the model, readable for the worker and for tests.
    struct SlotLighting {
        std::uint8_t effect = 0;
        int brightness = 0;
        std::uint8_t speed = 0;
        int direction = 0;
        std::array<std::uint32_t, kKBLedColourCount> colours{};
        std::uint8_t colourMask = 0;
    };
    struct SlotTables {
        std::vector<int> codes, defaults;  // kKBKeyTableSize each
        std::vector<KBText> grpGuids, macGuids;
        std::vector<int> memMacIds;
        std::array<int, kKBKnobKeys> knobCodes{}, knobFnCodes{};
        std::array<KBText, kKBKnobKeys * 2> knobGrpGuids, knobMacGuids;
        std::array<int, kKBKnobKeys * 2> knobMemMacIds{};
    };
    const SlotTables& Tables(int slot) const { return tables_[slot]; }
    const SlotLighting& Lighting(int slot) const { return lighting_[slot]; }
    const std::vector<int>& MacroKeys() const { return macroKeys_; }
    std::uint8_t CurrentSlot() const { return curSlot_; }
    int CurrentKeyIndex() const { return curKeyIndex_; }
    const std::map<int, std::uint8_t>& LedEffectMap() const { return ledMap_; }
    std::uint16_t EffectMask() const { return effectMask_; }
    std::uint16_t Stamp(int slot) const { return stamps_[slot]; }
    int SleepMinutes() const { return sleepMinutes_; }

    int powerDownMinutes = 0;

private:
    void ResetTables(int slot);
    void PlaceKey(int slot, const CDuiString& name, const KBKeyRecord& rec, const KBKeyRecord& tmpl,
                  const CKBConfig& config);
    void LoadLighting(const CKBConfig& config, int slot);
    void LoadLedMap(const CKBConfig& config);
    const MacroRecord* FindKeyMacro(int slot, int keyIndex) const;
    int MemMacIdOf(int slot, int keyIndex) const;
    void Write(bool directKeys);
    void WriteRepeated(bool directKeys = false);
    void SendKnobKeys(int slot, bool fnLayer);

    const std::vector<MacroGroupRecord>* groups_ = nullptr;
    std::uint8_t knobFn_ = 0;
    std::uint8_t knobKey_ = 0;
    std::array<SlotTables, kKBPageSlotCount> tables_;
    std::vector<int> macroKeys_;
    std::uint8_t directRecords_[kKBDirectRun * 4] = {};
    std::uint16_t directIndex_ = 0;
    DeviceRequest req_;
    CommandCollector commands_{KeyBank::Keyboard};
    int curKeyIndex_ = -1;
    MacroDataBlock scratch_;
    std::uint8_t curSlot_ = 0;
    std::map<int, std::uint8_t> ledMap_;
    std::uint16_t effectMask_ = 0;
    std::array<SlotLighting, kKBLedProfileCount> lighting_{};
    std::array<std::uint16_t, kKBSlotCount> stamps_{};
    int sleepMinutes_ = 0;
};
