#include "keyboard/page/KBPageCtrl.h"

#include <algorithm>

namespace {

// Keyboard function codes that a key or the knob sends.
constexpr int kLedModeLoop = 0x132;
constexpr int kSpeedLoop = 0x133;
constexpr int kBrightLoop = 0x134;
constexpr int kLedOnOff = 0x135;
constexpr int kLedBrightUp = 0x13F;
constexpr int kLedBrightDn = 0x140;
constexpr int kLedSpeedUp = 0x141;
constexpr int kLedSpeedDn = 0x142;
constexpr int kLedColorLoop = 0x145;

constexpr int kMaxSpeed = 7;
constexpr int kMaxBrightness = 6;
// The mode that the lighting loop wraps after, and the "lights off" mode.
constexpr int kLastLoopMode = 8;

// One step of a level from 1 to max: step 0 is the loop key, which wraps to 1 after max (and
// from a bad value); +1 and -1 stop at the ends.
void StepLevel(int& level, int step, int max) {
    if (step == 0)
        level = level >= max || level < 1 ? 1 : level + 1;
    else
        level = std::clamp(level + step, 1, max);
}

// Changes the lighting of the keyboard's current slot by one lighting key; returns the mode the
// page shows afterwards, -1 when nothing may change.
int ApplyKeyboardLightingKey(CKBConfig& model, int slot, int mode, int code) {
    if (mode < 0 || mode >= kKBLedModeCount) return -1;
    KBLedMode* led = model.LightingOf(slot);
    if (!led) return -1;
    KBLedMode& rec = led[mode];
    switch (code) {
        case kLedModeLoop:
            mode = (mode >= kLastLoopMode) ? 0 : mode + 1;
            led[0].curselmode = mode;
            break;
        case kSpeedLoop: StepLevel(rec.frequencyvalue, 0, kMaxSpeed); break;
        case kLedSpeedUp: StepLevel(rec.frequencyvalue, 1, kMaxSpeed); break;
        case kLedSpeedDn: StepLevel(rec.frequencyvalue, -1, kMaxSpeed); break;
        case kBrightLoop: StepLevel(rec.brightnessvalue, 0, kMaxBrightness); break;
        case kLedBrightUp: StepLevel(rec.brightnessvalue, 1, kMaxBrightness); break;
        case kLedBrightDn: StepLevel(rec.brightnessvalue, -1, kMaxBrightness); break;
        case kLedOnOff:
            if (mode == kLastLoopMode) {
                mode = 0;
                led[0].curselmode = 0;
            }
            break;
        case kLedColorLoop:
            if (model.IsSingleColourMode(mode)) {
                const int at = mode == model.singleModeA ? model.singleColourA : model.singleColourB;
                if (at < 0 || at >= kKBLedColourCount) break;
                rec.colours[at].enabled = 0;
                rec.colours[(at + 1) % kKBLedColourCount].enabled = 1;
            }
            break;
        default:
            break;
    }
    return mode;
}

}  // namespace

CKBPageCtrl::CKBPageCtrl() {
    m_helper.Model = &m_model;
    // Readers find a snapshot from the start: no keys, slot 0, mode 0.
    PublishReaderSnapshot();
}

CKBPageCtrl::~CKBPageCtrl() {
    *m_alive = false;
}

void CKBPageCtrl::Attach(const Setup& setup) {
    m_hwnd = setup.hwnd;
    m_pm = setup.pm;
    m_tipWnd = setup.tipWnd;
    m_macroStore = setup.macroStore;
    m_link = setup.link;
    m_host = setup.host;
    m_skinFolder = setup.skinFolder;
    m_model.macroStore = m_macroStore;
    // Key names follow the keyboard layout in use now; the page and its model need them and
    // the macro library before the first keyboard is loaded.
    m_keyNames.BuildKeyNameTable();
    LoadLanguageTexts();
}

void CKBPageCtrl::Later(std::function<void()> fn) {
    PostUiTask([alive = m_alive, fn = std::move(fn)] {
        if (*alive) fn();
    });
}

void CKBPageCtrl::TellMacroLibraryChanged() {
    Later([this] {
        if (m_host) m_host->MacroLibraryChanged();
    });
}

void CKBPageCtrl::SetLanguageTexts(std::vector<TextPair> texts) {
    m_languageTexts = std::move(texts);
    LoadLanguageTexts();
    // The changed keys' caps are written in the language's words.
    MarkChangedKeys();
    RefreshScrollKeys();
}

void CKBPageCtrl::ShowKeyboard(const CDuiString& devicePath, const CDuiString& name,
                               const CDuiString& positionFolder) {
    m_devicePath = devicePath;
    m_deviceName = name;
    LoadPositionFiles(positionFolder);
}

void CKBPageCtrl::BeginSkinReload() {
    m_skinReloading = 1;
}

void CKBPageCtrl::EndSkinReload(const CDuiString& skinFolder) {
    m_skinFolder = skinFolder;
    m_skinReloading = 0;
}

void CKBPageCtrl::RequestApply(int kind, int slot) {
    if (HoldWhileLoading([this, kind, slot] { RequestApply(kind, slot); })) return;
    if (m_busy || !m_host || !m_host->KeyboardLinked()) return;
    m_pendingSlot = slot;
    m_pendingKind = kind;
    StartApplyThread((kind & 0x80) ? 1 : 0);
}

void CKBPageCtrl::ExpectFirstApply() {
    m_firstApply = 1;
}

void CKBPageCtrl::ApplyAfterConnect() {
    if (HoldWhileLoading([this] { ApplyAfterConnect(); })) return;
    // The link query that found the link holds the busy flag: the apply takes it over.
    m_busy = 0;
    StartApplyThread(1);
}

void CKBPageCtrl::PushAllProfiles(CMacroStore* store) {
    if (HoldWhileLoading([this, store] { PushAllProfiles(store); })) return;
    m_allProfilesPending = 1;
    ResolveMacroBindings(store);
    StartApplyThread(1);
}

void CKBPageCtrl::SetSleepTime(int minutes) {
    if (HoldWhileLoading([this, minutes] { SetSleepTime(minutes); })) return;
    // The model holds the new time before the apply that carries it to the keyboard starts;
    // while another apply runs, the time waits for its end.
    m_model.SleepTime = minutes;
    SendSleepChange();
}

bool CKBPageCtrl::BeginLinkQuery() {
    int expected = 0;
    return m_busy.compare_exchange_strong(expected, 1);
}

void CKBPageCtrl::EndLinkQuery() {
    // An apply that the query started holds the flag until it ends.
    m_busy = m_applyRunning ? 1 : 0;
    // What was kept while the query read goes now, unless an apply takes it at its end.
    if (!m_kept.empty()) Later([this] { RunKept(); });
}

// ---- The keyboard's reports

void CKBPageCtrl::OnDeviceSlotKey(int slot, bool showSlot) {
    if (HoldWhileLoading([this, slot, showSlot] { OnDeviceSlotKey(slot, showSlot); })) return;
    ++m_deviceSlotReports;
    m_model.curporfile = slot;
    m_currentSlot = slot;
    RefreshKeyPage();
    MarkChangedKeys();
    if (showSlot) SelectSlot(slot);
    m_deviceReportedSlot = 1;
    StartApplyThread(1);
}

void CKBPageCtrl::OnDeviceSlotChanged(int slot, int mode) {
    if (HoldWhileLoading([this, slot, mode] { OnDeviceSlotChanged(slot, mode); })) return;
    ++m_deviceSlotReports;
    SelectSlot(slot);
    if (KBLedMode* led = m_model.LightingOf(slot)) led[0].curselmode = mode;
    SelectLedMode(mode);
    RefreshKeyPage();
    MarkChangedKeys();
}

void CKBPageCtrl::OnDeviceModeChanged(int mode) {
    if (HoldWhileLoading([this, mode] { OnDeviceModeChanged(mode); })) return;
    if (KBLedMode* led = m_model.LightingOf(m_currentSlot)) led[0].curselmode = mode;
    SelectLedMode(mode);
}

void CKBPageCtrl::OnDeviceLightingKey(int code) {
    if (HoldWhileLoading([this, code] { OnDeviceLightingKey(code); })) return;
    const int mode = ApplyKeyboardLightingKey(m_model, m_currentSlot, m_currentLedMode, code);
    if (mode >= 0) SelectLedMode(mode);
}

void CKBPageCtrl::SetLiftOff(int value) {
    if (HoldWhileLoading([this, value] { SetLiftOff(value); })) return;
    m_model.liftOffValue = value;
}

void CKBPageCtrl::OnBleStatus(int liftOff) {
    if (HoldWhileLoading([this, liftOff] { OnBleStatus(liftOff); })) return;
    m_model.liftOffValue = liftOff;
    // The stored stamps are the page's own: an apply may be renewing them just now, and the
    // file then holds its passing stamp, which must not become the page's.
    const auto stamps = m_model.storedStamps;
    m_model.LoadDeviceFeature(m_devicePath);
    m_model.storedStamps = stamps;
}

void CKBPageCtrl::OnBleStamps(const std::array<std::uint16_t, kKBSlotCount>& stamps) {
    if (HoldWhileLoading([this, stamps] { OnBleStamps(stamps); })) return;
    m_deviceStamps = stamps;
}

void CKBPageCtrl::ForgetDeviceStamps() {
    // A keyboard that comes back may have been changed elsewhere meanwhile: its first full
    // apply pushes.
    m_deviceStamps = {};
}

void CKBPageCtrl::OnBleSlot(int slot) {
    if (HoldWhileLoading([this, slot] { OnBleSlot(slot); })) return;
    m_currentSlot = slot;
    m_model.curporfile = slot;
    PublishReaderSnapshot();
}

void CKBPageCtrl::OnBleSleepSeconds(int seconds) {
    if (HoldWhileLoading([this, seconds] { OnBleSleepSeconds(seconds); })) return;
    if (seconds < 60 || seconds > 3600) seconds = 60;
    m_model.SleepTime = seconds / 60;
}

void CKBPageCtrl::OnBlePowerDown(int value) {
    if (HoldWhileLoading([this, value] { OnBlePowerDown(value); })) return;
    m_model.PDTime = value;
}

void CKBPageCtrl::OnBleLightingHeader(int effect, std::uint16_t effectMask) {
    if (HoldWhileLoading([this, effect, effectMask] { OnBleLightingHeader(effect, effectMask); })) return;
    m_model.ledEffectMask = effectMask;
    const auto it = std::find_if(m_model.LedEffectMap.begin(), m_model.LedEffectMap.end(),
                                 [effect](const auto& entry) { return entry.second == effect; });
    if (it == m_model.LedEffectMap.end()) return;
    m_currentLedMode = it->first;
    if (KBLedMode* led = m_model.LightingOf(m_currentSlot)) led[0].curselmode = it->first;
    PublishReaderSnapshot();
}

void CKBPageCtrl::OnBleLightingRecord(const std::uint8_t* p) {
    if (m_loading) {
        // The record's bytes live in the caller's buffer: a copy is held.
        std::array<std::uint8_t, kBleLightingRecordBytes> copy{};
        std::copy(p, p + copy.size(), copy.begin());
        HoldWhileLoading([this, copy] { OnBleLightingRecord(copy.data()); });
        return;
    }
    if (p[0] < 1 || p[0] > 7) return;
    KBLedMode* led = m_model.LightingOf(m_currentSlot);
    if (!led || m_currentLedMode < 0 || m_currentLedMode >= kKBLedModeCount) return;
    KBLedMode& mode = led[m_currentLedMode];
    mode.frequencyvalue = p[0];
    mode.directionsel = p[1];
    mode.brightnessvalue = 6 - p[2];
    for (int j = 0; j < 7 && j < kKBLedColourCount; ++j) {
        mode.colours[j].enabled = (p[3] >> j) & 1;
        mode.colours[j].colour = 0xFF000000u + (static_cast<std::uint32_t>(p[5 + 3 * j]) << 16) +
                                 (static_cast<std::uint32_t>(p[4 + 3 * j]) << 8) + p[6 + 3 * j];
    }
}

// ---- Snapshot, lighting mode, texts

void CKBPageCtrl::PublishReaderSnapshot() {
    m_snapshot.Publish(MakeKBReaderSnapshot(m_model, m_currentSlot, m_currentLedMode));
}

void CKBPageCtrl::SelectLedMode(int mode) {
    if (mode < 0 || mode >= kKBLedModeCount) return;
    m_currentLedMode = mode;
    RefreshLedPanel();
    PublishReaderSnapshot();
}

CDuiString CKBPageCtrl::GetText(const CDuiString& id) const {
    for (const auto& [key, text] : m_messageTexts)
        if (key.CompareNoCase(id.GetData()) == 0) return text;
    return TextOrId(m_languageTexts, id);
}
