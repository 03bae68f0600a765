/*
 * Finds mouse page controls by name to switch them, and carries a configuration file's export and
 * import from the dialog to the closing message. Control names are put together from a prefix and
 * a number or taken from a table, and a name that finds no control is passed over. Both file jobs
 * ask for a path, hand it to a transfer function and turn the returned status into a notice or a
 * failure with a reason. The only state is the LED table, which must be filled before a mode is
 * applied.
 */
#include "mouse/page/MousePageHelper.h"

#include <string>

#include "mouse/MouseTransfer.h"
#include "platform/Log.h"
#include "toolkit/UIlib.h"
#include "ui/FileExchange.h"
#include "ui/MsgWnd.h"

void CMousePageHelper::SetDpiLevelEnabled(CPaintManagerUI* pm, int stage, bool enabled) {
    if (!pm) return;
    // Stage 3 addresses "chk_MouseAdv_SelDPI3" and "btn_MouseAdv_Color3". The two lookups are
    // independent, so one control is still switched when the other is absent.
    if (auto* opt = dynamic_cast<COptionUI*>(
            pm->FindControl(CDuiString((L"chk_MouseAdv_SelDPI" + std::to_wstring(stage)).c_str())))) {
        opt->SetEnabled(enabled);
        opt->SetSelectedTextColor(opt->GetSelectedTextColor());
    }
    if (auto* c = pm->FindControl(CDuiString((L"btn_MouseAdv_Color" + std::to_wstring(stage)).c_str())))
        c->SetEnabled(enabled);
}

void CMousePageHelper::ApplyLedModeVisibility(CPaintManagerUI* pm, int mode) {
    if (!pm) return;
    auto it = LedModeVisibilityTable.find(mode);
    if (it == LedModeVisibilityTable.end()) return;
    const auto shown = LedPanelVisibility(it->second);
    // With no panel entries the animation is left alone too, so the panel never shows one mode's
    // controls beside another mode's picture.
    if (shown.empty()) return;
    for (const auto& [name, visible] : shown) {
        if (auto* c = pm->FindControl(name)) c->SetVisible(visible);
    }
    const CDuiString animation = LedModeAnimation(it->second);
    for (const wchar_t* name : {L"gif_key", L"gif_light"}) {
        if (auto* gif = dynamic_cast<CGifAnimUI*>(pm->FindControl(name)))
            gif->SetBkImage(animation);
        else if (auto* c = pm->FindControl(name))
            c->SetBkImage(animation);
    }
}

void CMousePageHelper::ExportConfigFile(HWND owner, const CDuiString& configPath,
                                        const CDuiString& mouseName) {
    const CDuiString target = ChooseExportFile(owner, ExchangeKind::Mouse);
    // An empty path means no target was chosen; that ends the export without a message.
    if (target.IsEmpty()) return;
    switch (ExportMouseConfigFile(configPath, mouseName, target)) {
        case MouseExportStatus::Exported:
            ShowExchangeNotice(owner, kNoticeExported, target);
            break;
        case MouseExportStatus::ConfigUnreadable:
        case MouseExportStatus::ConfigInvalid:
            ShowExchangeFailure(owner, kExportFailed, target, ExchangeReason::SourceMissing);
            break;
        case MouseExportStatus::NoTarget:
        case MouseExportStatus::WriteFailed:
            ShowExchangeFailure(owner, kExportFailed, target, ExchangeReason::Unwritable);
            break;
    }
}

int CMousePageHelper::ImportConfigFile(HWND owner, const CDuiString& mouseName,
                                       const CDuiString& configPath) {
    const std::vector<CDuiString> chosen = ChooseImportFiles(owner, ExchangeKind::Mouse, false);
    if (chosen.size() != 1) return 0;
    const MouseImportResult result = ImportMouseConfigFile(mouseName, chosen[0], configPath);
    if (!result.reason.empty()) TALQ_LOG(LogCat::Files, "mouse import: " << result.reason);
    switch (result.status) {
        case MouseImportStatus::Imported:
            ShowExchangeNotice(owner, kNoticeImported, chosen[0]);
            return 1;
        case MouseImportStatus::Refused: {
            // BadContent stands for each refusal that the three tests below do not name.
            ExchangeReason reason = ExchangeReason::BadContent;
            if (result.refusal == MouseRefusal::NotJson) reason = ExchangeReason::NotJson;
            if (result.refusal == MouseRefusal::NoMouseName) reason = ExchangeReason::WrongKind;
            if (result.refusal == MouseRefusal::OtherMouse) reason = ExchangeReason::OtherMouse;
            ShowExchangeFailure(owner, kImportFailed, chosen[0], reason);
            return 0;
        }
        case MouseImportStatus::NotOpened:
            ShowExchangeFailure(owner, kImportFailed, chosen[0], ExchangeReason::Unreadable);
            return 0;
        case MouseImportStatus::WriteFailed:
            ShowExchangeFailure(owner, kImportFailed, chosen[0], ExchangeReason::Unwritable);
            return 0;
    }
    // Reached only by a status outside the cases above; it counts as not imported.
    return 0;
}
