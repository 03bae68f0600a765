/*
 * Copies the mouse configuration into per-profile tables and turns those tables into queued device
 * commands. LoadMouseKeyTables has to run first, since it also builds SendOrder, the map from
 * button position to device key index that button sending depends on. InitApply then walks the
 * settings; each one fills the shared Request in SendMouseSetting and is queued by Write until
 * TakeCommands hands the batch over. A button bound to a macro takes two commands, its key record
 * and the macro's events. The read functions work apart from the queue, asking the link directly
 * with a request of their own.
 */
#include "mouse/MouseDeviceLink.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "device/CommandTable.h"
#include "device/DeviceLink.h"
#include "device/DeviceRequest.h"
#include "macro/MacroStore.h"
#include "mouse/MouseFeature.h"
#include "platform/Log.h"

namespace {

// Minutes as the device's 16-bit seconds: held at 65535, as the keyboard's are.
std::uint16_t WireSeconds(int minutes) {
    // Multiplying in long long keeps a huge minute count from overflowing before the clamp. 10
    // gives 600, 1092 gives 65520, 1093 would be 65580 and is held, and a negative count gives 0.
    return static_cast<std::uint16_t>(
        std::clamp<long long>(static_cast<long long>(minutes) * 60, 0, 0xFFFF));
}

int ProfileIndex(int profile) {
    return profile >= 0 && profile < kMouseProfiles ? profile : 0;
}
// Button maps have their own bound, separate from the one in ProfileIndex, so a number valid here
// may still fall back to 0 for the DPI, rate and lighting tables.
int MapIndex(int profile) {
    return profile >= 0 && profile < kMouseKeyMaps ? profile : 0;
}
bool ValidKeyIndex(int index) {
    return index >= 0 && index < kMouseKeySlots;
}

bool IsBuiltinCode(int code) {
    return code >= 100 && code <= 110;
}

// Consumer usages of the media functions 29..39.
const std::uint16_t kMediaUsages[] = {0x223, 0x183, 0x18A, 0xE9,  0xEA, 0xB6,
                                      0xB5,  0xE2,  0xCD,  0x192, 0xB7};

// Each click adds a press and a release, so two clicks make four events. The num field is both the
// next write position and the final event count.
MacroDataBlock ClickMacro(int clicks, std::uint8_t repeat) {
    MacroDataBlock m;
    m.rptType = repeat;
    m.macRpt = 1;
    for (int i = 0; i < clicks; ++i) {
        for (std::uint8_t state : {kMacStaPress, kMacStaRelease}) {
            const int e = m.num++;
            m.macSta[e] = state;
            m.macVal[e] = kMacEvLeftButton;
            m.macDly[e] = 10;
        }
    }
    return m;
}

}  // namespace

// True means the record is complete, which includes codes without an entry here: they leave four
// zero bytes, meaning no function. False tells EncodeMouseKey to look for a macro instead.
bool MouseKeyRecordFor(int code, std::uint8_t record[4]) {
    std::memset(record, 0, 4);
    auto set = [&](std::uint8_t r0, std::uint8_t r1, std::uint8_t r2 = 0) {
        record[0] = r0;
        record[1] = r1;
        record[2] = r2;
        return true;
    };
    switch (code) {
        case 1:
            return set(0x01, 0x01);
        case 3:
            return set(0x01, 0x02);
        case 2:
            return set(0x01, 0x04);
        case 4:
            return set(0x01, 0x08);
        case 5:
            return set(0x01, 0x10);
        case 6:
            return set(0x08, 0x03);
        case 11:
            return set(0x08, 0x01);
        case 12:
            return set(0x08, 0x02);
        case 10:
            return set(0x06, 0x03);
        case 16:
            return set(0x07, 0x04);
        case 17:
            return set(0x07, 0x02);
        case 53:
            return set(0x07, 0x03);
        case 20:
        case 21:
            return set(0x07, 0x01);
        case 22:
            return set(0x09, 0x03);
        case 23:
        case 24:
        case 25:
        case 26:
            // The four codes share one record type and differ in the third byte: 23 gives 0 and 26
            // gives 3.
            return set(0x09, 0x04, static_cast<std::uint8_t>(code - 23));
        case 50:
            return set(0x09, 0x01);
        case 51:
            return set(0x09, 0x02);
        case 27:
            return set(0x03, 0x01);
        case 28:
            return set(0x03, 0x02);
        case 52:
            return set(0x03, 0x04);
        default:
            break;
    }
    // The range has to match the eleven entries of kMediaUsages. The usage goes low byte first:
    // code 29 picks 0x223 and yields 04 23 02 00.
    if (code >= 29 && code <= 39) {
        const std::uint16_t usage = kMediaUsages[code - 29];
        return set(0x04, usage & 0xFF, usage >> 8);
    }
    return !(IsBuiltinCode(code) || code >= kMouseCodeMacro);
}

// Works on a copy, so the library or built-in macro keeps the editor's codes. None of the
// replacement values is itself a code looked for here, so a second pass would change nothing.
MacroDataBlock RemapMouseMacroCodes(const MacroDataBlock& macro) {
    MacroDataBlock out = macro;
    // The event count comes from the data, so it is capped at the array size before it is used as
    // a loop bound.
    const int n = out.num < kMacroMaxEvents ? out.num : kMacroMaxEvents;
    for (int i = 0; i < n; ++i) {
        switch (out.macVal[i]) {
            case 0xF1:
                out.macVal[i] = 0xE8;
                break;
            case 0xF2:
                out.macVal[i] = 0xEA;
                break;
            case 0xF3:
                out.macVal[i] = 0xE9;
                break;
            case 0xF4:
                out.macVal[i] = 0xEB;
                break;
            case 0xF5:
                out.macVal[i] = 0xEC;
                break;
            case 0xF6:
                out.macVal[i] = 0xFE;
                break;
            case 0xF8:
                out.macVal[i] = 0xFD;
                break;
            default:
                break;
        }
    }
    return out;
}

// The order is fixed by FindBuiltinMacro, which turns codes into positions in this list; inserting
// an entry in front would shift what the existing codes play.
std::vector<MacroRecord> DefaultMouseBuiltinMacros() {
    std::vector<MacroRecord> list(3);
    list[0].MacroName = L"Click";
    list[0].macData = ClickMacro(1, kMacRptCount);
    list[1].MacroName = L"Double click";
    list[1].macData = ClickMacro(2, kMacRptCount);
    // Played as a burst of three clicks, or for as long as the button is held (fire).
    list[2].MacroName = L"Fire";
    list[2].macData = ClickMacro(1, kMacRptWhileHeld);
    list[2].macData.macRpt = 3;
    return list;
}

// Green and the top byte stay in place: 0x00112233 becomes 0x00332211. Swapping twice gives the
// original back.
std::uint32_t MouseSwapRedBlue(std::uint32_t colour) {
    return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}

// With every position at -1, InitApply skips all buttons until a configuration has been loaded.
CMouseDeviceLink::CMouseDeviceLink() : BuiltinMacros(DefaultMouseBuiltinMacros()) {
    SendOrder.fill(-1);
}

// The steps depend on each other: SendOrder has to be rebuilt before the bindings are filed under
// device key indexes and before the selected button is looked up again.
void CMouseDeviceLink::LoadMouseKeyTables(const CMouseConfig& config, CMacroStore* macroStore) {
    // Only the address of the library is kept, so the store must outlive its use here, and macros
    // are looked up as they stand when a button is encoded.
    MacroGroups = macroStore ? &macroStore->groups : nullptr;

    SleepMinutes = config.SleepTime;
    PowerDownMinutes = config.PDTime;
    StraightLine = config.StraightLineCorrectEn;
    Ripple = config.RippleCtrlEn;
    SavePower = config.SavePowerSelect;
    // Values from the settings file and the configuration are not trusted to be small: the
    // two switches count as on or off, and the arithmetic below runs on wide or unsigned
    // values and keeps the wire's own width.
    SensorOptions = static_cast<std::uint8_t>((Ripple != 0 ? 2 : 0) + (StraightLine != 0 ? 1 : 0));
    // The same height has a different code per chip: height 0 becomes 0 on chip 6 and 2 on chip 7,
    // height 1 becomes 2 and 3. Other chips get 0.
    if (config.ChipIndex == 6) {
        if (config.LODHeight == 0) LiftOffCode = 0;
        if (config.LODHeight == 1) LiftOffCode = 2;
    } else if (config.ChipIndex == 7) {
        if (config.LODHeight == 0) LiftOffCode = 2;
        if (config.LODHeight == 1) LiftOffCode = 3;
    } else {
        LiftOffCode = 0;
    }

    // Buttons: by position first, then under the device key index the feature file gives
    // each position; positions without a valid index are never sent.
    ButtonCount =
        config.KeyNum < 0 ? 0 : (config.KeyNum > kMouseKeySlots ? kMouseKeySlots : config.KeyNum);
    for (int i = 0; i < kMouseKeySlots; ++i) {
        // The configured index counts from 1. An entry of 5 becomes 4, while 0 becomes -1, fails
        // the range check and leaves the position unsent.
        const int index = config.DeviceKeyIndex[i] - 1;
        SendOrder[i] = i < ButtonCount && ValidKeyIndex(index) ? index : -1;
    }
    // Bindings are first gathered by button position, then moved. If position 2 has device key
    // index 4, its code ends up in KeyCodes[p][4].
    for (int p = 0; p < kMouseKeyMaps; ++p) {
        int codes[kMouseKeySlots] = {};
        CDuiString groups[kMouseKeySlots];
        CDuiString macros[kMouseKeySlots];
        if (p < static_cast<int>(config.KeyMaps.size())) {
            for (const auto& [name, rec] : config.KeyMaps[p]) {
                const int n = MouseButtonNumber(name);
                if (!ValidKeyIndex(n)) continue;
                codes[n] = rec.Code;
                groups[n] = rec.GrpGuid;
                macros[n] = rec.MacGuid;
            }
        }
        // The whole row is cleared because the next loop writes only the indexes in use; bindings
        // from an earlier load would otherwise survive in the others.
        for (int i = 0; i < kMouseKeySlots; ++i) {
            KeyCodes[p][i] = 0;
            KeyGrpGuid[p][i].Empty();
            KeyMacGuid[p][i].Empty();
        }
        // If two positions name the same device key, the later position overwrites the earlier
        // one.
        for (int i = 0; i < ButtonCount; ++i) {
            const int index = SendOrder[i];
            if (index < 0) continue;
            KeyCodes[p][index] = codes[i];
            KeyGrpGuid[p][index] = groups[i];
            KeyMacGuid[p][index] = macros[i];
        }
    }
    CurrentProfile = static_cast<std::uint8_t>(ProfileIndex(config.curporfile));
    // KeyIndex was taken from the previous SendOrder, so the current position is selected again to
    // refresh it.
    SelectButton(KeyPosition);

    for (int p = 0; p < kMouseProfiles; ++p) {
        const MouseAdvProfile& prof = config.DpiProfiles[p];
        CurrentStage[p] = static_cast<std::uint8_t>(
            prof.cruseldpi >= 0 && prof.cruseldpi < kMouseDpiStages ? prof.cruseldpi : 0);
        RateCode[p] = static_cast<std::uint8_t>(ReportRateCodeFromIndex(prof.rateusbvalue));
        FireValue[p] = prof.firevalue;
        for (int k = 0; k < kMouseDpiStages; ++k) {
            const DpiStage& st = prof.stages[k];
            StageEnabled[p][k] = st.enabled;
            StageColour[p][k] = MouseSwapRedBlue(st.colour);
            // The first gear at or above the stage's; past the table, the last gear.
            const auto& first = config.GearTable.firstValues;
            const auto& second = config.GearTable.secondValues;
            auto it = first.lower_bound(st.gear);
            if (it == first.end() && !first.empty()) it = std::prev(first.end());
            // This is reached only with an empty gear table, because a gear past the end was
            // already moved back to the last entry.
            if (it == first.end()) {
                StageValue[p][k] = 0;
                StageLevel[p][k] = 0;
            } else {
                StageValue[p][k] = it->second;
                // The level is looked up under the gear that was matched, not the one stored in
                // the stage, so value and level belong to the same table entry.
                auto level = second.find(it->first);
                StageLevel[p][k] = level == second.end() ? 0 : level->second;
            }
        }
    }

    LedEffectMap = config.LedEffectMap;
    for (int p = 0; p < kMouseProfiles; ++p) {
        const int selected = config.SelectedLedMode(p);
        const MouseLedMode& mode = config.LedMode(p, selected);
        auto effect = LedEffectMap.find(selected);
        if (effect != LedEffectMap.end()) {
            // The power saving choice sits above the effect code, starting at bit 6: effect 5 with
            // SavePower 1 gives 0x45. The mask keeps the result to one byte.
            LedEffect[p] = static_cast<std::uint8_t>(
                (static_cast<unsigned>(effect->second) | static_cast<unsigned>(SavePower) * 64u) &
                0xFFu);
        }
        // The scale is reversed: a stored value of 2 is sent as 4, and 6 or more as 0. The wide
        // subtraction avoids overflow with extreme values.
        LedBrightness[p] =
            static_cast<int>(std::clamp<long long>(6LL - mode.brightnessvalue, 0, 255));
        LedSpeed[p] = static_cast<std::uint8_t>(mode.frequencyvalue);
        LedDirection[p] = mode.directionsel;
        std::uint8_t mask = 0;
        for (int c = 0; c < kMouseLedColours; ++c) {
            LedColours[p][c] = MouseSwapRedBlue(mode.colours[c].colour);
            ColourEnables[c] = mode.colours[c].enabled;
            // Bit c stands for colour c, so colours 0 and 2 enabled give a mask of 5.
            if (mode.colours[c].enabled) mask |= static_cast<std::uint8_t>(1u << c);
        }
        LedColourMask[p] = mask;
    }
    EffectMask = config.LedEffectMask;
    for (int s = 0; s < kMouseStamps; ++s) Stamps[s] = config.ProfileStamps[s];
}

void CMouseDeviceLink::SelectButton(int position) {
    KeyPosition = position;
    KeyIndex = position >= 0 && position < kMouseKeySlots ? SendOrder[position] : -1;
}

// Both the group and the macro must match. The indexes are not checked here, so callers pass them
// through MapIndex and ValidKeyIndex first. The result points into the library and lasts only
// until its vectors change.
const MacroRecord* CMouseDeviceLink::FindLibraryMacro(int map, int keyIndex) const {
    if (!MacroGroups) return nullptr;
    const CDuiString& grp = KeyGrpGuid[map][keyIndex];
    const CDuiString& mac = KeyMacGuid[map][keyIndex];
    for (const MacroGroupRecord& group : *MacroGroups) {
        if (group.GrpGuid != grp) continue;
        for (const MacroRecord& macro : group.MacroInfo) {
            if (macro.MacroGuid == mac) return &macro;
        }
    }
    return nullptr;
}

// Several codes share an entry: 100 and 103 both give index 0. With the default three macros, 106
// to 110 give 3 to 7 and return null.
const MacroRecord* CMouseDeviceLink::FindBuiltinMacro(int code) const {
    int index = -1;
    if (code == 100) index = 0;
    if (code == 101) index = 1;
    if (code == kMouseCodeFire) index = 2;
    if (code >= 103 && code <= 110) index = code - 103;
    if (index < 0 || index >= static_cast<int>(BuiltinMacros.size())) return nullptr;
    return &BuiltinMacros[index];
}

// Queues the request as it stands. Nothing here resets it, so each setting must fill in the fields
// its own opcode needs.
void CMouseDeviceLink::Write() {
    commands_.Add(Request);
}

CommandBatch CMouseDeviceLink::TakeCommands() {
    return commands_.Take();
}

// Expects the caller to have set the key opcode and key index already, because the macro path
// queues that request itself. On return the caller's own Write sends either the plain key record
// or the macro data.
int CMouseDeviceLink::EncodeMouseKey(int code, int profile) {
    DeviceRequest& req = Request;
    if (MouseKeyRecordFor(code, req.keyRecord)) return 1;

    const bool library = code >= kMouseCodeMacro;
    const MacroRecord* macro = nullptr;
    if (ValidKeyIndex(KeyIndex)) {
        macro = library ? FindLibraryMacro(MapIndex(profile), KeyIndex) : FindBuiltinMacro(code);
    }
    // A binding whose macro is gone, or that has no events, becomes no function: never another
    // macro, never a slot left holding stale events.
    if (!macro || macro->macData.num == 0) {
        std::memset(req.keyRecord, 0, sizeof req.keyRecord);
        return 0;
    }

    std::uint8_t repeat = 0;
    if (library) {
        // Repeat types 0 and 1 pass through and anything else becomes 2. Built-in macros use 0,
        // except the fire function, which uses 1.
        repeat = macro->macData.rptType == 0 ? 0 : (macro->macData.rptType == 1 ? 1 : 2);
    } else if (code == kMouseCodeFire) {
        repeat = 1;
    }
    req.keyRecord[0] = 0x0A;
    req.keyRecord[1] = repeat;
    // The macro slot has the same number as the key, here and in macroId below, so no two keys
    // share a slot.
    req.keyRecord[2] = static_cast<std::uint8_t>(KeyIndex);
    req.keyRecord[3] = 0;
    // The key record must be queued before the lines below turn the same Request into a macro
    // write, or it would be lost.
    Write();

    req.opcode = kOpMacro;
    req.knobKey = 0;
    req.subOp = static_cast<std::uint8_t>(KeyIndex);
    req.macroId = static_cast<std::uint16_t>(KeyIndex);
    // Every macro goes with the device's own event codes: a built-in click left with the
    // editor's pointer codes would reach the mouse as a stream without events.
    ScratchMacro = RemapMouseMacroCodes(macro->macData);
    // The profile's fire value is added to every delay: the built-in 10 with a fire value of 40
    // becomes 50. Only the scratch copy changes, so the values do not add up over repeated sends.
    if (code == kMouseCodeFire) {
        const int fire = FireValue[ProfileIndex(profile)];
        const int n = ScratchMacro.num < kMacroMaxEvents ? ScratchMacro.num : kMacroMaxEvents;
        for (int i = 0; i < n; ++i) {
            const long long delay = static_cast<long long>(ScratchMacro.macDly[i]) + fire;
            ScratchMacro.macDly[i] = static_cast<std::int32_t>(
                std::clamp<long long>(delay, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max()));
        }
        FireFlag = 0;
    }
    req.macro = ScratchMacro;
    return 1;
}

// Cases that break reach the single Write at the end, while those that return queue nothing. The
// return value is 0 either way and does not tell the two apart.
int CMouseDeviceLink::SendMouseSetting(int type, int profile, int kind) {
    DeviceRequest& req = Request;
    const int p = ProfileIndex(profile);
    switch (type) {
        case kMouseSetValues:
            // Checked against the stamp count and used as given, since the stamps may cover more
            // profiles than the tables indexed by p.
            if (profile < 0 || profile >= kMouseStamps) return 0;
            req.opcode = kOpDeviceValues;
            req.profile = static_cast<std::uint8_t>(profile);
            switch (kind) {
                case 1:
                    req.subOp = kSubStamp;
                    req.stamps[profile] = Stamps[profile];
                    break;
                case 2:
                    req.subOp = kSubProfile;
                    break;
                case 3:
                    req.subOp = kSubSleep;
                    req.sleepSeconds = WireSeconds(SleepMinutes);
                    break;
                case 4:
                    // The mouse takes no power-down time (it only answers a read of it):
                    // nothing goes.
                    req.subOp = kSubPowerDown;
                    req.powerDownSeconds = WireSeconds(PowerDownMinutes);
                    return 0;
                case 5:
                    req.subOp = kSubSensorOptions;
                    req.sensorOptions = SensorOptions;
                    break;
                case 6:
                    req.subOp = kSubLiftOff;
                    req.liftOffCode = static_cast<std::uint8_t>(LiftOffCode);
                    break;
                default:
                    break;
            }
            break;
        case kMouseSetRate:
            req.opcode = kOpReportRate;
            req.rateCode = RateCode[p];
            break;
        case kMouseSetKey:
            // A position without a device key has nothing to send.
            if (!ValidKeyIndex(KeyIndex)) return 0;
            req.opcode = kOpKey;
            req.keyIndex = static_cast<std::uint16_t>(KeyIndex);
            req.knobKey = 0;
            std::memset(req.keyRecord, 0, sizeof req.keyRecord);
            // The result can be ignored: for a missing macro the record is cleared, and the Write
            // below sends the key with no function.
            EncodeMouseKey(KeyCodes[MapIndex(profile)][KeyIndex], profile);
            break;
        case kMouseSetKnob:
            req.opcode = kOpKnobKey;
            req.keyIndex = 0;
            req.knobKey = 1;
            req.keyRecord[0] = 0x05;
            req.keyRecord[1] = 0x01;
            break;
        case kMouseSetDpi: {
            req.opcode = kOpDpiTable;
            std::uint8_t mask = 0;
            std::uint32_t levels = 0;
            for (int k = 0; k < kMouseDpiStages; ++k) {
                if (StageEnabled[p][k]) mask |= static_cast<std::uint8_t>(1u << k);
                req.stageValues[k] = StageValue[p][k];
                // Each stage takes two bits, lowest stage first: levels 1, 2 and 0 pack to 1 + (2
                // << 2) = 9.
                levels |= (static_cast<std::uint32_t>(StageLevel[p][k]) & 3u) << (2 * k);
            }
            req.stageMask = mask;
            // Stages are counted from 0 here and from 1 on the wire.
            req.currentStage = static_cast<std::uint8_t>(CurrentStage[p] + 1);
            req.stageLevels = static_cast<std::int32_t>(levels);
            break;
        }
        case kMouseSetDpiColours:
            req.opcode = kOpColourTable;
            for (int k = 0; k < kMouseDpiStages; ++k) req.colours[k] = StageColour[p][k];
            break;
        case kMouseSetLighting:
            req.opcode = kOpLighting;
            req.mode = LedEffect[p];
            req.speed = LedSpeed[p];
            req.direction = static_cast<std::uint8_t>(LedDirection[p]);
            req.brightness = static_cast<std::uint8_t>(LedBrightness[p]);
            req.colourMask = LedColourMask[p];
            req.effectMask = EffectMask;
            for (int c = 0; c < kMouseLedColours; ++c) req.colours[c] = LedColours[p][c];
            break;
        default:
            return 0;
    }
    Write();
    return 0;
}

// Repeats the setting as a whole, so a macro button goes out as key record, macro, key record,
// macro, and not as two separate runs.
void CMouseDeviceLink::Repeat(int type, int profile, int kind) {
    for (int r = 0; r < RepeatCount; ++r) SendMouseSetting(type, profile, kind);
}

// Switches the profile first, then sends its contents. Apart from the buttons there are nine
// settings, so a repeat count of 4 queues 36 commands for them.
void CMouseDeviceLink::InitApply() {
    TALQ_LOG(LogCat::Apply, "mouse apply: profile " << int{CurrentProfile} << ", "
                                                 << (KeysOnly ? "buttons only" : "whole profile"));
    const int profile = CurrentProfile;
    const int savedPosition = KeyPosition;
    auto sendButtons = [&] {
        for (int i = 0; i < ButtonCount; ++i) {
            SelectButton(i);
            if (KeyIndex >= 0) Repeat(kMouseSetKey, profile, 0);
        }
        // Sending moves the selection through all the buttons, so the position selected before is
        // put back.
        SelectButton(savedPosition);
    };
    // This mode leaves out the profile switch and the stamp as well as the other settings.
    if (KeysOnly) {
        sendButtons();
        return;
    }
    Repeat(kMouseSetValues, profile, 2);
    Repeat(kMouseSetValues, profile, 1);
    Repeat(kMouseSetRate, profile, 0);
    sendButtons();
    Repeat(kMouseSetDpi, profile, 0);
    Repeat(kMouseSetDpiColours, profile, 0);
    Repeat(kMouseSetLighting, profile, 0);
    // The sleep time, the sensor options and the lift-off distance; the power-down time is
    // not one the mouse takes.
    for (int kind : {3, 5, 6}) Repeat(kMouseSetValues, profile, kind);
}

// The lighting mode is found through LedEffectMap, so a configuration has to be loaded first. Each
// of the three reads stands alone, and one that fails does not stop the next.
void CMouseDeviceLink::ReadMouseStatus(DeviceLink& link) {
    DeviceRequest req;
    req.opcode = kOpLighting;
    FoundLedMode = -1;
    if (link.Read(req)) {
        FoundLedMode = LedModeFromEffectCode(LedEffectMap, req.mode);
        if (FoundLedMode >= 0) FoundDirection = req.direction;
    }

    // The request doubles as the reply buffer, so it is cleared between reads to keep values of
    // one answer out of the next.
    req.ClearParameters();
    req.opcode = kOpDpiTable;
    FoundDpiStage = link.Read(req) ? DpiStageFromReport(req.currentStage) : -1;

    // A missing answer leaves the rate code 0, which names no rate.
    req.ClearParameters();
    req.opcode = kOpReportRate;
    FoundRateOption = -1;
    if (link.Read(req)) {
        const int code = req.rateCode;
        // Only these four codes are converted; any other leaves the option at -1.
        if (code == 1 || code == 2 || code == 4 || code == 8) {
            FoundRateOption = ReportRateIndexFromCode(code);
        }
    }
}

MouseLinkStatus ReadMouseLinkStatus(DeviceLink& link) {
    DeviceRequest req;
    req.opcode = kOpBleLink;
    MouseLinkStatus status;
    status.answered = link.Read(req) != 0;
    if (status.answered) {
        status.linkState = req.linkState;
        status.battery = req.battery;
        status.chipIndex = req.chipIndex;
    }
    return status;
}

bool ReadMouseProfile(DeviceLink& link, int& profile) {
    DeviceRequest req;
    req.opcode = kOpDeviceValues;
    req.subOp = kSubProfile;
    // Without an answer the caller's profile variable is left untouched.
    if (!link.Read(req)) return false;
    profile = req.profile < kMouseProfiles ? req.profile : 0;
    return true;
}

bool ReadMouseStamps(DeviceLink& link, std::uint16_t stamps[kMouseStamps]) {
    DeviceRequest req;
    req.opcode = kOpDeviceValues;
    req.subOp = kSubStamp;
    const bool ok = link.Read(req) != 0;
    // The array is filled even when the read fails, so the caller does not see old contents.
    for (int s = 0; s < kMouseStamps; ++s) stamps[s] = ok ? req.stamps[s] : 0;
    return ok;
}
