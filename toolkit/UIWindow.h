#pragma once
// Windows: CWindowWnd (one top-level window with a message procedure) and WindowImplBase
// (a window built from a skin file, with the notifications and hooks page code overrides).
#include "toolkit/UIManager.h"

class CWindowWnd {
public:
    CWindowWnd();
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_hwnd; }
    operator HWND() const { return m_hwnd; }

    // Creates the window. x/y/cx/cy of CW_USEDEFAULT leave the choice to the toolkit (the
    // skin's size for a skinned window). WS_VISIBLE shows it at once; WS_POPUP and
    // WS_EX_TOOLWINDOW make it frameless and kept out of the task bar. WS_EX_NOACTIVATE: the
    // window never takes the keyboard focus, neither when it shows nor when it is clicked.
    // A window created with a parent belongs to it, as the window manager is told: it stays
    // above its owner, is a dialog (a utility window with WS_EX_TOOLWINDOW) without minimise
    // and maximise, shows centred over its owner unless placed, and carries its owner's title
    // until its skin names a title of its own. Its lifetime stays its own.
    HWND Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
                int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT);
    HWND Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, const RECT& rc);
    HWND CreateDuiWindow(HWND parent, LPCTSTR name, DWORD style = 0, DWORD exStyle = 0);

    void ShowWindow(bool show = true, bool takeFocus = true);
    // Runs a nested loop until Close; returns the code given to Close.
    UINT ShowModal();
    // Asks the window to close: posts WM_CLOSE with wParam ret. Unless HandleCustomMessage
    // handles it, the window is destroyed and a modal loop returns ret.
    void Close(UINT ret = IDOK);
    // Destroys the window once the current message has been handled, without WM_CLOSE
    // (a modal loop returns IDCANCEL); OnFinalMessage follows.
    void Destroy();
    void CenterWindow();
    void CenterWindowOver(HWND other);
    void SetIcon(UINT resourceId);
    void SetIconFile(LPCTSTR path);
    void ResizeClient(int cx = -1, int cy = -1);
    void MoveWindow(int x, int y);
    void SetTopMost(bool topmost);
    void Minimize();
    void Restore();
    void SetWindowText(LPCTSTR title);
    CDuiString GetWindowText() const;
    RECT GetWindowRect() const;
    DWORD GetStyle() const { return m_style; }
    void SetStyle(DWORD style) { m_style = style; }

    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    virtual LPCTSTR GetWindowClassName() const = 0;
    // A window whose caption and frame are drawn by itself gets none from the window manager,
    // whatever its style asks for.
    virtual bool DrawsItsOwnFrame() const { return false; }
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // Called after the window is gone; a window that owns itself deletes itself here.
    virtual void OnFinalMessage(HWND hwnd);

    struct Impl;
    Impl* impl() const { return m_impl; }

protected:
    HWND m_hwnd = nullptr;
    DWORD m_style = 0;
    DWORD m_exStyle = 0;
    Impl* m_impl = nullptr;
};

class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    virtual CControlUI* CreateControl(LPCTSTR className) = 0;
};

class WindowImplBase : public CWindowWnd,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback,
                       public IQueryControlText {
public:
    WindowImplBase() = default;
    ~WindowImplBase() override = default;

    // Called while the window is created, before it shows. The "windowinit" notification
    // follows once the message loop runs; a window shown by then is laid out by its first
    // paint, so a handler that reads positions brings the layout up to date first
    // (m_pm.UpdateLayout()).
    virtual void InitWindow() {}
    void OnFinalMessage(HWND hwnd) override;
    void Notify(TNotifyUI& msg) override;
    // Every "click" notification reaches here through Notify.
    virtual void OnClick(TNotifyUI& msg);

    // The skin draws the caption, the frame and the buttons.
    bool DrawsItsOwnFrame() const override { return true; }
    virtual CDuiString GetSkinFile() = 0;
    virtual CDuiString GetSkinFolder() { return {}; }
    LPCTSTR GetWindowClassName() const override = 0;

    CControlUI* CreateControl(LPCTSTR className) override {
        (void)className;
        return nullptr;
    }
    LPCTSTR QueryControlText(LPCTSTR id, LPCTSTR type) override;

    // Messages: first HandleCustomMessage, then the paint manager, then the defaults.
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    // The hit test of a press at a screen point: HTCAPTION lets the user drag the window.
    // The default answers HTCAPTION inside the skin's caption rectangle over a control that
    // does not take clicks.
    virtual LRESULT OnNcHitTest(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnClose(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam) {
        (void)wParam;
        return FALSE;
    }

    CPaintManagerUI m_pm;
};
