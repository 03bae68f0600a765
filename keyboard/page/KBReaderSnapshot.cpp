#include "keyboard/page/KBReaderSnapshot.h"

#include <cstdio>
#include <string>

namespace {

bool ReadKey(const KBReaderSnapshot::Key& key, int& normal, int& fn) {
    normal = key.normal;
    fn = key.fn;
    return key.present;
}

KBReaderSnapshot::Key KeyOf(const KBKeyRecord& rec) {
    return {true, rec.KBKey, rec.FnKey};
}

// "<row>_<column>" inside the matrix, as the key records name their position.
bool ParseMatrixPos(const CDuiString& text, int& row, int& column) {
    const std::wstring s(text.GetData());
    int r = -1, c = -1;
    wchar_t tail = 0;
    if (std::swscanf(s.c_str(), L"%d_%d%lc", &r, &c, &tail) != 2) return false;
    if (r < 0 || r >= kKBMatrixRows || c < 0 || c >= kKBMatrixCols) return false;
    row = r;
    column = c;
    return true;
}

}  // namespace

bool KBReaderSnapshot::KeyAtMatrix(int row, int column, int& normal, int& fn) const {
    if (row < 0 || row >= kKBMatrixRows || column < 0 || column >= kKBMatrixCols) {
        normal = fn = kKBCodeNoFunction;
        return false;
    }
    return ReadKey(matrix[row * kKBMatrixCols + column], normal, fn);
}

bool KBReaderSnapshot::KnobKey(bool up, int& normal, int& fn) const {
    return ReadKey(up ? knobUp : knobDown, normal, fn);
}

int KBReaderSnapshot::LightingModeForEffect(int effect) const {
    const auto it = modeOfEffect.find(effect);
    return it == modeOfEffect.end() ? 0 : it->second;
}

KBReaderSnapshot MakeKBReaderSnapshot(const CKBConfig& model, int slot, int ledMode) {
    KBReaderSnapshot s;
    s.slot = slot;
    s.ledMode = ledMode;
    if (CKBConfig::IsValidSlot(slot)) {
        const KBKeyMap& keys = model.slotKeyMaps[slot];
        // Map order: when two keys claim one position, the first by name answers, as a
        // search through the map would find it.
        for (const auto& [name, rec] : keys) {
            int row = 0, column = 0;
            if (!ParseMatrixPos(rec.matrixPos, row, column)) continue;
            KBReaderSnapshot::Key& k = s.matrix[row * kKBMatrixCols + column];
            if (!k.present) k = KeyOf(rec);
        }
        const CDuiString n = CDuiString(std::to_wstring(slot).c_str());
        if (auto it = keys.find(L"btn_KB_Scr_Up" + n); it != keys.end())
            s.knobUp = KeyOf(it->second);
        if (auto it = keys.find(L"btn_KB_Scr_Dn" + n); it != keys.end())
            s.knobDown = KeyOf(it->second);
    }
    // Ascending modes: an effect code shared by two modes names the lower one.
    for (const auto& [mode, effect] : model.LedEffectMap) s.modeOfEffect.emplace(effect, mode);
    return s;
}
