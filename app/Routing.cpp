/*
 * Decides from plain values, with no access to the window, which page gets a notification and
 * which sender name a menu command carries. The macro tab is tested first, so pageKind counts only
 * when that tab is not selected or one of its two exempt mouse profile buttons is the sender.
 */
#include "app/Routing.h"

NotifyPage ChooseNotifyPage(bool macroTab, bool hasSender, const CDuiString& sender,
                            const CDuiString& type, const CDuiString& menuItem, int pageKind) {
    const CDuiString name = hasSender ? sender : CDuiString();
    // The mouse page's profile controls sit beside the macro tab and keep their own routing.
    if (macroTab && name != L"btn_Mouse_SelProfile" && name != L"btn_Mouse_More") {
        if (type == L"MyMenuClick" &&
            (menuItem == L"Import" || menuItem == L"Export" || menuItem == L"Reset"))
            return NotifyPage::Mouse;
        return NotifyPage::Macro;
    }
    // Past the macro rule, a notification without a sender reaches no page.
    if (!hasSender) return NotifyPage::None;
    return pageKind == 1 ? NotifyPage::Mouse : NotifyPage::Keyboard;
}

int NotifyPageKind(bool mousePageShown) {
    return mousePageShown ? 1 : 2;
}

CDuiString MenuSenderName(int deviceType) {
    switch (deviceType) {
        case 1:
            return L"MouseDevice";
        case 2:
            return L"KBDevice";
        case 3:
            return L"PadDevice";
        default:
            return CDuiString();
    }
}
