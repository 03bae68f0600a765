#pragma once
// Lists with label and container elements, the combo box and the tree view.
#include "toolkit/UIControls.h"

class CListUI;

class IListOwnerUI {
public:
    virtual ~IListOwnerUI() = default;
    virtual int GetCurSel() const = 0;
    virtual bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) = 0;
    virtual void DoEvent(TEventUI& event) = 0;
    // Item look shared by all elements.
    virtual DWORD GetItemTextColor() const = 0;
    virtual DWORD GetItemSelectedTextColor() const = 0;
    virtual DWORD GetItemSelectedBkColor() const = 0;
    virtual DWORD GetItemHotBkColor() const = 0;
    virtual DWORD GetItemHotTextColor() const = 0;
    virtual DWORD GetItemBkColor() const = 0;
    virtual int GetItemFont() const = 0;
    virtual UINT GetItemTextStyle() const = 0;
    virtual RECT GetItemTextPadding() const = 0;
    virtual CDuiString GetItemSelectedImage() const = 0;
    virtual CDuiString GetItemHotImage() const = 0;
    virtual void OnItemClick(CControlUI* item, bool right) = 0;
    virtual void OnItemDoubleClick(CControlUI* item) = 0;
};

class IListItemUI {
public:
    virtual ~IListItemUI() = default;
    virtual int GetIndex() const = 0;
    virtual void SetIndex(int index) = 0;
    virtual IListOwnerUI* GetOwner() = 0;
    virtual void SetOwner(CControlUI* owner) = 0;
    virtual bool IsSelected() const = 0;
    virtual bool Select(bool select = true, bool triggerEvent = true) = 0;
    virtual bool IsExpanded() const = 0;
    virtual bool Expand(bool expand = true) = 0;
};

// Shared item behaviour: selection on press, "itemclick"/"itemrclick" and double clicks.
// Base is the control the item looks like (a label or a row of controls).
template <class Base>
class CListItemBase : public Base, public IListItemUI {
public:
    UINT GetControlFlags() const override;

    int GetIndex() const override { return m_index; }
    void SetIndex(int index) override { m_index = index; }
    IListOwnerUI* GetOwner() override { return m_owner; }
    void SetOwner(CControlUI* owner) override;
    bool IsSelected() const override { return m_selected; }
    bool Select(bool select = true, bool triggerEvent = true) override;
    bool IsExpanded() const override { return false; }
    bool Expand(bool) override { return false; }
    void SetVisible(bool visible = true) override;
    void SetEnabled(bool enable = true) override;
    bool Activate() override;
    void DoEvent(TEventUI& event) override;

protected:
    int m_index = -1;
    bool m_selected = false;
    UINT m_buttonState = 0;
    IListOwnerUI* m_owner = nullptr;
};

extern template class CListItemBase<CLabelUI>;
extern template class CListItemBase<CHorizontalLayoutUI>;

class CListLabelElementUI : public CListItemBase<CLabelUI> {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    SIZE EstimateSize(SIZE available) override;
    void PaintBkColor(HDC hdc) override;
    void PaintText(HDC hdc) override;
};

class CListContainerElementUI : public CListItemBase<CHorizontalLayoutUI> {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void PaintBkColor(HDC hdc) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    // Without a tooltip of its own, the row shows the whole text of a label in it that takes
    // no mouse and is cut short.
    CDuiString GetToolTip() const override;
};

// A vertical list of items with one selection. Items are its direct children.
class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
public:
    CListUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    UINT GetControlFlags() const override { return 1; }

    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;
    bool SetItemIndex(CControlUI* control, int newIndex) override;

    int GetCurSel() const override { return m_curSel; }
    // triggerEvent false: no "itemselect".
    bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;
    void UnSelectAll();
    void EnsureVisible(int index);
    void Scroll(int dx, int dy);
    void DoEvent(TEventUI& event) override;

    DWORD GetItemTextColor() const override { return m_itemTextColor; }
    DWORD GetItemSelectedTextColor() const override { return m_itemSelectedTextColor; }
    DWORD GetItemSelectedBkColor() const override { return m_itemSelectedBkColor; }
    DWORD GetItemHotBkColor() const override { return m_itemHotBkColor; }
    DWORD GetItemHotTextColor() const override { return m_itemHotTextColor; }
    DWORD GetItemBkColor() const override { return m_itemBkColor; }
    int GetItemFont() const override { return m_itemFont; }
    UINT GetItemTextStyle() const override { return m_itemTextStyle; }
    RECT GetItemTextPadding() const override { return m_itemTextPadding; }
    CDuiString GetItemSelectedImage() const override { return m_itemSelectedImage; }
    CDuiString GetItemHotImage() const override { return m_itemHotImage; }
    void SetItemTextColor(DWORD c) {
        m_itemTextColor = c;
        Invalidate();
    }
    void SetItemSelectedBkColor(DWORD c) {
        m_itemSelectedBkColor = c;
        Invalidate();
    }
    void SetItemHotBkColor(DWORD c) {
        m_itemHotBkColor = c;
        Invalidate();
    }
    void SetItemFont(int f) {
        m_itemFont = f;
        Invalidate();
    }
    void OnItemClick(CControlUI* item, bool right) override;
    void OnItemDoubleClick(CControlUI* item) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

protected:
    void Reindex(int from);
    int m_curSel = -1;
    DWORD m_itemTextColor = 0xFF000000, m_itemSelectedTextColor = 0, m_itemSelectedBkColor = 0,
          m_itemHotBkColor = 0, m_itemHotTextColor = 0, m_itemBkColor = 0;
    int m_itemFont = -1;
    UINT m_itemTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT m_itemTextPadding;
    CDuiString m_itemSelectedImage, m_itemHotImage;
};

// A drop-down choice; its items are its children ("ListLabelElement"...). "predropdown"
// before the list opens, "dropdown" once open, "itemselect" when an item is chosen.
class CComboUI : public CContainerUI, public IListOwnerUI {
public:
    CComboUI();
    ~CComboUI() override;
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    UINT GetControlFlags() const override { return 1; }

    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;

    CDuiString GetText() const override;
    int GetCurSel() const override { return m_curSel; }
    bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;
    bool Activate() override;
    // Closes an open drop-down list.
    void CloseDropDown();
    bool IsDroppedDown() const { return m_dropWindow != nullptr; }
    SIZE GetDropBoxSize() const { return m_dropBoxSize; }
    void SetDropBoxSize(SIZE s) { m_dropBoxSize = s; }

    void SetPos(RECT rc, bool needInvalidate = true) override;
    // Hit tests find the combo itself; its items live in the drop-down list.
    CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags) override;
    void DoEvent(TEventUI& event) override;
    bool DoPaint(HDC hdc, const RECT& rcPaint, CControlUI* stopControl) override;
    void PaintStatusImage(HDC hdc) override;
    void PaintText(HDC hdc) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

    DWORD GetItemTextColor() const override { return m_itemTextColor; }
    DWORD GetItemSelectedTextColor() const override { return m_itemSelectedTextColor; }
    DWORD GetItemSelectedBkColor() const override { return m_itemSelectedBkColor; }
    DWORD GetItemHotBkColor() const override { return m_itemHotBkColor; }
    DWORD GetItemHotTextColor() const override { return m_itemHotTextColor; }
    DWORD GetItemBkColor() const override { return m_itemBkColor; }
    int GetItemFont() const override { return m_itemFont; }
    UINT GetItemTextStyle() const override { return m_itemTextStyle; }
    RECT GetItemTextPadding() const override { return m_itemTextPadding; }
    CDuiString GetItemSelectedImage() const override { return {}; }
    CDuiString GetItemHotImage() const override { return {}; }
    void OnItemClick(CControlUI* item, bool right) override;
    void OnItemDoubleClick(CControlUI*) override {}

    struct DropWindow;
    // The item list of the open drop-down, laid out in its own coordinates (for tests).
    DropWindow* GetDropWindow() const { return m_dropWindow; }

protected:
    void Reindex();
    int m_curSel = -1;
    UINT m_buttonState = 0;
    SIZE m_dropBoxSize{0, 150};
    RECT m_rcTextPadding;
    DWORD m_textColor = 0xFF000000;
    DWORD m_disabledTextColor = 0xFFA0A0A0;
    int m_font = -1;
    UINT m_textStyle = DT_VCENTER | DT_SINGLELINE;
    CDuiString m_normalImage, m_hotImage, m_pushedImage, m_disabledImage;
    // Rows without a colour of their own show the open list's background.
    DWORD m_itemTextColor = 0xFF000000, m_itemSelectedTextColor = 0, m_itemSelectedBkColor = 0,
          m_itemHotBkColor = 0, m_itemHotTextColor = 0, m_itemBkColor = 0;
    int m_itemFont = -1;
    UINT m_itemTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT m_itemTextPadding;
    DropWindow* m_dropWindow = nullptr;
};

class CTreeViewUI;

// A node of a tree view: a row (its own text) and child nodes below it.
class CTreeNodeUI : public CListContainerElementUI {
public:
    CTreeNodeUI(CTreeNodeUI* parentNode = nullptr);
    ~CTreeNodeUI() override;
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

    // Child nodes.
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    bool AddChildNode(CTreeNodeUI* node);
    bool AddChildNodeAt(CTreeNodeUI* node, int index);
    bool RemoveChildNode(CTreeNodeUI* node);
    int GetCountChild() const { return static_cast<int>(m_childNodes.size()); }
    CTreeNodeUI* GetChildNode(int index) const;
    int GetTreeIndex() const;
    CTreeNodeUI* GetParentNode() const { return m_parentNode; }
    void SetParentNode(CTreeNodeUI* p) { m_parentNode = p; }
    CTreeViewUI* GetTreeView() const { return m_treeView; }
    void SetTreeView(CTreeViewUI* t) { m_treeView = t; }
    int GetTreeLevel() const;
    bool IsHasChild() const { return !m_childNodes.empty(); }

    void SetItemText(LPCTSTR text) { SetText(text); }
    CDuiString GetItemText() const { return GetText(); }
    void SetItemTextColor(DWORD c) {
        m_nodeTextColor = c;
        Invalidate();
    }
    bool IsExpanded() const override { return m_expanded; }
    bool Expand(bool expand = true) override;
    void SetVisibleTag(bool v) { m_visibleTag = v; }
    bool GetVisibleTag() const { return m_visibleTag; }

    // Where the node's text goes: after its level's indent and its expand marker (from the
    // right while the toolkit runs right to left).
    RECT GetTextRect() const;

    void DoEvent(TEventUI& event) override;
    bool DoPaint(HDC hdc, const RECT& rcPaint, CControlUI* stopControl) override;
    SIZE EstimateSize(SIZE available) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

    const std::vector<CTreeNodeUI*>& ChildNodes() const { return m_childNodes; }

protected:
    CTreeNodeUI* m_parentNode = nullptr;
    CTreeViewUI* m_treeView = nullptr;
    std::vector<CTreeNodeUI*> m_childNodes;
    bool m_expanded = true;
    bool m_visibleTag = true;
    DWORD m_nodeTextColor = 0;
    int m_indent = 16;

private:
    RECT MarkerRect() const;
};

// A list whose rows are the tree's nodes in display order. "itemselect" and "itemclick" on
// selection, "itemrclick" on a right click, "treeitemdbclick" on a double click.
class CTreeViewUI : public CListUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

    // Root nodes (top level).
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;
    // Inserts node as a root at rootIndex (or as the last root when out of range).
    bool AddAt(CTreeNodeUI* node, int rootIndex);
    int GetRootCount() const { return static_cast<int>(m_roots.size()); }
    CTreeNodeUI* GetRootNode(int index) const;
    // The row of a node and its subtree is kept in display order.
    void RebuildRows();
    void OnItemDoubleClick(CControlUI* item) override;
    void OnItemClick(CControlUI* item, bool right) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

    const std::vector<CTreeNodeUI*>& RootNodes() const { return m_roots; }

protected:
    friend class CTreeNodeUI;
    void AppendRows(CTreeNodeUI* node, int& index, bool visible);
    void ForgetNode(CTreeNodeUI* node);
    std::vector<CTreeNodeUI*> m_roots;
    bool m_rebuilding = false;
};
