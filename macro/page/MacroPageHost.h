#pragma once
// CMacroPageHost: what the macro page reports to the window that holds it. The main window
// implements it; tests may plant a recording host of their own. Called on the UI thread,
// from inside the page's operations.
class CMacroPageHost {
public:
    // A macro bound to keys changed (its steps or repeat rule, or it left the library), or the
    // library was reset: the keyboard's profiles want a full push. Reported at every such
    // change; when to push is the host's choice.
    virtual void OnBoundMacroChanged() = 0;

protected:
    ~CMacroPageHost() = default;
};
