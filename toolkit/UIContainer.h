#pragma once
#include <vector>
// Containers: the container interface, the plain container (every child fills the client
// area), vertical and horizontal layouts, tab layouts.
#include "toolkit/UIControl.h"

class CScrollBarUI;

class IContainerUI {
public:
    virtual ~IContainerUI() = default;
    virtual CControlUI* GetItemAt(int index) const = 0;
    virtual int GetItemIndex(CControlUI* control) const = 0;
    virtual bool SetItemIndex(CControlUI* control, int newIndex) = 0;
    virtual int GetCount() const = 0;
    virtual bool Add(CControlUI* control) = 0;
    virtual bool AddAt(CControlUI* control, int index) = 0;
    virtual bool Remove(CControlUI* control) = 0;
    virtual bool RemoveAt(int index) = 0;
    virtual void RemoveAll() = 0;
};

// Paints the first count children of box: the floating ones where they meet rcItem, the
// others where they meet the client area, clipped to it. False when stopControl was reached
// or a child stopped the paint.
bool PaintContainerChildren(HDC hdc, const RECT& rcPaint, CControlUI* stopControl,
                            const IContainerUI& box, int count, const RECT& rcItem,
                            const RECT& client);

// Inserts control into items at index as a child of owner: it joins owner's manager and
// visibility. False for a null control or an index out of range.
bool InsertChildAt(CControlUI* owner, CStdPtrArray& items, CControlUI* control, int index);
// Index of the first visible, enabled list item of box from index on (backwards when not
// forward, then forwards from 0), -1 when there is none.
int FindSelectableChild(const IContainerUI& box, int index, bool forward);
// Places a floating child inside rcItem by its fixed position or float percentages.
void PlaceFloatingChild(CControlUI* child, const RECT& rcItem);
// Moves control within items to newIndex (kept inside the list); false when it is not there.
bool MoveChildIndex(CStdPtrArray& items, CControlUI* control, int newIndex);
// Releases a child a container gave up: later through the manager's delayed clean-up when
// delayed and there is a manager, else at once.
void DisposeChild(CControlUI* control, CPaintManagerUI* manager, bool delayed);
// The child part of a container's FindControl: each child in order (the topmost first with
// UIFIND_TOP_FIRST); a hit test only counts a non-floating child's answer inside client.
CControlUI* FindControlInChildren(const CStdPtrArray& items, const RECT& client,
                                  FINDCONTROLPROC proc, void* data, UINT flags);
// Every child follows the container's move, respectively its visibility.
void MoveChildren(const CStdPtrArray& items, SIZE offset);
void SetChildrenInternVisible(const CStdPtrArray& items, bool visible);

class CContainerUI : public CControlUI, public IContainerUI {
public:
    CContainerUI();
    ~CContainerUI() override;

    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

    CControlUI* GetItemAt(int index) const override;
    int GetItemIndex(CControlUI* control) const override;
    bool SetItemIndex(CControlUI* control, int newIndex) override;
    int GetCount() const override;
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    bool RemoveAt(int index) override;
    // Puts controls in the place of one child, in their order, and disposes of that child as
    // Remove would. False (nothing changed) when it is not a child or controls is empty.
    virtual bool ReplaceItem(CControlUI* child, const std::vector<CControlUI*>& controls);
    void RemoveAll() override;

    void DoEvent(TEventUI& event) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void SetEnabled(bool enable = true) override;
    void SetMouseEnabled(bool enable = true) override;

    virtual RECT GetInset() const { return m_rcInset; }
    virtual void SetInset(RECT rc);
    virtual int GetChildPadding() const { return m_childPadding; }
    virtual void SetChildPadding(int padding);
    virtual UINT GetChildAlign() const { return m_childAlign; }
    virtual void SetChildAlign(UINT align);
    virtual UINT GetChildVAlign() const { return m_childVAlign; }
    virtual void SetChildVAlign(UINT align);
    virtual bool IsAutoDestroy() const { return m_autoDestroy; }
    virtual void SetAutoDestroy(bool v) { m_autoDestroy = v; }
    virtual bool IsDelayedDestroy() const { return m_delayedDestroy; }
    virtual void SetDelayedDestroy(bool v) { m_delayedDestroy = v; }
    virtual bool IsMouseChildEnabled() const { return m_mouseChildEnabled; }
    virtual void SetMouseChildEnabled(bool v = true) { m_mouseChildEnabled = v; }

    // Index of the first visible, enabled list item from index on (backwards when not
    // forward, then forwards from 0), -1 when there is none.
    virtual int FindSelectable(int index, bool forward = true) const;

    RECT GetClientPos() const override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void Move(SIZE offset, bool needInvalidate = true) override;
    bool DoPaint(HDC hdc, const RECT& rcPaint, CControlUI* stopControl) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags) override;

    // Scrolling (only with a scroll bar: "vscrollbar"/"hscrollbar").
    virtual SIZE GetScrollPos() const;
    virtual SIZE GetScrollRange() const;
    virtual void SetScrollPos(SIZE pos, bool msg = true);
    virtual void SetScrollStepSize(int size);
    virtual int GetScrollStepSize() const;
    virtual void LineUp();
    virtual void LineDown();
    virtual void PageUp();
    virtual void PageDown();
    virtual void HomeUp();
    virtual void EndDown();
    virtual void LineLeft();
    virtual void LineRight();
    virtual void PageLeft();
    virtual void PageRight();
    virtual void HomeLeft();
    virtual void EndRight();
    virtual void EnableScrollBar(bool enableVertical = true, bool enableHorizontal = false);
    virtual CScrollBarUI* GetVerticalScrollBar() const { return m_verticalScrollBar; }
    virtual CScrollBarUI* GetHorizontalScrollBar() const { return m_horizontalScrollBar; }
    // Scrolls so that the child's rectangle is inside the client area.
    void EnsureVisible(CControlUI* child);

    // Places the floating child at index by its fixed position or float percentages; in a
    // container that mirrors itself, right to left, mirrored within it.
    virtual void SetFloatPos(int index);
    bool MirrorsFloatingChildren() const override { return m_mirror; }

protected:
    virtual void ProcessScrollBar(RECT rc, int cxRequired, int cyRequired);

    CStdPtrArray m_items;
    RECT m_rcInset;
    int m_childPadding = 0;
    UINT m_childAlign = DT_LEFT;
    UINT m_childVAlign = DT_TOP;
    bool m_autoDestroy = true;
    bool m_delayedDestroy = true;
    bool m_mouseChildEnabled = true;
    // "mirror": right to left the container is drawn as its mirror image (see
    // CControlUI::MirrorsFloatingChildren).
    bool m_mirror = false;
    int m_scrollStepSize = 0;
    CScrollBarUI* m_verticalScrollBar = nullptr;
    CScrollBarUI* m_horizontalScrollBar = nullptr;
    CDuiString m_verticalScrollBarStyle;
    CDuiString m_horizontalScrollBarStyle;
};

class CVerticalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    // "autocalcwidth": without a fixed width the row is as wide as its children need (their
    // widths, paddings and the child padding between them, and the inset).
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    SIZE EstimateSize(SIZE available) override;

private:
    bool m_autoCalcWidth = false;
};

// Shows one child at a time. The select calls without notification leave out "tabselect".
class CTabLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    void RemoveAll() override;
    // The first control takes the child's place in the tab order and, if the child was the
    // page shown, is shown in its stead; any others are added after it, hidden.
    bool ReplaceItem(CControlUI* child, const std::vector<CControlUI*>& controls) override;
    int GetCurSel() const { return m_curSel; }
    virtual bool SelectItem(int index, bool triggerEvent = true);
    virtual bool SelectItem(CControlUI* control, bool triggerEvent = true);
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void DoInit() override;

protected:
    int m_curSel = -1;
    int m_initSel = -1;
};

// A tab layout whose newly selected page slides in. The animation is short and purely
// visual: the selection and its notification happen at once, and a press, a double click or
// the wheel ends a running slide before it is handled (CPaintManagerUI::FinishSlides).
class CAnimationTabLayoutUI : public CTabLayoutUI {
public:
    ~CAnimationTabLayoutUI() override;
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    bool SelectItem(int index, bool triggerEvent = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    bool IsAnimating() const { return m_animating; }
    // Skips a running animation to its end.
    void StopAnimation();

protected:
    bool m_vertical = false;
    bool m_animating = false;
    int m_frame = 0;
};
