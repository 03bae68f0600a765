#pragma once
// What the mouse page asks of the window that holds it. The main window implements it; the page
// calls it on the UI thread only, from its own operations (never from the apply worker).

class CMousePageHost {
public:
    virtual ~CMousePageHost() = default;
    // The page changed the macro library (its buttons' bindings after an apply, a save, a
    // reset): the library is saved and the macro shown on the macro page is shown again. The
    // keyboard page's host has the same call, and the main window answers both alike.
    virtual void MacroLibraryChanged() = 0;
    // Whether the mouse takes changes now: a keyboard is linked, or the mouse itself. A change
    // asked for while it does not is dropped (the next full apply of the linked mouse sends the
    // page's model).
    virtual bool MouseTakesChanges() = 0;
    // The mouse went while the page talked to it (an apply found it gone and stopped): it is
    // shown gone at once, before the device change that follows it.
    virtual void MouseGone() {}
};
