#pragma once
// Which page controller receives a notification of the main window.
#include "platform/DuiString.h"

enum class NotifyPage { None, Macro, Mouse, Keyboard };

// macroTab: the option "btn_Mac" is selected. sender: the sender's name (empty when there is no
// sender, hasSender false). menuItem: wParam of a "MyMenuClick" as text, else empty. pageKind:
// CurrentPageKind at this moment.
NotifyPage ChooseNotifyPage(bool macroTab, bool hasSender, const CDuiString& sender,
                            const CDuiString& type, const CDuiString& menuItem, int pageKind);

// The page kind a notification of the skin sets before it is routed: the mouse page's (1) while
// the mouse page shows, else the keyboard page's (2). The macro tab has its own rule above.
int NotifyPageKind(bool mousePageShown);

// The sender name of a menu command: the device type of the active catalogue record.
CDuiString MenuSenderName(int deviceType);
