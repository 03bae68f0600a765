#pragma once
// Notifications, input events, pointer arrays and the paint context handle.
#include <vector>

#include "toolkit/UIDefs.h"

class CControlUI;
class CPaintManagerUI;

// A list of untyped pointers, in order.
class CStdPtrArray {
public:
    bool IsEmpty() const { return m_items.empty(); }
    int GetSize() const { return static_cast<int>(m_items.size()); }
    void Empty() { m_items.clear(); }
    bool Add(void* p) {
        m_items.push_back(p);
        return true;
    }
    bool InsertAt(int index, void* p);
    bool SetAt(int index, void* p);
    bool Remove(int index);
    int Find(void* p) const;
    void* GetAt(int index) const;
    void* operator[](int index) const { return GetAt(index); }
    void** GetData() { return m_items.data(); }

private:
    std::vector<void*> m_items;
};

// A notification from a control to the window's Notify and to added notifiers.
struct TNotifyUI {
    CDuiString sType;
    CDuiString sVirtualWnd;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

// Sees every window message before the paint manager does.
class IMessageFilterUI {
public:
    virtual ~IMessageFilterUI() = default;
    virtual LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) = 0;
};

// Input and state events delivered to a control's DoEvent.
enum UIEVENT_TYPE {
    UIEVENT__FIRST = 1,
    UIEVENT__KEYBEGIN,
    UIEVENT_KEYDOWN,
    UIEVENT_KEYUP,
    UIEVENT_CHAR,
    UIEVENT_SYSKEY,
    UIEVENT__KEYEND,
    UIEVENT__MOUSEBEGIN,
    UIEVENT_MOUSEMOVE,
    UIEVENT_MOUSELEAVE,
    UIEVENT_MOUSEENTER,
    UIEVENT_MOUSEHOVER,
    UIEVENT_BUTTONDOWN,
    UIEVENT_BUTTONUP,
    UIEVENT_RBUTTONDOWN,
    UIEVENT_RBUTTONUP,
    UIEVENT_DBLCLICK,
    UIEVENT_CONTEXTMENU,
    UIEVENT_SCROLLWHEEL,
    UIEVENT__MOUSEEND,
    UIEVENT_KILLFOCUS,
    UIEVENT_SETFOCUS,
    UIEVENT_WINDOWSIZE,
    UIEVENT_SETCURSOR,
    UIEVENT_TIMER,
    UIEVENT__LAST,
};

struct TEventUI {
    int Type = 0;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse;
    TCHAR chKey = 0;
    WORD wKeyState = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Answers the text of a control whose text names an id ("%[id]"); see CResourceManager.
class IQueryControlText {
public:
    virtual ~IQueryControlText() = default;
    virtual LPCTSTR QueryControlText(LPCTSTR id, LPCTSTR type) = 0;
};

// A paint context: the surface a window is being painted on. Opaque outside the toolkit.
struct HDC__;
using HDC = HDC__*;

// Narrows painting to a rectangle for its lifetime (intersected with the current clip).
class CRenderClip {
public:
    CRenderClip() = default;
    ~CRenderClip();
    CRenderClip(const CRenderClip&) = delete;
    CRenderClip& operator=(const CRenderClip&) = delete;
    static void GenerateClip(HDC hdc, RECT rc, CRenderClip& clip);
    static void UseOldClipBegin(HDC hdc, CRenderClip& clip);
    static void UseOldClipEnd(HDC hdc, CRenderClip& clip);

private:
    HDC m_hdc = nullptr;
    RECT m_rc;
    int m_depth = 0;
};

// A colour from "#AARRGGBB", "0xAARRGGBB" or "#RRGGBB" (alpha FF); 0 for anything else.
DWORD ParseColorText(LPCTSTR text);
// "l,t,r,b" -> RECT; missing numbers stay 0.
RECT ParseRectText(LPCTSTR text);
