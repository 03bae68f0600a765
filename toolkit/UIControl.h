#pragma once
// CControlUI: the base of every control. Controls are plain objects owned by their parent;
// the window's paint manager lays them out, paints them and routes input to them.
#include <cstdint>
#include <map>
#include <string>

#include "toolkit/UIBase.h"

struct TPercentInfo {
    double left = 0, top = 0, right = 0, bottom = 0;
};

using FINDCONTROLPROC = CControlUI* (*)(CControlUI*, void*);

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    virtual const CDuiString& GetName() const;
    virtual void SetName(LPCTSTR name);
    virtual LPCTSTR GetClass() const;
    // This object as the named interface ("Control", "Label", "Option", "IContainer"...),
    // compared without regard to case; null when it is not one.
    virtual void* GetInterface(LPCTSTR name);
    virtual UINT GetControlFlags() const { return 0; }
    virtual bool Activate();

    virtual CPaintManagerUI* GetManager() const;
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
    virtual CControlUI* GetParent() const;

    // Text. A text of the form "%[id]" is looked up through CResourceManager.
    virtual CDuiString GetText() const;
    virtual void SetText(LPCTSTR text);
    // Looks the text id up again (after a language change).
    virtual void ReloadText();

    DWORD GetBkColor() const { return m_bkColor; }
    void SetBkColor(DWORD c);
    DWORD GetBkColor2() const { return m_bkColor2; }
    void SetBkColor2(DWORD c);
    DWORD GetBorderColor() const { return m_borderColor; }
    void SetBorderColor(DWORD c);
    DWORD GetFocusBorderColor() const { return m_focusBorderColor; }
    void SetFocusBorderColor(DWORD c);
    int GetBorderSize() const { return m_borderSize; }
    void SetBorderSize(int size);
    SIZE GetBorderRound() const { return m_borderRound; }
    void SetBorderRound(SIZE s);
    CDuiString GetBkImage() const { return m_bkImage; }
    void SetBkImage(LPCTSTR image);
    CDuiString GetForeImage() const { return m_foreImage; }
    void SetForeImage(LPCTSTR image);

    // Position: rectangles are in the window's client coordinates.
    virtual const RECT& GetPos() const;
    virtual void SetPos(RECT rc, bool needInvalidate = true);
    virtual void Move(SIZE offset, bool needInvalidate = true);
    virtual RECT GetRelativePos() const;
    virtual RECT GetClientPos() const { return m_rcItem; }
    virtual int GetWidth() const { return m_rcItem.right - m_rcItem.left; }
    virtual int GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
    virtual int GetX() const { return m_rcItem.left; }
    virtual int GetY() const { return m_rcItem.top; }
    virtual RECT GetPadding() const { return m_rcPadding; }
    virtual void SetPadding(RECT rc);
    virtual SIZE GetFixedXY() const { return m_cXY; }
    virtual void SetFixedXY(SIZE xy);
    virtual TPercentInfo GetFloatPercent() const { return m_floatPercent; }
    virtual void SetFloatPercent(TPercentInfo p);
    virtual UINT GetFloatAlign() const { return m_floatAlign; }
    virtual void SetFloatAlign(UINT align);
    virtual int GetFixedWidth() const { return m_cxyFixed.cx; }
    virtual void SetFixedWidth(int cx);
    virtual int GetFixedHeight() const { return m_cxyFixed.cy; }
    virtual void SetFixedHeight(int cy);
    virtual int GetMinWidth() const { return m_cxyMin.cx; }
    virtual void SetMinWidth(int cx);
    virtual int GetMaxWidth() const { return m_cxyMax.cx; }
    virtual void SetMaxWidth(int cx);
    virtual int GetMinHeight() const { return m_cxyMin.cy; }
    virtual void SetMinHeight(int cy);
    virtual int GetMaxHeight() const { return m_cxyMax.cy; }
    virtual void SetMaxHeight(int cy);
    // The size the control asks of its layout; 0 in a direction means "share the rest".
    virtual SIZE EstimateSize(SIZE available);

    // Tool tip; "%[id]" is looked up and reloaded as the text is.
    virtual CDuiString GetToolTip() const { return m_toolTip; }
    virtual void SetToolTip(LPCTSTR text);
    virtual CDuiString GetUserData() const { return m_userData; }
    virtual void SetUserData(LPCTSTR text) { m_userData = text; }
    virtual std::uintptr_t GetTag() const { return m_tag; }
    virtual void SetTag(std::uintptr_t tag) { m_tag = tag; }

    virtual bool IsVisible() const { return m_visible && m_internVisible; }
    bool GetVisible() const { return m_visible; }
    virtual void SetVisible(bool visible = true);
    // Visibility given by the parent (a hidden parent hides its children).
    virtual void SetInternVisible(bool visible = true);
    virtual bool IsEnabled() const { return m_enabled; }
    virtual void SetEnabled(bool enable = true);
    virtual bool IsMouseEnabled() const { return m_mouseEnabled; }
    virtual void SetMouseEnabled(bool enable = true);
    virtual bool IsKeyboardEnabled() const { return m_keyboardEnabled; }
    virtual void SetKeyboardEnabled(bool enable = true) { m_keyboardEnabled = enable; }
    virtual bool IsFocused() const { return m_focused; }
    virtual void SetFocus();
    virtual bool IsFloat() const { return m_float; }
    virtual void SetFloat(bool f = true);

    virtual CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags);

    void Invalidate();
    bool IsUpdateNeeded() const { return m_updateNeeded; }
    void NeedUpdate();
    void NeedParentUpdate();

    virtual void Init();
    virtual void DoInit() {}
    virtual void Event(TEventUI& event);
    virtual void DoEvent(TEventUI& event);

    // Attributes by name, compared without regard to case.
    virtual void SetAttribute(LPCTSTR name, LPCTSTR value);
    // "name=\"value\" name2=\"value2\"" (single or double quotes).
    void ApplyAttributeList(LPCTSTR list);
    // Attributes no control class knows are kept here (names without regard to case), so
    // that a child can read its parent's (e.g. "itemhotbkcolor" on a menu's layout).
    void AddCustomAttribute(LPCTSTR name, LPCTSTR value);
    CDuiString GetCustomAttribute(LPCTSTR name) const;

    // Painting; false ends the painting (the stop control was reached).
    virtual bool Paint(HDC hdc, const RECT& rcPaint, CControlUI* stopControl = nullptr);
    virtual bool DoPaint(HDC hdc, const RECT& rcPaint, CControlUI* stopControl);
    virtual void PaintBkColor(HDC hdc);
    virtual void PaintBkImage(HDC hdc);
    virtual void PaintStatusImage(HDC hdc);
    virtual void PaintForeColor(HDC hdc);
    virtual void PaintForeImage(HDC hdc);
    virtual void PaintText(HDC hdc);
    virtual void PaintBorder(HDC hdc);
    // Draws an image descriptor into this control's rectangle; false when it cannot be loaded.
    bool DrawImage(HDC hdc, LPCTSTR image, LPCTSTR modify = nullptr);
    // Right to left, whether the control's own images and text padding are mirrored within it
    // (a check box: its box beside its text).
    virtual bool MirrorsInRightToLeft() const { return false; }
    // Right to left, whether the control is drawn as its own mirror image: a container that
    // mirrors itself (a tool bar) and the floating controls it places. Its texts still run
    // right to left where they land; only pictures and text paddings turn round.
    virtual bool MirrorsFloatingChildren() const { return false; }
    bool FlipsInRightToLeft() const;

    // Timers of the control: UIEVENT_TIMER with wParam = id.
    bool SetTimer(UINT id, UINT elapse);
    void KillTimer(UINT id);
    void KillTimer();

protected:
    CPaintManagerUI* m_manager = nullptr;
    CControlUI* m_parent = nullptr;
    CDuiString m_name;
    CDuiString m_text;
    CDuiString m_textOrig;
    bool m_updateNeeded = true;
    bool m_visible = true;
    bool m_internVisible = true;
    bool m_enabled = true;
    bool m_mouseEnabled = true;
    bool m_keyboardEnabled = true;
    bool m_focused = false;
    bool m_float = false;
    bool m_setPos = false;
    RECT m_rcItem;
    RECT m_rcPadding;
    SIZE m_cXY;
    SIZE m_cxyFixed;
    SIZE m_cxyMin;
    SIZE m_cxyMax{9999, 9999};
    TPercentInfo m_floatPercent;
    UINT m_floatAlign = 0;
    RECT m_rcPaint;
    CDuiString m_toolTip;
    CDuiString m_toolTipOrig;
    CDuiString m_userData;
    std::uintptr_t m_tag = 0;
    DWORD m_bkColor = 0;
    DWORD m_bkColor2 = 0;
    DWORD m_borderColor = 0;
    DWORD m_focusBorderColor = 0;
    int m_borderSize = 0;
    SIZE m_borderRound;
    CDuiString m_bkImage;
    CDuiString m_foreImage;
    std::map<std::wstring, std::wstring> m_customAttributes;
};
