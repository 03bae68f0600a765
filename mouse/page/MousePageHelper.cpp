#include "mouse/page/MousePageHelper.h"

#include <string>

#include "mouse/MouseTransfer.h"
#include "platform/Log.h"
#include "toolkit/UIlib.h"
#include "ui/MsgWnd.h"

namespace {

const wchar_t* const kFilterName = L"Config Flie(*.Mouse.Config)";
const wchar_t* const kPattern = L"*.Mouse.Config";

}  // namespace

void CMousePageHelper::SetDpiLevelEnabled(CPaintManagerUI* pm, int stage, bool enabled) {
    if (!pm) return;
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
    const CDuiString target =
        GetSystemDialogs()->SaveFile(owner, kFilterName, kPattern, L"Config", true);
    if (target.IsEmpty()) return;
    const MouseExportStatus status = ExportMouseConfigFile(configPath, mouseName, target);
    if (status != MouseExportStatus::Exported)
        TALQ_LOG(LogCat::Files, "mouse export: not written (" << static_cast<int>(status) << ")");
}

int CMousePageHelper::ImportConfigFile(HWND owner, const CDuiString& mouseName,
                                       const CDuiString& configPath) {
    const std::vector<CDuiString> chosen =
        GetSystemDialogs()->OpenFile(owner, kFilterName, kPattern, true);
    // Several files at once name no one configuration.
    if (chosen.size() != 1) return 0;
    const MouseImportResult result = ImportMouseConfigFile(mouseName, chosen[0], configPath);
    if (result.status == MouseImportStatus::Refused) {
        ShowMessageBox(owner, RefusalTexts[0], RefusalTexts[1], CDuiString(), RefusalTexts[2]);
    } else if (!result.Imported() && !result.reason.empty()) {
        TALQ_LOG(LogCat::Files, "mouse import: " << result.reason);
    }
    return result.Imported() ? 1 : 0;
}
