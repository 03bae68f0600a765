#include "ui/Notice.h"


#include "platform/Log.h"
#include "platform/TextCodec.h"
#include "toolkit/UIlib.h"

namespace {

constexpr UINT kNoticeTimer = 0x4E54;

// Hides the notice when its timer runs out. One object serves every window: it only acts on
// the timer of the notice label, whose window it is handed with the notification.
class NoticeHider : public INotifyUI {
public:
    void Notify(TNotifyUI& msg) override {
        if (msg.sType != DUI_MSGTYPE_TIMER || msg.wParam != kNoticeTimer || !msg.pSender) return;
        if (msg.pSender->GetName() != kNoticeLabel) return;
        msg.pSender->KillTimer(kNoticeTimer);
        msg.pSender->SetVisible(false);
    }
};

NoticeHider g_hider;

}  // namespace

bool ShowNotice(CPaintManagerUI* pm, const CDuiString& text, unsigned shownMs) {
    CControlUI* label = pm ? pm->FindControl(kNoticeLabel) : nullptr;
    if (!label) {
        TALQ_LOG(LogCat::Ui, "notice: " << DuiToUtf8(text));
        return false;
    }
    // Registered afresh every time: a window made anew has its own list of listeners.
    pm->RemoveNotifier(&g_hider);
    pm->AddNotifier(&g_hider);
    label->SetText(text.GetData());
    label->SetVisible(true);
    label->SetTimer(kNoticeTimer, shownMs);
    return true;
}
