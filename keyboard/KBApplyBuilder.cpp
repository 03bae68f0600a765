/*
 * Turns the configuration model into a queue of device commands, either for one edited setting or
 * for a whole slot. The load methods copy the model into per-slot tables indexed by key position,
 * with the Fn layer stored behind the base layer. The build methods then read those tables, fill
 * the shared request req_ and queue it through Write, and TakeCommands hands over what was
 * gathered. A load has to come before a build, because knobKey_, knobFn_ and curKeyIndex_ decide
 * which table a macro lookup reads.
 */
#include "keyboard/KBApplyBuilder.h"

#include <algorithm>
#include <cstring>

#include "device/CommandTable.h"
#include "device/DeviceRequest.h"
#include "keyboard/KBConfig.h"
#include "keyboard/KeyNameTable.h"
#include "macro/MacroStore.h"
#include "platform/Log.h"

namespace {

using Record = std::array<std::uint8_t, 4>;

// Each argument is cut to its low eight bits and the fourth byte stays 0, so wider values have to
// be split by the caller.
Record Rec(int r0, int r1 = 0, int r2 = 0) {
    return {static_cast<std::uint8_t>(r0), static_cast<std::uint8_t>(r1),
            static_cast<std::uint8_t>(r2), 0};
}

// Consumer usages of 16 bits: low byte first.
Record Consumer(int usage) {
    // For example 0x183 becomes 04 83 01 00.
    return Rec(0x04, usage & 0xFF, (usage >> 8) & 0xFF);
}

// Index into the built-in macro list of the system's shortcut codes, or -1.
int BuiltInMacroIndex(int code) {
    // The result indexes builtInMacros. The codes do not map in sequence: 0x26F gives 5, between
    // 0x25E (4) and 0x260 (6), and no code gives 2.
    switch (code) {
        case 0x25B:
            return 0;
        case 0x25C:
            return 1;
        case 0x25D:
            return 3;
        case 0x25E:
            return 4;
        case 0x260:
            return 6;
        case 0x261:
            return 7;
        case 0x26F:
            return 5;
        default:
            return -1;
    }
}

// These codes also lie inside the plain key range 0x00 to 0xFE, so KeyRecordForCode has to ask
// here first; otherwise 0xE9 would go out as 02 E9 instead of 04 E9.
bool IsConsumerKey(int code) {
    switch (code) {
        case 0xB5:
        case 0xB6:
        case 0xB7:
        case 0xCD:
        case 0xE9:
        case 0xEA:
            return true;
        default:
            return false;
    }
}

// Saturates instead of wrapping: 10 minutes give 600, 1092 give 65520, 1093 (65580) are held at
// 65535, and negative minutes give 0. The product is formed in 64 bits so that a large setting
// cannot overflow before the clamp.
std::uint16_t Seconds(int minutes) {
    long long s = static_cast<long long>(minutes) * 60;
    return static_cast<std::uint16_t>(std::clamp<long long>(s, 0, 0xFFFF));
}

// Key index of a matrix position "%d_%d", or -1 ("Null1", empty, or outside the matrix).
int IndexOfPosition(const CDuiString& pos) {
    const std::wstring& s = pos.str();
    size_t sep = s.find(L'_');
    // Both sides of the underscore need at least one character, so "_5" and "2_" are refused.
    if (sep == std::wstring::npos || sep == 0 || sep + 1 >= s.size()) return -1;
    int row = 0, col = 0;
    for (size_t i = 0; i < sep; ++i) {
        // The limit is tested before the multiplication, so row never exceeds 10009 and a long run
        // of digits cannot overflow the int. The column loop works the same way.
        if (s[i] < L'0' || s[i] > L'9' || row > 1000) return -1;
        row = row * 10 + (s[i] - L'0');
    }
    for (size_t i = sep + 1; i < s.size(); ++i) {
        if (s[i] < L'0' || s[i] > L'9' || col > 1000) return -1;
        col = col * 10 + (s[i] - L'0');
    }
    // Only the upper bounds need a test, since digits alone cannot produce a negative number.
    // "2_5" becomes 2 * kKBMatrixCols + 5.
    if (row >= kKBMatrixRows || col >= kKBMatrixCols) return -1;
    return row * kKBMatrixCols + col;
}

// Has to hold before tables_ is indexed with a slot number taken from the model.
bool IsTableSlot(int slot) {
    return slot >= 0 && slot < kKBPageSlotCount;
}

// The system's own function codes and the three bytes that carry each.
struct FunctionRecord {
    int code;
    std::uint8_t r0, r1, r2;
};
// No code occurs twice, so the linear search in KeyRecordForCode does not depend on the order of
// the entries.
constexpr FunctionRecord kFunctionRecords[] = {
    {0x12C, 0x03, 0x01, 0x00}, {0x12D, 0x03, 0x02, 0x00}, {0x12E, 0x03, 0x04, 0x00},
    {0x12F, 0x04, 0xE2, 0x00}, {0x130, 0x05, 0x01, 0x00}, {0x131, 0x05, 0x81, 0x00},
    {0x143, 0x0B, 0x01, 0x00}, {0x144, 0x0B, 0x81, 0x00}, {0x132, 0x07, 0x01, 0x00},
    {0x133, 0x07, 0x02, 0x00}, {0x134, 0x07, 0x03, 0x00}, {0x135, 0x07, 0x04, 0x00},
    {0x13F, 0x07, 0x03, 0x01}, {0x140, 0x07, 0x03, 0x02}, {0x141, 0x07, 0x02, 0x01},
    {0x142, 0x07, 0x02, 0x02}, {0x145, 0x07, 0x06, 0x00}, {0x146, 0x07, 0x06, 0x01},
    {0x147, 0x07, 0x06, 0x02}, {0x148, 0x07, 0x06, 0x03}, {0x136, 0x09, 0x01, 0x00},
    {0x137, 0x09, 0x02, 0x00}, {0x138, 0x09, 0x03, 0x00}, {0x139, 0x09, 0x04, 0x00},
    {0x13A, 0x09, 0x04, 0x01}, {0x13D, 0x04, 0x6F, 0x00}, {0x13E, 0x04, 0x70, 0x00},
    {0x1E9, 0x0E, 0x01, 0x00}, {0x1EA, 0x0E, 0x02, 0x00}, {0x1EB, 0x0E, 0x03, 0x00},
};

// Consumer usages that the key-code space holds above 0xFF.
constexpr int kWideConsumerCodes[] = {0x183, 0x18A, 0x192, 0x194, 0x221, 0x223,
                                      0x224, 0x225, 0x226, 0x227, 0x22A};

}  // namespace

// Maps a key code to its four-byte record by trying the special codes first, then the ranges and
// tables; a code nothing claims yields an all-zero record. keyIndex matters only for the built-in
// macros, whose record refers to the key.
Record KeyRecordForCode(int code, int keyIndex) {
    if (code == kKBCodeNoFunction) return Rec(0);
    if (IsConsumerKey(code)) return Rec(0x04, code);
    if (code == kKBCodeFn) return Rec(0x0C, 0x01);
    if (code >= 0x00 && code <= 0xFE) return Rec(0x02, code);
    for (const FunctionRecord& f : kFunctionRecords)
        if (f.code == code) return Rec(f.r0, f.r1, f.r2);
    for (int usage : kWideConsumerCodes)
        if (usage == code) return Consumer(code);
    // Nine consecutive codes are split into two one-based numbers from 1 to 3. 0x1E5 has n = 5, so
    // it gives 5 / 3 + 1 = 2 and 5 % 3 + 1 = 3, which is 0D 02 03 00.
    if (code >= 0x1E0 && code <= 0x1E8) {
        int n = code - 0x1E0;
        return Rec(0x0D, n / 3 + 1, n % 3 + 1);
    }
    if (BuiltInMacroIndex(code) >= 0) return Rec(0x0A, 0x00, keyIndex & 0xFF);
    return Rec(0);  // unused codes, macro codes (looked up by the builder), the unset extra key
}

// Compares only the start of the name, so the slot number at its end is ignored: "btn_KB_Scr2_Dn1"
// gives 3. The order of the tests is free, because none of the four prefixes begins another.
int KnobIndexOfName(const CDuiString& name) {
    if (name.Find(L"btn_KB_Scr2_Up") == 0) return 2;
    if (name.Find(L"btn_KB_Scr2_Dn") == 0) return 3;
    if (name.Find(L"btn_KB_Scr_Up") == 0) return 0;
    if (name.Find(L"btn_KB_Scr_Dn") == 0) return 1;
    return -1;
}

// Inverse of KnobIndexOfName with the slot appended: index 2 in slot 1 gives "btn_KB_Scr2_Up1".
// The mask folds an index outside 0 to 3 back into that range.
CDuiString KnobKeyName(int knobIndex, int slot) {
    static const wchar_t* const kBases[kKBKnobKeys] = {L"btn_KB_Scr_Up", L"btn_KB_Scr_Dn",
                                                       L"btn_KB_Scr2_Up", L"btn_KB_Scr2_Dn"};
    CDuiString s;
    s.Format(L"%s%d", kBases[knobIndex & 3], slot);
    return s;
}

// Gives the tables their full size at once, so the build methods can index them even before a
// profile is loaded.
CKBApplyBuilder::CKBApplyBuilder() {
    for (int s = 0; s < kKBPageSlotCount; ++s) ResetTables(s);
}

// Assigning a fresh SlotTables also resets the knob entries, but it drops the sizes of the key
// tables. They must be assigned again before anything indexes them.
void CKBApplyBuilder::ResetTables(int slot) {
    SlotTables& t = tables_[slot];
    t = SlotTables();
    t.codes.assign(kKBKeyTableSize, 0);
    t.defaults.assign(kKBKeyTableSize, 0);
    t.grpGuids.assign(kKBKeyTableSize, CDuiString());
    t.macGuids.assign(kKBKeyTableSize, CDuiString());
    t.memMacIds.assign(kKBKeyTableSize, 0);
}

// Must run before LoadLighting, which takes the effect code from ledMap_. AdoptDeviceLighting
// searches the same map in the other direction.
void CKBApplyBuilder::LoadLedMap(const CKBConfig& config) {
    ledMap_ = config.LedEffectMap;
    effectMask_ = config.ledEffectMask;
}

// Converts the selected mode of one slot into the form the lighting command sends. A slot without
// a lighting block keeps what was loaded before.
void CKBApplyBuilder::LoadLighting(const CKBConfig& config, int slot) {
    const KBLedMode* block = config.LightingOf(slot);
    if (!block) return;
    const int mode = config.SelectedMode(slot);
    const KBLedMode& m = block[mode];
    SlotLighting& l = lighting_[slot];
    auto effect = ledMap_.find(mode);
    // A mode missing from the map leaves the slot's earlier effect code in place.
    if (effect != ledMap_.end()) l.effect = effect->second;
    // Files and imports may carry any integer; the device counts 0 to 6.
    l.brightness = 6 - std::clamp(m.brightnessvalue, 0, kKBMaxBrightness);
    l.speed = static_cast<std::uint8_t>(m.frequencyvalue);
    l.direction = m.directionsel;

    // In the single-colour modes only the chosen colour counts as enabled.
    int single = -1;
    auto code = config.LedEffectMap.find(mode);
    std::uint8_t modeCode = code == config.LedEffectMap.end() ? 0 : code->second;
    // The mode number and its effect code must both match. If the map gives this mode another
    // code, the colours' own enabled flags count instead.
    if (mode == config.singleModeA && modeCode == 0x81) single = config.singleColourA;
    if (mode == config.singleModeB && modeCode == 0x84) single = config.singleColourB;
    l.colourMask = 0;
    // Bit j stands for colour j: colours 0 and 2 enabled give mask 5, while a single colour 3
    // gives mask 8 whatever the stored flags say.
    for (int j = 0; j < kKBLedColourCount; ++j) {
        bool enabled = single >= 0 ? (j == single) : m.colours[j].enabled != 0;
        if (enabled) l.colourMask = static_cast<std::uint8_t>(l.colourMask | (1u << j));
        // For example 0x00112233 becomes 0x00332211; the middle and top bytes stay where they are.
        std::uint32_t c = m.colours[j].colour;
        // Red and blue swap places, so the wire order becomes green, red, blue.
        l.colours[j] = (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
    }
}

// Copies one key's record into the slot's tables, base and Fn layer together. Knob keys go to
// their own arrays by knob index, all others to the key tables by matrix position; a key that
// resolves to neither is left out.
void CKBApplyBuilder::PlaceKey(int slot, const CDuiString& name, const KBKeyRecord& rec,
                               const KBKeyRecord& tmpl, const CKBConfig& config) {
    SlotTables& t = tables_[slot];
    if (name.Find(L"btn_KB_Scr") >= 0) {
        int i = KnobIndexOfName(name);
        // The full name is compared because the index ignores the slot number: in slot 0 a record
        // named "btn_KB_Scr_Up1" is skipped and cannot overwrite that slot's own knob entry.
        if (i < 0 || name != KnobKeyName(i, slot)) return;  // another slot's knob key
        t.knobCodes[i] = rec.KBKey;
        t.knobFnCodes[i] = rec.FnKey;
        t.knobGrpGuids[i] = rec.grpGuid;
        t.knobMacGuids[i] = rec.macGuid;
        t.knobMemMacIds[i] = rec.MemMacId;
        // The Fn layer's macro references follow the base layer's in the same arrays. FindKeyMacro
        // and MemMacIdOf add the same offset when knobFn_ is set.
        t.knobGrpGuids[i + kKBKnobKeys] = rec.FnGrpGuid;
        t.knobMacGuids[i + kKBKnobKeys] = rec.FnMacGuid;
        t.knobMemMacIds[i + kKBKnobKeys] = rec.FnMemMacId;
        return;
    }
    // The record's own position wins; the lookup by ownCode serves only records that carry none.
    int idx = IndexOfPosition(rec.matrixPos.IsEmpty() ? config.GetMatrixPosByCode(rec.ownCode)
                                                      : CDuiString(rec.matrixPos));
    if (idx < 0) return;
    t.codes[idx] = rec.KBKey;
    t.defaults[idx] = tmpl.KBKey;
    t.grpGuids[idx] = rec.grpGuid;
    t.macGuids[idx] = rec.macGuid;
    t.memMacIds[idx] = rec.MemMacId;
    int fn = idx + kKBFnLayerOffset;
    t.codes[fn] = rec.FnKey;
    t.defaults[fn] = tmpl.FnKey;
    t.grpGuids[fn] = rec.FnGrpGuid;
    t.macGuids[fn] = rec.FnMacGuid;
    t.memMacIds[fn] = rec.FnMemMacId;
}

// Prepares a single-setting command: it takes over the general values and lighting, then looks up
// the key called keyName and refreshes its table entries. The outcome is left in knobKey_, knobFn_
// and curKeyIndex_, from which BuildKeyboardCommand works.
void CKBApplyBuilder::LoadProfile(CKBConfig& config, CMacroStore* macroStore) {
    // Only a pointer into the store is kept, so the store must outlive the macro lookups made
    // while commands are built.
    groups_ = macroStore ? &macroStore->groups : nullptr;
    sleepMinutes_ = config.SleepTime;
    curSlot_ = static_cast<std::uint8_t>(config.curporfile);
    stamps_ = config.storedStamps;
    LoadLedMap(config);
    LoadLighting(config, config.curporfile);

    // Cleared before the early returns below, so that a key that is not found leaves index -1.
    // BuildKeyboardCommand then refuses types 4 and 5 instead of sending the key chosen last time.
    knobKey_ = 0;
    knobFn_ = 0;
    curKeyIndex_ = -1;
    const int slot = config.curporfile;
    if (!IsTableSlot(slot)) return;
    const KBKeyMap& map = config.slotKeyMaps[slot];
    auto it = map.find(keyName);
    if (it == map.end()) return;
    const KBKeyRecord& rec = it->second;
    const bool fnLayer = config.EditsFnLayer();
    SlotTables& t = tables_[slot];
    if (keyName.Find(L"btn_KB_Scr") >= 0) {
        int i = KnobIndexOfName(keyName);
        if (i < 0) return;
        knobKey_ = 1;
        knobFn_ = fnLayer ? 1 : 0;
        curKeyIndex_ = i;
        // Both layers are refreshed here; knobFn_ decides later which of them is sent.
        t.knobCodes[i] = rec.KBKey;
        t.knobFnCodes[i] = rec.FnKey;
        t.knobGrpGuids[i] = rec.grpGuid;
        t.knobMacGuids[i] = rec.macGuid;
        t.knobMemMacIds[i] = rec.MemMacId;
        t.knobGrpGuids[i + kKBKnobKeys] = rec.FnGrpGuid;
        t.knobMacGuids[i + kKBKnobKeys] = rec.FnMacGuid;
        t.knobMemMacIds[i + kKBKnobKeys] = rec.FnMemMacId;
        return;
    }
    int idx = IndexOfPosition(rec.matrixPos.IsEmpty() ? config.GetMatrixPosByCode(rec.ownCode)
                                                      : CDuiString(rec.matrixPos));
    if (idx < 0) return;  // a key without a matrix position is never sent
    // Unlike a knob key, a matrix key has only the edited layer refreshed, and its index already
    // includes the layer offset. Later lookups therefore need no layer flag for it.
    if (fnLayer) {
        idx += kKBFnLayerOffset;
        t.codes[idx] = rec.FnKey;
        t.grpGuids[idx] = rec.FnGrpGuid;
        t.macGuids[idx] = rec.FnMacGuid;
        t.memMacIds[idx] = rec.FnMemMacId;
    } else {
        t.codes[idx] = rec.KBKey;
        t.grpGuids[idx] = rec.grpGuid;
        t.macGuids[idx] = rec.macGuid;
        t.memMacIds[idx] = rec.MemMacId;
    }
    curKeyIndex_ = idx;
}

// Prepares a full push by rebuilding the tables of all page slots. Over Bluetooth LE it first
// replaces macro bindings in config with the template's keys, and it returns true when that
// changed the model, so the caller knows its own copy is out of date.
bool CKBApplyBuilder::LoadKeyMaps(CKBConfig& config, CMacroStore* macroStore,
                                  const KeyNameTable& keyNames) {
    groups_ = macroStore ? &macroStore->groups : nullptr;
    const bool bleUp = overBle;
    bool cleared = false;
    for (int s = 0; s < kKBPageSlotCount; ++s) {
        ResetTables(s);
        for (auto& [name, rec] : config.slotKeyMaps[s]) {
            // A key without a template keeps the default record, whose values then serve as its
            // defaults and as the replacement for a macro binding.
            KBKeyRecord tmpl;
            auto t = config.KBKeyTemplate.find(name);
            if (t != config.KBKeyTemplate.end()) tmpl = t->second;
            if (bleUp && (IsMacroCode(rec.KBKey) || IsMacroCode(rec.FnKey))) {
                // The bridge carries no macros: the binding goes, in the model too.
                const KBKeyRecord before = rec;
                // Each layer is handled on its own, so a macro on the Fn layer does not cost the
                // key its base assignment. The macro ids go together with the code, leaving no
                // reference to the dropped macro.
                if (IsMacroCode(rec.KBKey)) {
                    rec.KBKey = tmpl.KBKey;
                    rec.text = keyNames.GetKeyDisplayName(rec.KBKey, config.extKeys);
                    rec.MemMacId = 0;
                    rec.grpGuid.Empty();
                    rec.macGuid.Empty();
                }
                if (IsMacroCode(rec.FnKey)) {
                    rec.FnKey = tmpl.FnKey;
                    rec.FnText = keyNames.GetKeyDisplayName(rec.FnKey, config.extKeys);
                    rec.FnMemMacId = 0;
                    rec.FnGrpGuid.Empty();
                    rec.FnMacGuid.Empty();
                }
                // Compared as a whole because the template may restore exactly the same record, in
                // which case there is no change to report.
                if (!(rec == before)) cleared = true;
            }
            // Comes after the replacement, so the tables receive the key that took the macro's
            // place.
            PlaceKey(s, name, rec, tmpl, config);
        }
    }
    // A push also sends the current slot and the sleep time, so take them here too.
    curSlot_ = static_cast<std::uint8_t>(config.curporfile);
    sleepMinutes_ = config.SleepTime;
    stamps_ = config.storedStamps;
    LoadLedMap(config);
    LoadLighting(config, config.curporfile);
    return cleared;
}

// Rebuilds only the key tables. Unlike LoadKeyMaps it leaves macro bindings, lighting, stamps,
// sleep time and the macro library pointer as they are.
void CKBApplyBuilder::ReloadKeyMaps(const CKBConfig& config) {
    for (int s = 0; s < kKBPageSlotCount; ++s) {
        ResetTables(s);
        for (const auto& [name, rec] : config.slotKeyMaps[s]) {
            KBKeyRecord tmpl;
            auto t = config.KBKeyTemplate.find(name);
            if (t != config.KBKeyTemplate.end()) tmpl = t->second;
            PlaceKey(s, name, rec, tmpl, config);
        }
    }
}

// Returns the macro bound to a key, as a pointer into the store's groups, or null. The meaning of
// keyIndex follows knobKey_: a knob number with the layer taken from knobFn_, or an index into the
// key tables that already includes the layer.
const MacroRecord* CKBApplyBuilder::FindKeyMacro(int slot, int keyIndex) const {
    if (!groups_ || groups_->empty() || !IsTableSlot(slot)) return nullptr;
    const SlotTables& t = tables_[slot];
    KBText grp, mac;
    if (knobKey_) {
        if (keyIndex < 0 || keyIndex >= kKBKnobKeys) return nullptr;
        int i = keyIndex + (knobFn_ ? kKBKnobKeys : 0);
        grp = t.knobGrpGuids[i];
        mac = t.knobMacGuids[i];
    } else {
        if (keyIndex < 0 || keyIndex >= kKBKeyTableSize) return nullptr;
        grp = t.grpGuids[keyIndex];
        mac = t.macGuids[keyIndex];
    }
    // Only the macro the key names: a binding whose macro left the library sends no function,
    // never some other macro.
    for (const auto& g : *groups_) {
        if (g.GrpGuid != grp) continue;
        for (const auto& m : g.MacroInfo)
            if (m.MacroGuid == mac) return &m;
        // The first group with the right id settles the search; later groups are not tried.
        return nullptr;
    }
    return nullptr;
}

// Uses the same index rules as FindKeyMacro, so both must be called under the same knobKey_ and
// knobFn_. An index out of range gives 0.
int CKBApplyBuilder::MemMacIdOf(int slot, int keyIndex) const {
    if (!IsTableSlot(slot)) return 0;
    const SlotTables& t = tables_[slot];
    if (knobKey_) {
        if (keyIndex < 0 || keyIndex >= kKBKnobKeys) return 0;
        return t.knobMemMacIds[keyIndex + (knobFn_ ? kKBKnobKeys : 0)];
    }
    if (keyIndex < 0 || keyIndex >= kKBKeyTableSize) return 0;
    return t.memMacIds[keyIndex];
}

// Fills req_.keyRecord for one code. Unless recordOnly is set, a macro key needs two commands:
// this method queues the key command itself, then turns req_ into the macro upload, which the
// caller's own Write queues. The caller must therefore set opcode, knobKey and keyIndex
// beforehand. Returns 0 only when a macro code has no macro with events behind it.
int CKBApplyBuilder::EncodeKeyAction(int code, int slot, bool recordOnly) {
    DeviceRequest& req = req_;
    // Without this, a binding whose macro is missing would go out with the record of the key
    // encoded before it.
    std::memset(req.keyRecord, 0, sizeof(req.keyRecord));

    int builtIn = BuiltInMacroIndex(code);
    if (builtIn >= 0) {
        Record r = KeyRecordForCode(code, curKeyIndex_);
        std::memcpy(req.keyRecord, r.data(), 4);
        // If no built-in macro is loaded for this index, the key command goes out alone.
        if (!recordOnly && builtIn < static_cast<int>(builtInMacros.size())) {
            // Has to happen before opcode and the fields after it change, or the key command would
            // be lost.
            Write(false);
            req.opcode = kOpMacro;
            req.knobKey = 0;
            req.subOp = r[2];
            req.macroId = static_cast<std::uint16_t>(curKeyIndex_);
            req.macro = RemapMacroCodes(builtInMacros[builtIn].macData);
        }
        return 1;
    }

    if (IsMacroCode(code)) {
        const MacroRecord* macro = FindKeyMacro(slot, curKeyIndex_);
        if (!macro || macro->macData.num == 0) return 0;
        int m = 0;
        // Repeat types 0 and 1 pass unchanged and every other value becomes 2. Knob keys always
        // get 0, whatever the macro says.
        if (!knobKey_) m = macro->macData.rptType == 0 ? 0 : (macro->macData.rptType == 1 ? 1 : 2);
        auto memSlot = static_cast<std::uint8_t>(MemMacIdOf(slot, curKeyIndex_));
        req.keyRecord[0] = 0x0A;
        req.keyRecord[1] = static_cast<std::uint8_t>(m);
        req.keyRecord[2] = memSlot;
        if (!recordOnly) {
            Write(false);
            req.opcode = kOpMacro;
            req.knobKey = 0;
            req.subOp = memSlot;
            req.macroId = static_cast<std::uint16_t>(curKeyIndex_);
            req.macro = RemapMacroCodes(macro->macData);
        }
        return 1;
    }

    Record r = KeyRecordForCode(code, curKeyIndex_);
    std::memcpy(req.keyRecord, r.data(), 4);
    return 1;
}

// Works on a copy, so the macro in the library keeps its own codes. Each value is translated once:
// 0xF1 becomes 0xE8 and is not looked at again, and 0xF7 passes unchanged.
MacroDataBlock CKBApplyBuilder::RemapMacroCodes(const MacroDataBlock& macro) {
    MacroDataBlock out = macro;
    // Keeps the loop inside macVal even when num claims more events than the block can hold.
    int n = std::min<int>(out.num, kMacroMaxEvents);
    for (int i = 0; i < n; ++i) {
        std::uint8_t& v = out.macVal[i];
        switch (v) {
            case 0xF1:
                v = 0xE8;
                break;
            case 0xF2:
                v = 0xEA;
                break;
            case 0xF3:
                v = 0xE9;
                break;
            case 0xF4:
                v = 0xEB;
                break;
            case 0xF5:
                v = 0xEC;
                break;
            case 0xF6:
                v = 0xFE;
                break;
            case 0xF8:
                v = 0xFD;
                break;
            default:
                break;
        }
    }
    return out;
}

// Queues the command for one setting from values loaded earlier; kind is used by type 2 alone. The
// result is 0 on every path, so it does not tell whether anything was queued.
int CKBApplyBuilder::BuildKeyboardCommand(int type, int slot, int kind) {
    DeviceRequest& req = req_;
    switch (type) {
        case 2: {
            if (!CKBConfig::IsValidSlot(slot)) return 0;
            req.opcode = kOpDeviceValues;
            req.profile = static_cast<std::uint8_t>(slot);
            switch (kind) {
                case 1:
                    req.subOp = kSubStamp;
                    req.stamps[slot] = stamps_[slot];
                    break;
                case 2:
                    req.subOp = kSubProfile;
                    break;
                case 3:
                    req.subOp = kSubSleep;
                    req.sleepSeconds = Seconds(sleepMinutes_);
                    break;
                case 4:
                    req.subOp = kSubPowerDown;
                    req.powerDownSeconds = Seconds(powerDownMinutes);
                    break;
                default:
                    break;
            }
            break;
        }
        // Types 4 and 5 exclude each other through knobKey_: a request whose type does not fit the
        // key chosen by LoadProfile queues nothing.
        case 4: {
            if (!IsTableSlot(slot) || knobKey_ || curKeyIndex_ < 0 ||
                curKeyIndex_ >= kKBKeyTableSize)
                return 0;
            req.opcode = kOpKey;
            req.keyIndex = static_cast<std::uint16_t>(curKeyIndex_);
            req.knobKey = 0;
            EncodeKeyAction(tables_[slot].codes[curKeyIndex_], slot, false);
            break;
        }
        case 5: {
            if (!IsTableSlot(slot) || !knobKey_ || curKeyIndex_ < 0 || curKeyIndex_ >= kKBKnobKeys)
                return 0;
            req.opcode = kOpKnobKey;
            req.knobKey = 1;
            const SlotTables& t = tables_[slot];
            int code = knobFn_ ? t.knobFnCodes[curKeyIndex_] : t.knobCodes[curKeyIndex_];
            // The command numbers Fn knobs from kKBKnobFnOffset, while curKeyIndex_ stays the
            // plain knob number that the table lookups expect.
            req.keyIndex =
                static_cast<std::uint16_t>(curKeyIndex_ + (knobFn_ ? kKBKnobFnOffset : 0));
            EncodeKeyAction(code, slot, false);
            break;
        }
        // Sends what LoadLighting stored for this slot. The load methods fill only the current
        // slot's entry, so another slot would send older values.
        case 9: {
            if (!CKBConfig::IsLightingSlot(slot)) return 0;
            const SlotLighting& l = lighting_[slot];
            req.opcode = kOpLighting;
            req.mode = l.effect;
            req.speed = l.speed;
            req.direction = static_cast<std::uint8_t>(l.direction);
            req.brightness = static_cast<std::uint8_t>(l.brightness);
            req.colourMask = l.colourMask;
            for (int j = 0; j < kKBLedColourCount; ++j) req.colours[j] = l.colours[j];
            req.effectMask = effectMask_;
            break;
        }
        default:
            return 0;
    }
    // Effects beyond the keyboard's eight lighting records send the header alone.
    Write(false);
    return 0;
}

// There are two sources: a run of key records comes from directRecords_ and starts at key
// directIndex_, everything else comes from req_. The matching one must be filled before the call.
void CKBApplyBuilder::Write(bool directKeys) {
    if (directKeys) {
        commands_.AddKeyRun(directIndex_, directRecords_, sizeof(directRecords_));
    } else {
        commands_.Add(req_);
    }
}

CommandBatch CKBApplyBuilder::TakeCommands() {
    return commands_.Take();
}

// A repeatCount of 0 or less queues nothing.
void CKBApplyBuilder::WriteRepeated(bool directKeys) {
    for (int i = 0; i < repeatCount; ++i) Write(directKeys);
}

// Queues all knob keys of one layer. The selection fields are set as well as the request, because
// EncodeKeyAction finds a knob's macro through them.
void CKBApplyBuilder::SendKnobKeys(int slot, bool fnLayer) {
    DeviceRequest& req = req_;
    knobKey_ = 1;
    knobFn_ = fnLayer ? 1 : 0;
    const SlotTables& t = tables_[slot];
    for (int i = 0; i < kKBKnobKeys; ++i) {
        curKeyIndex_ = i;
        // Set again for every knob, since a macro on the previous one has turned req_ into a macro
        // upload with knobKey 0.
        req.opcode = kOpKnobKey;
        req.knobKey = 1;
        req.keyIndex = static_cast<std::uint16_t>(i + (fnLayer ? kKBKnobFnOffset : 0));
        EncodeKeyAction(fnLayer ? t.knobFnCodes[i] : t.knobCodes[i], slot, false);
        WriteRepeated();
    }
    // Back to matrix keys; otherwise the key loop in InitApply would look up its macros in the
    // knob arrays.
    knobKey_ = 0;
    knobFn_ = 0;
}

// Queues the push of the current slot and expects LoadKeyMaps to have run. A full push sends slot,
// stamp, knob keys, key records, macros, lighting and sleep time in that order; with
// keysAndMacrosOnly set, only the knob keys, key records and macros remain.
void CKBApplyBuilder::InitApply() {
    const int slot = curSlot_;
    TALQ_LOG(LogCat::Apply,
             "keyboard push: slot " << slot << (keysAndMacrosOnly ? ", keys and macros" : ""));
    if (!IsTableSlot(slot)) return;
    const bool full = keysAndMacrosOnly == 0;
    if (full) {
        for (int i = 0; i < repeatCount; ++i) BuildKeyboardCommand(2, slot, 2);
        for (int i = 0; i < repeatCount; ++i) BuildKeyboardCommand(2, slot, 1);
    }
    SendKnobKeys(slot, true);
    SendKnobKeys(slot, false);

    macroKeys_.clear();
    const SlotTables& t = tables_[slot];
    // Covers base and Fn layer in runs of kKBDirectRun keys. The inner loop does not test for the
    // end of the table, so kKBKeyTableSize must be a whole multiple of the run length.
    for (int start = 0; start < kKBKeyTableSize; start += kKBDirectRun) {
        for (int k = 0; k < kKBDirectRun; ++k) {
            int idx = start + k;
            curKeyIndex_ = idx;
            // Only the record is wanted here: with recordOnly false, macro keys would queue their
            // own commands in the middle of a run. Their keys are noted in macroKeys_ and the
            // macro data follows after all runs.
            EncodeKeyAction(t.codes[idx], slot, true);
            // Each key takes four bytes, so the third key of a run (k = 2) fills bytes 8 to 11.
            std::memcpy(directRecords_ + 4 * k, req_.keyRecord, 4);
            if (IsMacroCode(t.codes[idx])) macroKeys_.push_back(idx);
        }
        directIndex_ = static_cast<std::uint16_t>(start);
        WriteRepeated(true);
    }

    // A full push over Bluetooth LE is the one case that leaves the macro data out.
    if (!full || !overBle) SendKeyMacros();

    if (full) {
        for (int i = 0; i < repeatCount; ++i) BuildKeyboardCommand(9, slot, 0);
        for (int i = 0; i < repeatCount; ++i) BuildKeyboardCommand(2, slot, 3);
    }
}

// Uploads the macros of the keys that InitApply noted, each queued once regardless of repeatCount.
// knobKey_ is cleared because the noted numbers are indexes into the key tables.
void CKBApplyBuilder::SendKeyMacros() {
    DeviceRequest& req = req_;
    const int slot = curSlot_;
    knobKey_ = 0;
    for (int key : macroKeys_) {
        const MacroRecord* macro = FindKeyMacro(slot, key);
        // The record of such a key has already gone out as zeros, so there is nothing to upload
        // for it.
        if (!macro || macro->macData.num == 0) continue;
        req.keyIndex = static_cast<std::uint16_t>(key);
        req.macroId = static_cast<std::uint16_t>(key);
        req.opcode = kOpMacro;
        req.knobKey = 0;
        req.subOp = static_cast<std::uint8_t>(MemMacIdOf(slot, key));
        req.macro = RemapMacroCodes(macro->macData);
        Write(false);
    }
}

// Takes over the lighting read from the keyboard by looking for the mode whose effect code it
// reported. Returns that mode, or -1 with config unchanged when the read failed or no mode fits.
// Without a lighting block for the current slot the mode is still returned, but nothing is stored.
int CKBApplyBuilder::AdoptDeviceLighting(CKBConfig& config, bool readOk, std::uint8_t effect,
                                         std::uint8_t colourBits) {
    if (!readOk) return -1;
    int mode = -1;
    // If several modes share an effect code, the first one in the map's order is taken.
    for (const auto& [m, code] : ledMap_) {
        // 0: a mode this keyboard has no effect for.
        if (code != 0 && code == effect && m >= 0 && m < kKBLedModeCount) {
            mode = m;
            break;
        }
    }
    if (mode < 0) return -1;
    config.UpdateSingleColourModes();
    KBLedMode* block = config.LightingOf(config.curporfile);
    if (!block) return mode;
    // The selection is stored in entry 0 of the block, whichever mode it names.
    block[0].curselmode = mode;
    // Bit 7 is dropped first: 0x94 becomes 0x14. Shifting that by 4 leaves 1, while shifting by 2
    // leaves 5, so only colour 4 ends up enabled.
    const unsigned bits = static_cast<unsigned>(colourBits) & 0x7F;
    // With no colour bit reported, the colours stored for the mode stay as they are, so it is not
    // left without a colour.
    if (config.IsSingleColourMode(mode) && bits != 0) {
        // Exactly one colour: the highest bit set among the low seven.
        for (int i = 0; i < kKBLedColourCount; ++i)
            block[mode].colours[i].enabled = (bits >> i) == 1 ? 1 : 0;
    }
    return mode;
}
