/*
 * Shows or hides the lighting panel's controls according to a mode's list of text pieces, and runs
 * the file dialogs for exporting and importing keyboard configurations. The visibility half pairs
 * a fixed table of control names with the pieces by position, so table order and list layout must
 * change together. The dialog half picks a path, has the model write it or the import reader parse
 * it, and reports failures in a message to the owner window.
 */
#include "keyboard/page/KBPageHelper.h"

#include <climits>
#include <cwchar>

#include "keyboard/KBConfig.h"
#include "platform/Log.h"
#include "platform/TextCodec.h"
#include "toolkit/UIManager.h"
#include "toolkit/UIlib.h"
#include "ui/FileExchange.h"
#include "ui/MsgWnd.h"

namespace {

// The pieces before this index are skipped when controls are shown or hidden.
constexpr int kFirstEntry = 3;

// The 3 skipped pieces plus one for each of the table's 35 entries, so the last entry reads piece
// 37; adding an entry means raising this too.
constexpr int kListLength = 38;

// Numbers from zero: a count of 7 gives suffixes 0 to 6.
std::vector<CDuiString> Names(const wchar_t* base, int count) {
    std::vector<CDuiString> out;
    for (int i = 0; i < count; ++i) {
        CDuiString s;
        s.Format(L"%s%d", base, i);
        out.push_back(s);
    }
    return out;
}

}  // namespace

// Built on the first call and kept, so the reference stays valid. Names sharing an entry are shown
// or hidden together by one piece.
const std::vector<std::vector<CDuiString>>& LedVisibilityControls() {
    static const std::vector<std::vector<CDuiString>> table = [] {
        std::vector<std::vector<CDuiString>> t;
        t.push_back({L"LedColorButton", L"label_KBLed_ColText"});
        for (const auto& n : Names(L"btn_KBLed_ColVal", 7)) t.push_back({n});
        for (const auto& n : Names(L"chk_KBLed_ColEn", 7)) t.push_back({n});
        t.push_back({L"LedBrightButton", L"label_KBLed_BrightText"});
        t.push_back({L"slider_KBLed_BrightVal"});
        t.push_back({L"label_KBLed_BrightValText"});
        t.push_back({L"LedSpeedButton", L"label_KBLed_SpeedText"});
        t.push_back({L"slider_KBLed_SpeedVal"});
        t.push_back({L"label_KBLed_SpeedValText"});
        t.push_back({L"label_KBLed_SymmeText"});
        t.push_back({L"Chk_KBLed_SymnetryVal"});
        t.push_back({L"LedDirectionButton", L"label_KBLed_DirtectText"});
        t.push_back({L"opt_KBLed_BackwardVal"});
        t.push_back({L"opt_KBLed_PositiveVal"});
        t.push_back({L"opt_KBLed_TwowayVal"});
        t.push_back({L"opt_KBLed_CoverVal"});
        for (const auto& n : Names(L"opt_KBLed_ColSel", 7)) t.push_back({n});
        return t;
    }();
    return table;
}

// Reads leading digits only: "12x" gives 12, while empty or non-numeric text gives 0, which hides
// the control. Values beyond int are clamped.
int LedPieceValue(const CDuiString& piece) {
    const wchar_t* s = piece.GetData();
    wchar_t* end = nullptr;
    const long v = std::wcstol(s, &end, 10);
    if (end == s) return 0;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

void CKBPageHelper::ApplyLedModeVisibility(CPaintManagerUI* pm, int mode) const {
    if (!pm) return;
    const auto it = LedModeVisibilityTable.find(mode);
    // An unknown mode or a short list leaves every control as it was; this check also keeps the
    // indexing below in bounds.
    if (it == LedModeVisibilityTable.end() || it->second.size() < kListLength) return;
    const auto& controls = LedVisibilityControls();
    for (std::size_t e = 0; e < controls.size(); ++e) {
        // Entry 0 reads piece 3, and the first brightness entry, number 15, reads piece 18.
        const bool shown = LedPieceValue(it->second[kFirstEntry + e]) != 0;
        for (const auto& name : controls[e])
            if (CControlUI* c = pm->FindControl(name)) c->SetVisible(shown);
    }
}

// ---- export and import dialogs

int CKBPageHelper::ExportAllProfiles(HWND owner) const {
    // The result is 1 even when no path was chosen or the write failed, so callers cannot tell
    // success from it.
    const CDuiString path = ChooseExportFile(owner, ExchangeKind::Keyboard);
    if (path.IsEmpty() || !Model) return 1;
    if (Model->SaveFullExport(path))
        ShowExchangeNotice(owner, kNoticeExported, path);
    else
        ShowExchangeFailure(owner, kExportFailed, path, ExchangeReason::Unwritable);
    return 1;
}

int CKBPageHelper::ExportCurrentProfile(HWND owner) const {
    const CDuiString path = ChooseExportFile(owner, ExchangeKind::Keyboard);
    if (path.IsEmpty() || !Model) return 1;
    if (Model->SaveProfileExport(path))
        ShowExchangeNotice(owner, kNoticeExported, path);
    else
        ShowExchangeFailure(owner, kExportFailed, path, ExchangeReason::Unwritable);
    return 1;
}

int CKBPageHelper::ImportConfigFile(HWND owner, nlohmann::json& doc, CDuiString* chosenPath) const {
    const std::vector<CDuiString> chosen = ChooseImportFiles(owner, ExchangeKind::Keyboard, false);
    if (chosen.size() != 1) return 0;
    // Parsed into a local so that a failed read leaves the caller's document untouched.
    nlohmann::json parsed;
    const KBImportResult read = ReadImportFile(chosen[0], parsed);
    if (!read.ok()) {
        ShowImportFailure(owner, chosen[0], read.status);
        return 0;
    }
    doc = std::move(parsed);
    if (chosenPath) *chosenPath = chosen[0];
    return 1;
}

void CKBPageHelper::ShowImportFailure(HWND owner, const CDuiString& path,
                                      KBImportStatus status) const {
    // Any failure status not matched below is reported as bad content.
    ExchangeReason reason = ExchangeReason::BadContent;
    if (status == KBImportStatus::NotReadable) reason = ExchangeReason::Unreadable;
    if (status == KBImportStatus::NotJson) reason = ExchangeReason::NotJson;
    if (status == KBImportStatus::NoSingleProfile) reason = ExchangeReason::WrongKind;
    ShowExchangeFailure(owner, kImportFailed, path, reason);
}

// Compare the result with end() of the same value, which must outlive the iterator; a non-object
// yields end().
nlohmann::json::const_iterator FindSingleProfile(const nlohmann::json& value) {
    return value.is_object() ? value.find("SingleProfile") : value.end();
}
