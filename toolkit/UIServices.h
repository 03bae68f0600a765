#pragma once
// Menus, the tray icon, the text provider and the system dialogs.
#include <memory>
#include <vector>

#include "toolkit/UIWindow.h"

// A popup menu built from a skin. Its items are the controls of the skin's first container
// (tags MenuElement, ListLabelElement, Button or Option). Choosing an item posts
// WM_USER+3 to the owner window with wParam = the item name (a const wchar_t*, valid while
// the message is handled) and lParam = the menu's lParam. A click outside closes it.
// A closed menu stays as an object until its owner deletes it; deleting an open menu
// closes it.
class CMenuWnd : public WindowImplBase {
public:
    CMenuWnd();
    ~CMenuWnd() override;

    // Opens the menu at point (screen coordinates), aligned by eMenuAlignment_* flags
    // (Left/Top: the point is the menu's top-left corner; Right: its right edge; Bottom: its
    // bottom edge). The owner window is the paint manager's window. A menu whose point lies in
    // its shown owner window stays inside that window (below the window's caption when the
    // point is), else inside the screen: where there is no room on the side asked for, it opens
    // on the other side of the point, and where there is none there either, it is moved in as
    // far as it must.
    static CMenuWnd* CreateMenu(CControlUI* ownerControl, LPCTSTR xml, POINT point,
                                CPaintManagerUI* mainManager, void* checkInfo = nullptr,
                                DWORD alignment = eMenuAlignment_Left | eMenuAlignment_Top);
    void Init(CControlUI* ownerControl, LPCTSTR xml, POINT point, CPaintManagerUI* mainManager,
              DWORD alignment = eMenuAlignment_Left | eMenuAlignment_Top);

    // The container of the items (hide items through it).
    CContainerUI* GetMenuUI() const { return m_menu; }
    // Fits the window to its visible items again.
    void ResizeMenu();
    bool IsOpen() const;
    void SetMenuLParam(LPARAM l) { m_lParam = l; }
    // Chooses an item by name, as a click on it does.
    bool ChooseItem(LPCTSTR name);

    LPCTSTR GetWindowClassName() const override { return L"MenuWnd"; }
    CDuiString GetSkinFile() override { return m_xml; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    CControlUI* CreateControl(LPCTSTR className) override;

private:
    void Place();
    CDuiString m_xml;
    POINT m_point;
    DWORD m_alignment = 0;
    HWND m_owner = nullptr;
    LPARAM m_lParam = 0;
    CContainerUI* m_menu = nullptr;
};

// The menu item tag "MenuElement": a list label element.
class CMenuElementUI;

// The notification-area icon. Mouse actions reach the receiving window as the callback
// message (WM_USER+1 by default) with lParam WM_LBUTTONUP (a click: the trays that follow
// StatusNotifierItem, KDE's and GNOME's AppIndicator, report nothing else for the left
// button), WM_LBUTTONDBLCLK (a double click, after the click of its first press) or
// WM_RBUTTONUP (the context menu). Where the desktop has no tray it shows nothing and says so
// once on standard error.
class CTrayIcon {
public:
    CTrayIcon();
    ~CTrayIcon();
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    void CreateTrayIcon(HWND receiver, UINT iconResource, LPCTSTR tip = nullptr,
                        UINT message = WM_USER + 1);
    void DeleteTrayIcon();
    bool SetTooltipText(LPCTSTR tip);
    CDuiString GetTooltipText() const { return m_tip; }
    bool SetIcon(LPCTSTR iconFile);
    bool SetShowIcon();
    bool SetHideIcon();
    bool IsVisible() const { return m_visible; }
    bool IsEnabled() const { return m_enabled; }
    // Whether a tray exists on this desktop, asked now: one may come or go while the program
    // runs.
    static bool IsTrayAvailable();
    // Tests describe the desktop: 1 a tray, 0 none, -1 ask the desktop.
    static inline int TrayOverride = -1;

    // A mouse action on the icon as the desktop reports it; the test driver plays them here.
    enum class Action { Click, DoubleClick, ContextMenu };
    void OnAction(Action action);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    CDuiString m_tip;
    bool m_enabled = false;
    bool m_visible = false;
};

// Answers control texts that name an id ("%[id]"): the window set as text provider is asked
// through QueryControlText.
class CResourceManager {
public:
    static CResourceManager* GetInstance();
    void SetTextQueryInterface(IQueryControlText* query) { m_query = query; }
    IQueryControlText* GetTextQueryInterface() const { return m_query; }
    // The text for id, or null when no provider knows it.
    LPCTSTR GetText(LPCTSTR id, LPCTSTR type = nullptr);
    // Every control of every window looks its text id up again.
    void ReloadText();
    // Forgets the provider when it is that object (a window going away).
    void ForgetProvider(IQueryControlText* query) {
        if (m_query == query) m_query = nullptr;
    }

private:
    IQueryControlText* m_query = nullptr;
    CDuiString m_lastText;
};

// The system dialogs. Tests replace the implementation with SetSystemDialogs.
class ISystemDialogs {
public:
    virtual ~ISystemDialogs() = default;
    // MB_* buttons; returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int MessageBox(HWND owner, const CDuiString& text, const CDuiString& caption,
                           UINT type) = 0;
    // filterName "Keyboard settings", pattern "*.KB.Config". Empty result: cancelled.
    virtual std::vector<CDuiString> OpenFile(HWND owner, const CDuiString& filterName,
                                             const CDuiString& pattern, bool multiSelect) = 0;
    // defaultExt is added when the name has no extension; overwritePrompt asks before an
    // existing file is replaced. Empty result: cancelled.
    virtual CDuiString SaveFile(HWND owner, const CDuiString& filterName, const CDuiString& pattern,
                                const CDuiString& defaultExt, bool overwritePrompt) = 0;
};

// The folder the file dialogs open in; empty: the dialog's own choice. Kept until changed.
void SetFileDialogFolder(const CDuiString& folder);
CDuiString FileDialogFolder();

// The dialogs in use (Qt's unless replaced). Passing null restores Qt's.
ISystemDialogs* GetSystemDialogs();
void SetSystemDialogs(ISystemDialogs* dialogs);
int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type = MB_OK);

// Fonts added for the process (font files the language needs).
bool AddApplicationFont(LPCTSTR fontFile);
bool RemoveApplicationFont(LPCTSTR fontFile);
// The families a file added with AddApplicationFont holds; empty when it is not added.
std::vector<CDuiString> ApplicationFontFamilies(LPCTSTR fontFile);
// Whether a face name names a family the font database knows (system or added fonts).
bool IsFontFamilyKnown(LPCTSTR family);
