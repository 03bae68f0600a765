/*
 * Declares a control with two bases: the container side keeps child pointers in one array, and the
 * option button side supplies the control that owns them. Layout settings such as inset, padding
 * and alignment, and the destroy and mouse flags, are plain members read back through inline
 * getters. The scrolling calls are present but inert: each line, page and home call feeds a zero
 * position into a setter with an empty body.
 */
#pragma once
// CVerticalLayoutExUI: an option button that is also a container. Every non-floating child
// fills the inset client area (nothing is stacked despite the name); floating children sit
// at their float position. It has no scroll bars.
#include "toolkit/UIlib.h"

class CVerticalLayoutExUI : public IContainerUI, public COptionUI {
public:
    CVerticalLayoutExUI() = default;
    // The override compiles only because a base destructor is virtual, so deleting the control
    // through a pointer to that base still runs this destructor.
    ~CVerticalLayoutExUI() override;

    // Container interface.
    CControlUI* GetItemAt(int index) const override;
    int GetItemIndex(CControlUI* control) const override;
    bool SetItemIndex(CControlUI* control, int newIndex) override;
    int GetCount() const override;
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;

    RECT GetInset() const { return m_rcInset; }
    void SetInset(RECT rc);
    int GetChildPadding() const { return m_childPadding; }
    void SetChildPadding(int padding);
    UINT GetChildAlign() const { return m_childAlign; }
    void SetChildAlign(UINT align);
    UINT GetChildVAlign() const { return m_childVAlign; }
    void SetChildVAlign(UINT align);
    bool IsAutoDestroy() const { return m_autoDestroy; }
    // Only stores the flag. Children already in the list are not touched at the moment of the
    // call.
    void SetAutoDestroy(bool v) { m_autoDestroy = v; }
    bool IsDelayedDestroy() const { return m_delayedDestroy; }
    void SetDelayedDestroy(bool v) { m_delayedDestroy = v; }
    bool IsMouseChildEnabled() const { return m_mouseChildEnabled; }
    void SetMouseChildEnabled(bool v = true) { m_mouseChildEnabled = v; }
    int FindSelectable(int index, bool forward = true) const;

    // No scroll bars: positions and ranges are always zero and scrolling does nothing.
    SIZE GetScrollPos() const { return SIZE{}; }
    SIZE GetScrollRange() const { return SIZE{}; }
    void SetScrollPos(SIZE, bool = true) {}
    void SetScrollStepSize(int size) {
        // Zero and negative sizes are ignored and the previous value stays: after 20, a call with
        // -5 still leaves 20. The value is 0 until a positive size arrives.
        if (size > 0) m_scrollStepSize = size;
    }
    int GetScrollStepSize() const { return m_scrollStepSize; }
    // This and the calls below hand the zero position back to SetScrollPos, which discards it, so
    // callers may use them freely without moving any child.
    void LineUp() { SetScrollPos(GetScrollPos()); }
    void LineDown() { SetScrollPos(GetScrollPos()); }
    void PageUp() { SetScrollPos(GetScrollPos()); }
    void PageDown() { SetScrollPos(GetScrollPos()); }
    void HomeUp() { SetScrollPos(GetScrollPos()); }
    void EndDown() { SetScrollPos(GetScrollPos()); }
    void LineLeft() { SetScrollPos(GetScrollPos()); }
    void LineRight() { SetScrollPos(GetScrollPos()); }
    void PageLeft() { SetScrollPos(GetScrollPos()); }
    void PageRight() { SetScrollPos(GetScrollPos()); }
    void HomeLeft() { SetScrollPos(GetScrollPos()); }
    void EndRight() { SetScrollPos(GetScrollPos()); }
    // Always null, as is the horizontal one, so a caller must test the result before using it.
    CScrollBarUI* GetVerticalScrollBar() const { return nullptr; }
    CScrollBarUI* GetHorizontalScrollBar() const { return nullptr; }
    void SetFloatPos(int index);
    void ProcessScrollBar(RECT, int, int) {}

    // Control operations replaced.
    LPCTSTR GetClass() const override;
    // The result is an untyped pointer. With two bases the object can have a different address for
    // each, so the caller must cast to exactly the type it asked for by name.
    void* GetInterface(LPCTSTR name) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    RECT GetClientPos() const override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void Move(SIZE offset, bool needInvalidate = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void SetEnabled(bool enable = true) override;
    void SetMouseEnabled(bool enable = true) override;
    CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    bool DoPaint(HDC hdc, const RECT& rcPaint, CControlUI* stopControl) override;

private:
    void Dispose(CControlUI* control);

    // Holds untyped pointers, so whoever reads an entry must cast it back to the same type that
    // was stored. The array frees only its own storage, not the controls.
    CStdPtrArray m_items;
    RECT m_rcInset;
    int m_childPadding = 0;
    UINT m_childAlign = 0;
    UINT m_childVAlign = 0;
    bool m_autoDestroy = true;
    bool m_delayedDestroy = true;
    bool m_mouseChildEnabled = true;
    int m_scrollStepSize = 0;
    CDuiString m_verticalScrollBarStyle;
    CDuiString m_horizontalScrollBarStyle;
};
