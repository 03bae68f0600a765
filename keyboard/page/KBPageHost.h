#pragma once
// What the keyboard page asks of the window that shows it. The page calls these on the UI
// thread only; none of them calls back into the page before it returns, except where noted.
#include "platform/DuiString.h"

class CKBPageHost {
public:
    virtual ~CKBPageHost() = default;

    // A keyboard is linked (by cable, dongle or Bluetooth LE): the page's changes go to it.
    virtual bool KeyboardLinked() const = 0;
    // How the active keyboard record is linked: 1 by cable, 2 through its dongle.
    virtual int KeyboardLinkKind() const = 0;

    // The periodic link and battery question of the keyboard, which the window runs. An apply
    // stops it while it talks to the keyboard and arms it again when it ends.
    virtual bool KeyboardLinkTimerArmed() const = 0;
    virtual void ArmKeyboardLinkTimer() = 0;
    virtual void DisarmKeyboardLinkTimer() = 0;

    // The macro library changed (a key bound or unbound, a reset, a load): save it and show
    // the edited macro again.
    virtual void MacroLibraryChanged() = 0;
    // An import replaced the library's groups: the macro page shows them again.
    virtual void MacroGroupsImported() = 0;
    // Something the user must hear of that asks for nothing: a message with one button.
    virtual void TellUser(const CDuiString& title, const CDuiString& text) = 0;
    // The keyboard went while the page talked to it (an apply found it gone and stopped): it
    // is shown gone at once, before the device change that follows it.
    virtual void KeyboardGone() {}
};
