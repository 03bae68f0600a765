/*
 * Runs the settings dialog: it loads stored values from the user's "Set.ini" into fields and
 * controls when the window initialises, then turns each toolkit notice into a changed field, a
 * written key and, for some settings, a message to MainWindow. InitWindow first puts this object
 * in as the text provider and fills the language list; Notify's window-init branch then relies on
 * that list to select the current row. Clicks, option changes, sliders and edits have separate
 * handlers, which share the public value fields. OnFinalMessage takes the provider and the owner's
 * pointer back out before the object deletes itself.
 */
#include "prefs/SettingWnd.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/Autostart.h"
#include "platform/Ini.h"
#include "platform/OpenUrl.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "prefs/Language.h"
#include "prefs/PrefsMessages.h"
#include "ui/FileExchange.h"

namespace {

// Limits for the sleep time wherever it enters: stored value, slider and edit. The PD time has no
// constants here and takes its range from its slider.
constexpr int kSleepMin = 1;
constexpr int kSleepMax = 60;
// The rows of the language list; the skin's drop box holds ten of them.
constexpr int kLanguageRowHeight = 28;

// Null both for a missing control and for one of another type, so callers test the result and a
// skin may leave a control out.
template <class T>
T* Find(CPaintManagerUI& pm, const wchar_t* name) {
    return dynamic_cast<T*>(pm.FindControl(name));
}

CDuiString Decimal(int v) {
    CDuiString s;
    s.Format(L"%d", v);
    return s;
}

}  // namespace

// readlink writes no terminating zero, so the string is built from the returned count. An error or
// an empty result gives an empty path.
std::string RunningExecutablePath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Only the close choice, the remind flag, the texts and the path get their values here; the fields
// kept in "Set.ini" hold defaults until the window-init notice reads them. ExecutablePath can
// still be replaced by the creator, since it is read only when a start-at-login entry is written.
Setting::Setting(std::vector<TextPair> othersUI, int closeOption, int remind,
                 std::function<bool()> mouseWaits)
    : ExecutablePath(RunningExecutablePath()),
      CloseOption(closeOption),
      Remind(remind),
      m_texts(std::move(othersUI)),
      m_mouseWaits(std::move(mouseWaits)) {}

// The returned pointer points into m_texts, which must therefore stay unchanged while the window
// is open. An id found in neither the copy nor the earlier provider gives null.
LPCTSTR Setting::QueryControlText(LPCTSTR id, LPCTSTR type) {
    const CDuiString* text = FindText(m_texts, id);
    if (text) return text->GetData();
    return m_previousProvider ? m_previousProvider->QueryControlText(id, type) : nullptr;
}

std::string Setting::SettingsFile() const {
    return userfiles::SettingsFile();
}

// A failed write is shown to the user but not returned: callers keep the new value in their field
// and still send their message, so the running program and the file can differ afterwards.
void Setting::WriteSet(const char* key, int value) {
    if (!IniWriteInt(SettingsFile(), "Set", key, value))
        ShowChangeNotSaved(m_hwnd, Utf8ToDui(SettingsFile()));
}

// Going topmost raises the window above the others; dropping the state at once keeps it from
// staying pinned there.
void Setting::BringToFront() {
    SetTopMost(true);
    SetTopMost(false);
}

// notify decides whether the toolkit reports the change. With true, a selectchanged notice can
// come back through Notify; false changes only the picture.
void Setting::SelectCheck(const wchar_t* name, bool on, bool notify) {
    if (auto* o = Find<COptionUI>(m_pm, name)) o->Selected(on, notify);
}

// An empty entry path fails with 0 before enable is looked at, so even a removal then reports 0
// rather than -1.
int Setting::SetAutoRun(bool enable, const std::string& softName) {
    const std::string entry = talq::AutostartEntryPath(softName);
    if (entry.empty()) return 0;
    if (!enable) {
        std::error_code ec;
        // symlink_status does not follow links, so an entry that is a dangling link still counts
        // as present and gets deleted. With the error code it does not throw; a status that cannot
        // be read counts as nothing to remove.
        if (!std::filesystem::exists(std::filesystem::symlink_status(entry, ec))) return -1;
        return talq::DeleteAutostart(softName) ? 1 : 0;
    }
    // The entry is written whole from the current AutoHide, so callers must update that field
    // before calling.
    return talq::WriteAutostart(softName, ExecutablePath, AutoHide != 0) ? 1 : 0;
}

void Setting::FillLanguages() {
    auto* combo = Find<CComboUI>(m_pm, L"btn_language");
    if (!combo) return;
    // Emptying first keeps a second call from doubling the rows.
    combo->RemoveAll();
    for (int i = 0; i < kLanguageCount; ++i) {
        const CDuiString code = LanguageCodeFromIndex(i);
        auto* item = new CListLabelElementUI();
        // The code is the row's name because Notify uses the name twice: to find the row of the
        // stored language and as the text sent with MSG_LANGUAGE.
        item->SetName(code.GetData());
        item->SetFixedHeight(kLanguageRowHeight);
        item->SetText((L"%[LanguageName_" + code + L"]").GetData());
        // A language without its file would leave every text empty: it cannot be chosen.
        const std::string file =
            DuiToUtf8(LanguageFilePath(CPaintManagerUI::GetInstancePath(), i));
        item->SetEnabled(FindPathNoCase(file).has_value());
        combo->Add(item);
    }
}

void Setting::InitWindow() {
    // If this window is already the provider it must not be stored as its own predecessor:
    // QueryControlText would then call itself without end for an unknown id.
    if (IQueryControlText* current = CResourceManager::GetInstance()->GetTextQueryInterface();
        current != this)
        m_previousProvider = current;
    CResourceManager::GetInstance()->SetTextQueryInterface(this);
    // The rows carry "%[LanguageName_...]" placeholders, so they are added before the texts are
    // reloaded.
    FillLanguages();
    CResourceManager::GetInstance()->ReloadText();
}

void Setting::ShowPage(int index) {
    if (auto* tab = Find<CTabLayoutUI>(m_pm, L"setting_tab")) tab->SelectItem(index);
}

// Dispatches by notice type first and control name second. A notice without a sender gets an empty
// name, which matches no control.
void Setting::Notify(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    const CDuiString& type = msg.sType;
    if (type == DUI_MSGTYPE_WINDOWINIT) {
        const std::string file = SettingsFile();
        // Flags are reduced to 0 or 1, so a stored 5 becomes 1; the click handlers toggle these
        // fields and write them back.
        AutoOpen = IniReadInt(file, "Set", "AutomaticallyOpenEn") ? 1 : 0;
        AutoHide = IniReadInt(file, "Set", "AutomaticallyHideEn") ? 1 : 0;
        DpiPopEn = IniReadInt(file, "Set", "DpiPopEn") ? 1 : 0;
        LightControlEn = IniReadInt(file, "Set", "OverallLightControlEn") ? 1 : 0;
        LanguageIndex = IniReadInt(file, "Set", "Language");
        if (auto* red = m_pm.FindControl(L"setting_red_point")) red->SetVisible(false);
        // While this is set, Notify drops selectchanged notices. Some selections below notify, and
        // showing stored values must not count as the user's choice, which would write and send it
        // again.
        m_initialising = true;
        if (auto* combo = Find<CComboUI>(m_pm, L"btn_language")) {
            // An index outside the table selects the "lan_en" row: a stored 40 shows English while
            // LanguageIndex stays 40.
            const CDuiString code = LanguageCodeFromIndex(LanguageIndex);
            for (int i = 0; i < combo->GetCount(); ++i) {
                if (combo->GetItemAt(i)->GetName() == code) {
                    // Selected without an event, since an itemselect notice would send
                    // MSG_LANGUAGE merely because the window opened.
                    combo->SelectItem(i, false, false);
                    break;
                }
            }
        }
        SelectCheck(L"opt_automaticallyOpen", AutoOpen != 0, true);
        // Starting hidden only has a meaning together with starting at login, so its option is
        // disabled while AutoOpen is 0.
        if (!AutoOpen)
            if (auto* hide = m_pm.FindControl(L"opt_automaticallyHide")) hide->SetEnabled(false);
        SelectCheck(L"opt_automaticallyHide", AutoHide != 0, true);
        SelectCheck(L"opt_dpipopck", DpiPopEn != 0, false);
        SelectCheck(L"opt_lightmode", LightControlEn != 0, false);
        ShowMouseSettings(file);
        if (auto* label = m_pm.FindControl(L"ChargeCntLabel")) {
            std::optional<int> count = ReadChargeCount ? ReadChargeCount() : std::nullopt;
            // Only the low byte is kept: an answer of 300 shows as 44. An unreadable count leaves
            // the field as it was and the label gets the unknown text.
            if (count) ChargeCount = *count & 0xFF;
            label->SetText(count ? Decimal(ChargeCount).GetData() : L"%[ChargeCountUnknown]");
        }
        m_initialising = false;
        SelectCheck(L"Minimize", CloseOption == 0, false);
        SelectCheck(L"Exit", CloseOption != 0, false);
        SelectCheck(L"RemindAgain", Remind != 0, false);
        // Without a tray, "keep running in the tray" would hide the window for good.
        if (!TrayAvailable)
            if (auto* m = m_pm.FindControl(L"Minimize")) m->SetText(L"%[CloseToTaskBar]");
        if (!UpdaterPresent) {
            if (auto* b = m_pm.FindControl(L"btn_update")) {
                b->SetText(L"%[UpdaterMissing]");
                b->SetEnabled(false);
            }
        }
        return;
    }
    if (type == DUI_MSGTYPE_ITEMSELECT && name == L"btn_language") {
        auto* combo = Find<CComboUI>(m_pm, L"btn_language");
        if (!combo || combo->GetCurSel() < 0) return;
        // A local copy of the row's name, which must live until SendMessage returns because the
        // message carries its address.
        const CDuiString code = combo->GetItemAt(combo->GetCurSel())->GetName();
        ::SendMessage(MainWindow, MSG_LANGUAGE, reinterpret_cast<WPARAM>(code.GetData()), 0);
        if (m_hwnd) ::InvalidateRect(m_hwnd, nullptr);
        return;
    }
    if (type == DUI_MSGTYPE_SELECTCHANGED) {
        // The notice comes after the option changed, so OnSelectChanged reads the new state from
        // the controls.
        if (!m_initialising) OnSelectChanged(name);
        return;
    }
    if (type == DUI_MSGTYPE_VALUECHANGED || type == DUI_MSGTYPE_MOVEVALUECHANGED) {
        // Both slider notices update the window and the file; only valuechanged counts as the end
        // of a drag and may reach the mouse.
        if (name == L"Slider_Sleep_Time" || name == L"Slider_PD_Time")
            OnSlider(name, type == DUI_MSGTYPE_VALUECHANGED);
        return;
    }
    if (type == DUI_MSGTYPE_KILLFOCUS || type == DUI_MSGTYPE_RETURN) {
        if (name == L"Edit_Sleep_Time" || name == L"Edit_PD_Time") OnEdit(name);
        return;
    }
    if (type == DUI_MSGTYPE_CLICK) OnClickNamed(name);
}

// The mouse's options as "Set.ini" holds them, so the window opens with what was chosen last
// (and what the mouse was given) rather than with the skin's defaults. The times are clamped
// as their edits clamp them; a lift-off value other than 0 or 1 shows the low distance.
void Setting::ShowMouseSettings(const std::string& file) {
    SavePowerSelect = IniReadInt(file, "Set", "SavePowerSelect") ? 1 : 0;
    StraightLineCorrectEn = IniReadInt(file, "Set", "StraightLineCorrectEn") ? 1 : 0;
    RippleCtrlEn = IniReadInt(file, "Set", "RippleCtrlEn") ? 1 : 0;
    LODHeight = IniReadInt(file, "Set", "LODHeight") == 1 ? 1 : 0;
    SelectCheck(L"intell_save_power", SavePowerSelect != 0, false);
    SelectCheck(L"StraightLineCorrection", StraightLineCorrectEn != 0, false);
    SelectCheck(L"RippleControlEn", RippleCtrlEn != 0, false);
    SelectCheck(LODHeight ? L"opt_LODHeight_High" : L"opt_LODHeight_Low", true, false);
    SelectCheck(LODHeight ? L"opt_LODHeight_Low" : L"opt_LODHeight_High", false, false);
    // A stored 0 is shown and held as 1, and 90 as 60. The file is not corrected here; it changes
    // only when the user moves the slider or leaves the edit.
    SleepTime = ShowTime(L"Sleep", std::clamp(IniReadInt(file, "Set", "SleepTime"), kSleepMin,
                                              kSleepMax));
    int powerDown = IniReadInt(file, "Set", "PDTime");
    // Without the slider no range is known, and the stored number is used as it is.
    if (auto* slider = Find<CSliderUI>(m_pm, L"Slider_PD_Time"))
        powerDown = std::clamp(powerDown, slider->GetMinValue(), slider->GetMaxValue());
    PDTime = ShowTime(L"PD", powerDown);
}

// Shows a time in the slider, the edit and the value label of "Slider_<what>_Time" and its
// neighbours, without notifications.
int Setting::ShowTime(const wchar_t* what, int value) {
    const CDuiString suffix = CDuiString(what) + L"_Time";
    const CDuiString text = Decimal(value);
    // Each of the three controls is optional; the value is returned unchanged so the caller can
    // store it in its field.
    if (auto* slider = Find<CSliderUI>(m_pm, (L"Slider_" + suffix).GetData()))
        slider->SetValue(value);
    if (auto* e = m_pm.FindControl((L"Edit_" + suffix).GetData())) e->SetText(text.GetData());
    if (auto* v = m_pm.FindControl((L"Value_" + suffix).GetData())) v->SetText(text.GetData());
    return value;
}

void Setting::OnSelectChanged(const CDuiString& name) {
    if (name == L"intell_save_power") {
        auto* o = Find<COptionUI>(m_pm, L"intell_save_power");
        SavePowerSelect = o && o->IsSelected() ? 1 : 0;
        WriteSet("SavePowerSelect", SavePowerSelect);
        ::SendMessage(MainWindow, MSG_POWER_SAVING, SavePowerSelect, 0);
    } else if (name == L"StraightLineCorrection" || name == L"RippleControlEn") {
        // One message carries both options, in wParam and lParam, so both are read and written
        // whichever changed. A missing option keeps its field's earlier value.
        if (auto* o = Find<COptionUI>(m_pm, L"StraightLineCorrection"))
            StraightLineCorrectEn = o->IsSelected() ? 1 : 0;
        if (auto* o = Find<COptionUI>(m_pm, L"RippleControlEn"))
            RippleCtrlEn = o->IsSelected() ? 1 : 0;
        WriteSet("StraightLineCorrectEn", StraightLineCorrectEn);
        WriteSet("RippleCtrlEn", RippleCtrlEn);
        ::SendMessage(MainWindow, MSG_STRAIGHT_RIPPLE, StraightLineCorrectEn, RippleCtrlEn);
    } else if (name.Find(L"LODHeight") >= 0) {
        // Choosing an option also clears the one chosen before: the choice is the option
        // that became selected, told once.
        if (auto* o = Find<COptionUI>(m_pm, name.GetData()); o && !o->IsSelected()) return;
        const int index = GetSelectedOptionIndex(&m_pm, L"LODHeight");
        // Any other index, such as none selected, keeps the previous height, which is then written
        // and sent.
        if (index == 0 || index == 1) LODHeight = index;
        WriteSet("LODHeight", LODHeight);
        ::SendMessage(MainWindow, MSG_LIFT_OFF, LODHeight, 0);
    } else if (name == L"opt_routine" || name == L"opt_more" || name == L"opt_about") {
        ShowPage(name == L"opt_routine" ? 0 : name == L"opt_more" ? 1 : 2);
    }
}

// Runs for every step of a drag. The label, edit and file follow each step, while the message
// waits for the end, so a drag from 10 to 30 sends only 30.
void Setting::OnSlider(const CDuiString& name, bool dragEnded) {
    const bool sleep = name == L"Slider_Sleep_Time";
    auto* slider = Find<CSliderUI>(m_pm, name.GetData());
    if (!slider) return;
    const int value = sleep ? std::clamp(slider->GetValue(), kSleepMin, kSleepMax)
                            : std::clamp(slider->GetValue(), slider->GetMinValue(),
                                         slider->GetMaxValue());
    (sleep ? SleepTime : PDTime) = value;
    const CDuiString text = Decimal(value);
    if (auto* v = m_pm.FindControl(sleep ? L"Value_Sleep_Time" : L"Value_PD_Time"))
        v->SetText(text.GetData());
    if (auto* e = m_pm.FindControl(sleep ? L"Edit_Sleep_Time" : L"Edit_PD_Time"))
        e->SetText(text.GetData());
    WriteSet(sleep ? "SleepTime" : "PDTime", value);
    // While the mouse waits, the value is still stored in the field and the file; only the message
    // is left out. An unset callback counts as not waiting.
    if (dragEnded && !(m_mouseWaits && m_mouseWaits()))
        ::SendMessage(MainWindow, sleep ? MSG_SLEEP_TIME : MSG_MOUSE_POWER_DOWN, value, 0);
}

void Setting::OnEdit(const CDuiString& name) {
    const bool sleep = name == L"Edit_Sleep_Time";
    auto* edit = m_pm.FindControl(name.GetData());
    if (!edit) return;
    // The typed text is clamped and written back, so 75 in the sleep edit becomes 60 in the edit,
    // slider, label, file and message alike.
    int value = TextToInt(edit->GetText().GetData());
    auto* slider = Find<CSliderUI>(m_pm, sleep ? L"Slider_Sleep_Time" : L"Slider_PD_Time");
    if (sleep)
        value = std::clamp(value, kSleepMin, kSleepMax);
    else if (slider)
        value = std::clamp(value, slider->GetMinValue(), slider->GetMaxValue());
    (sleep ? SleepTime : PDTime) = value;
    const CDuiString text = Decimal(value);
    edit->SetText(text.GetData());
    if (slider) slider->SetValue(value);
    if (auto* v = m_pm.FindControl(sleep ? L"Value_Sleep_Time" : L"Value_PD_Time"))
        v->SetText(text.GetData());
    WriteSet(sleep ? "SleepTime" : "PDTime", value);
    ::SendMessage(MainWindow, sleep ? MSG_SLEEP_TIME : MSG_MOUSE_POWER_DOWN, value, 0);
}

// The yes/no settings are toggled from the held fields, not from the controls, so a field must
// match what its option shows before the click.
void Setting::OnClickNamed(const CDuiString& name) {
    const std::string file = SettingsFile();
    if (name == L"btn_close") {
        ::PostMessage(MainWindow, MSG_SETTINGS_CLOSED, 0, 0);
    } else if (name == L"Minimize" || name == L"Exit") {
        // The two options are set explicitly as a pair. The message's -1 in lParam marks that only
        // the close choice is stored; "RemindAgain" puts the -1 in wParam instead.
        CloseOption = name == L"Exit" ? 1 : 0;
        SelectCheck(L"Minimize", CloseOption == 0, false);
        SelectCheck(L"Exit", CloseOption == 1, false);
        ::SendMessage(MainWindow, MSG_STORE_CLOSE_CONFIG, static_cast<WPARAM>(CloseOption), -1);
    } else if (name == L"RemindAgain") {
        // The box still shows its state from before the click.
        auto* box = Find<COptionUI>(m_pm, L"RemindAgain");
        // A selected box is about to be cleared and gives 0; an unselected or missing one gives 1.
        Remind = box && box->IsSelected() ? 0 : 1;
        ::PostMessage(MainWindow, MSG_STORE_CLOSE_CONFIG, static_cast<WPARAM>(-1), Remind);
    } else if (name == L"opt_routine") {
        // Shows the held values again when this page is chosen; nothing is written.
        SelectCheck(L"opt_automaticallyOpen", AutoOpen != 0, true);
        SelectCheck(L"opt_automaticallyHide", AutoHide != 0, true);
        SelectCheck(L"opt_dpipopck", DpiPopEn != 0, true);
    } else if (name == L"opt_more") {
        SelectCheck(L"opt_lightmode", LightControlEn != 0, true);
    } else if (name == L"opt_about") {
        if (auto* red = m_pm.FindControl(L"setting_about_red_point")) red->SetVisible(false);
    } else if (name == L"opt_automaticallyOpen") {
        AutoOpen = AutoOpen ? 0 : 1;
        if (auto* hide = m_pm.FindControl(L"opt_automaticallyHide")) {
            hide->SetEnabled(AutoOpen != 0);
            if (!AutoOpen) SelectCheck(L"opt_automaticallyHide", false, false);
        }
        // Cleared before SetAutoRun and the writes below, so the entry and both keys agree.
        // Turning start at login on again later therefore begins without the hide flag.
        if (!AutoOpen) AutoHide = 0;
        SetAutoRun(AutoOpen != 0, IniReadString(file, "Set", "SoftName"));
        WriteSet("AutomaticallyOpenEn", AutoOpen);
        BringToFront();
        WriteSet("AutomaticallyHideEn", AutoHide);
        BringToFront();
    } else if (name == L"opt_automaticallyHide") {
        AutoHide = AutoHide ? 0 : 1;
        // The flag is part of the entry's command, so toggling it rewrites the entry. Enabling is
        // right here because the option can be clicked only while AutoOpen is set.
        SetAutoRun(true, IniReadString(file, "Set", "SoftName"));
        WriteSet("AutomaticallyHideEn", AutoHide);
        BringToFront();
    } else if (name == L"opt_dpipopck") {
        DpiPopEn = DpiPopEn ? 0 : 1;
        WriteSet("DpiPopEn", DpiPopEn);
        BringToFront();
    } else if (name == L"opt_lightmode") {
        LightControlEn = LightControlEn ? 0 : 1;
        WriteSet("OverallLightControlEn", LightControlEn);
        BringToFront();
    } else if (name.Find(L"link_") >= 0) {
        // A web address or a document beside the program; never a command.
        const std::string target = IniReadString(file, "Set", DuiToUtf8(name));
        OpenLinkTarget(target.substr(0, 260), DuiToUtf8(CPaintManagerUI::GetInstancePath()));
    } else if (name == L"btn_update") {
        ::SendMessage(MainWindow, MSG_UPDATE, 1, 0);
        // Closed only after the send has returned, so the main window has handled the request
        // while this window still exists.
        Close(IDOK);
    }
}

void Setting::OnFinalMessage(HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    // The resource manager must drop its pointer before the object goes, or the next text query
    // would call a deleted provider.
    CResourceManager::GetInstance()->ForgetProvider(this);
    // The slot is cleared only if it still points here, so a newer window stored in it is left
    // alone.
    if (m_slot && *m_slot == this) *m_slot = nullptr;
    // Must stay last, as no member may be touched afterwards. It also means the object has to be
    // created with new.
    delete this;
}
