#pragma once
// CPaintManagerUI: one per window. Holds the control tree, lays it out and paints it, routes
// input to controls, sends notifications, and keeps fonts, default attributes, option groups
// and timers. The static part holds the process-wide paths and the message loop.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "toolkit/UIControl.h"

class IDialogBuilderCallback;

struct TFontInfo {
    CDuiString sFontName;
    int iSize = 12;
    bool bBold = false;
    bool bUnderline = false;
    bool bItalic = false;
};

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // Process set-up: creates the application object when none exists yet.
    static void SetInstance(void* instance = nullptr);
    // The executable's folder with a trailing "/".
    static CDuiString GetInstancePath();
    static void SetInstancePath(LPCTSTR path);
    // Folder of the skins; relative image and skin names are looked up here first, then
    // under the instance path. Stored with a trailing "/".
    static CDuiString GetResourcePath();
    static void SetResourcePath(LPCTSTR path);
    // Runs the message loop until a quit; returns the quit code.
    static int MessageLoop();
    // Handles what is queued now (for tests and for long work on the UI thread).
    static void ProcessPendingEvents();
    // Font face used when a skin's face is missing on this system.
    static void SetFallbackFontFace(LPCTSTR face);
    // Right to left, for a language written that way: texts get right-to-left direction with
    // "left" and "right" alignment swapped (centred stays; measuring is unchanged), edits take
    // input right to left, and horizontal layouts place their flowing children from the right
    // edge. Floating controls keep their place and images are never flipped. One setting for
    // the process, so every window and popup follows; each window is laid out again.
    static void SetRightToLeft(bool rightToLeft);
    static bool IsRightToLeft();

    void Init(HWND hwnd, LPCTSTR name = nullptr);
    HWND GetPaintWindow() const { return m_hwnd; }
    CDuiString GetName() const { return m_name; }

    // Attaches the root of the control tree (built by CDialogBuilder); the manager owns it.
    bool AttachDialog(CControlUI* root);
    bool InitControls(CControlUI* control, CControlUI* parent = nullptr);
    void ReapObjects(CControlUI* control);
    CControlUI* GetRoot() const { return m_root; }

    // Parts of the tree whose building waits: a skin's <Include defer="true"> leaves a hidden
    // stand-in where the included controls go and names the file here. They are built, in the
    // order they were met, by BuildDeferred, or by the first lookup by name or class that finds
    // nothing (so a lookup never misses a control only because it is not built yet). Each built
    // part takes its stand-in's place in its container (in a tab layout, its place in the tab
    // order and, if the stand-in was the selected page, the selection). A stand-in removed
    // before its turn takes its part with it.
    void DeferBuild(CControlUI* standIn, const CDuiString& source, IDialogBuilderCallback* callback);
    bool HasDeferred() const;
    void BuildDeferred() const;
    // Called after BuildDeferred has built anything (the window sizes the new controls for its
    // language, for one).
    void SetDeferredBuiltHandler(std::function<void()> handler);
    // A lookup among the controls built so far: it never builds a deferred part.
    CControlUI* FindBuiltControl(LPCTSTR name) const;

    CControlUI* FindControl(LPCTSTR name) const;
    CControlUI* FindControl(POINT pt) const;
    CControlUI* FindSubControlByPoint(CControlUI* parent, POINT pt) const;
    CControlUI* FindSubControlByName(CControlUI* parent, LPCTSTR name) const;
    CControlUI* FindSubControlByClass(CControlUI* parent, LPCTSTR className, int index = 0);
    std::vector<CControlUI*> FindSubControlsByClass(CControlUI* parent, LPCTSTR className);

    // Option groups: members in the order they joined.
    bool AddOptionGroup(LPCTSTR group, CControlUI* control);
    CStdPtrArray* GetOptionGroup(LPCTSTR group);
    void RemoveOptionGroup(LPCTSTR group, CControlUI* control);
    void RemoveAllOptionGroups();

    // Notifications: to every added notifier, in order (the window is the first).
    bool AddNotifier(INotifyUI* notifier);
    bool RemoveNotifier(INotifyUI* notifier);
    void SendNotify(TNotifyUI& msg, bool async = false);
    void SendNotify(CControlUI* control, LPCTSTR type, WPARAM wParam = 0, LPARAM lParam = 0,
                    bool async = false);

    bool AddPreMessageFilter(IMessageFilterUI* filter);
    bool RemovePreMessageFilter(IMessageFilterUI* filter);
    bool AddMessageFilter(IMessageFilterUI* filter);
    bool RemoveMessageFilter(IMessageFilterUI* filter);

    // Deletes the control once the current message has been handled.
    void AddDelayedCleanup(CControlUI* control);

    bool SetTimer(CControlUI* control, UINT id, UINT elapse);
    bool KillTimer(CControlUI* control, UINT id);
    void KillTimer(CControlUI* control);
    void RemoveAllTimers();

    CControlUI* GetFocus() const { return m_focus; }
    void SetFocus(CControlUI* control);
    void SetCapture();
    void ReleaseCapture();
    bool IsCaptured() const { return m_captured; }

    // Page slides (CAnimationTabLayoutUI) register while they run. FinishSlides ends them all
    // at once: a press, a double click or the wheel does so before it looks for its control,
    // so input that comes during a slide lands where the page comes to rest, not on whatever
    // the page passes by.
    void AddSlide(CControlUI* slide);
    void RemoveSlide(CControlUI* slide);
    void FinishSlides();

    // Layout and repaint.
    void Invalidate();
    void Invalidate(const RECT& rc);
    void NeedUpdate() {
        m_updateNeeded = true;
        Invalidate();
    }
    bool IsUpdateNeeded() const { return m_updateNeeded; }
    // Lays the tree out now when something changed (paint and hit tests do it too).
    void UpdateLayout();

    // Window description from the skin.
    SIZE GetInitSize() const { return m_initSize; }
    void SetInitSize(int cx, int cy);
    SIZE GetClientSize() const;
    RECT GetCaptionRect() const { return m_captionRect; }
    void SetCaptionRect(RECT rc) { m_captionRect = rc; }
    SIZE GetMinInfo() const { return m_minInfo; }
    void SetMinInfo(int cx, int cy);
    SIZE GetMaxInfo() const { return m_maxInfo; }
    void SetMaxInfo(int cx, int cy);
    SIZE GetRoundCorner() const { return m_roundCorner; }
    void SetRoundCorner(int cx, int cy) { m_roundCorner = SIZE{cx, cy}; }
    void SetBackgroundTransparent(bool t) { m_bkTransparent = t; }
    bool IsBackgroundTransparent() const { return m_bkTransparent; }
    // The control whose text is the window's title as the window manager shows it (the
    // skin's Window attribute "title" names it); the title follows that control's text.
    void SetTitleControl(LPCTSTR name);
    CDuiString GetTitleControl() const;
    // Gives the window the title control's text as its title; nothing without one.
    void ShowTitle();

    // Fonts by id; -1 is the default font.
    void AddFont(int id, LPCTSTR name, int size, bool bold, bool underline, bool italic,
                 bool isDefault = false);
    TFontInfo* GetFontInfo(int id);
    TFontInfo* GetDefaultFontInfo();
    void SetDefaultFont(LPCTSTR name, int size, bool bold, bool underline, bool italic);
    // Applies a changed TFontInfo (e.g. a new face name) and repaints.
    void RebuildFont(int id);
    bool HasFont(int id) const;

    // Default attributes per control class ("Button"...), applied before the tag's own.
    void AddDefaultAttributeList(LPCTSTR controlName, LPCTSTR attrList);
    CDuiString GetDefaultAttributeList(LPCTSTR controlName) const;

    // Reloads the text of every control that names a text id.
    void ReloadText();

    // Raw window message handling (input to controls, timers, paint). Returns true when it
    // handled the message.
    bool MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool PreMessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Paints the area rc of the window on hdc (the window's paint uses this).
    void PaintTo(HDC hdc, const RECT& rc);

    // Every paint manager of this process.
    static std::vector<CPaintManagerUI*> GetPaintManagers();

    struct Impl;
    Impl* impl() const { return m_impl.get(); }

private:
    friend class CControlUI;
    void TextChanged(CControlUI* control);
    HWND m_hwnd = nullptr;
    CDuiString m_name;
    CControlUI* m_root = nullptr;
    CControlUI* m_focus = nullptr;
    CControlUI* m_hover = nullptr;
    CControlUI* m_click = nullptr;
    bool m_captured = false;
    bool m_updateNeeded = true;
    bool m_firstLayout = true;
    SIZE m_initSize;
    RECT m_captionRect;
    SIZE m_minInfo;
    SIZE m_maxInfo;
    SIZE m_roundCorner;
    bool m_bkTransparent = false;
    std::unique_ptr<Impl> m_impl;
};
