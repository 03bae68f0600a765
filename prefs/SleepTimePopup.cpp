/*
 * Keeps one sleep time in step across three controls and the settings file. Window init loads the
 * stored number, and later slider or edit events go through Notify, which clamps the value, shows
 * it through Show, saves it and then tells the main window. A failed save is reported to the user,
 * but the new value stays in force and is still sent on.
 */
#include "prefs/SleepTimePopup.h"

#include <algorithm>

#include "platform/Ini.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "ui/UiMessages.h"
#include "ui/FileExchange.h"

namespace {

// Limits for values set in the popup: 0 becomes 1 and 75 becomes 60.
constexpr int kSleepMin = 1;
constexpr int kSleepMax = 60;

std::string SettingsFile() {
    return userfiles::SettingsFile();
}

}  // namespace

void CKBSpecialFuncSet::Show(int value, bool moveSlider) {
    CDuiString text;
    text.Format(L"%d", value);
    if (auto* e = m_pm.FindControl(L"Edit_Sleep_Time")) e->SetText(text.GetData());
    if (auto* v = m_pm.FindControl(L"Value_Sleep_Time")) v->SetText(text.GetData());
    // False while the slider itself is the source, so its position is not set again from inside
    // its own event.
    if (moveSlider)
        if (auto* s = dynamic_cast<CSliderUI*>(m_pm.FindControl(L"Slider_Sleep_Time")))
            s->SetValue(value);
}

void CKBSpecialFuncSet::Notify(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    const CDuiString& type = msg.sType;
    if (type == DUI_MSGTYPE_WINDOWINIT) {
        // The stored number is fitted to the slider's own range for display; nothing is written
        // back here.
        SleepTime = IniReadInt(SettingsFile(), "Set", "SleepTime");
        if (auto* s = dynamic_cast<CSliderUI*>(m_pm.FindControl(L"Slider_Sleep_Time")))
            SleepTime = std::max(std::min(SleepTime, s->GetMaxValue()), s->GetMinValue());
        Show(SleepTime, true);
        return;
    }
    if (name == L"Slider_Sleep_Time" &&
        (type == DUI_MSGTYPE_VALUECHANGED || type == DUI_MSGTYPE_MOVEVALUECHANGED)) {
        auto* s = dynamic_cast<CSliderUI*>(msg.pSender);
        SleepTime = std::clamp(s ? s->GetValue() : SleepTime, kSleepMin, kSleepMax);
        Show(SleepTime, false);
        if (!IniWriteInt(SettingsFile(), "Set", "SleepTime", SleepTime))
            ShowChangeNotSaved(m_main, Utf8ToDui(SettingsFile()));
        // While the keyboard page applies, the window keeps the time for the apply's end.
        if (type == DUI_MSGTYPE_VALUECHANGED)
            ::SendMessage(m_main, MSG_KB_SLEEP_TIME, static_cast<WPARAM>(SleepTime), 0);
    } else if (name == L"Edit_Sleep_Time" &&
               (type == DUI_MSGTYPE_KILLFOCUS || type == DUI_MSGTYPE_RETURN)) {
        SleepTime = std::clamp(TextToInt(msg.pSender->GetText().GetData()), kSleepMin, kSleepMax);
        Show(SleepTime, true);
        if (!IniWriteInt(SettingsFile(), "Set", "SleepTime", SleepTime))
            ShowChangeNotSaved(m_main, Utf8ToDui(SettingsFile()));
        ::SendMessage(m_main, MSG_KB_SLEEP_TIME, static_cast<WPARAM>(SleepTime), 0);
    }
}

LRESULT CKBSpecialFuncSet::ResponseDefaultKeyEvent(WPARAM key) {
    if (key != VK_ESCAPE) return FALSE;
    Close();
    return TRUE;
}

void CKBSpecialFuncSet::OnFinalMessage(HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    // The slot is cleared only if it still points here, so a newer popup in it survives.
    if (m_slot && *m_slot == this) *m_slot = nullptr;
    delete this;
}
