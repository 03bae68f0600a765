// Lists, list elements, the combo box with its drop-down, the tree view and its nodes.
#include <QGuiApplication>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <cwchar>

#include "toolkit/UIPrivate.h"

using namespace dui;

namespace {
bool Is(LPCTSTR a, LPCTSTR b) {
    return EqNoCase(a, b);
}
int ToInt(LPCTSTR v) {
    return static_cast<int>(std::wcstol(v, nullptr, 10));
}

// The pointer travels as void*, so GetInterface has to return exactly the IListOwnerUI part of the
// object, as CListUI and CComboUI do with their static_cast. Null when the control is null or owns
// no list.
IListOwnerUI* OwnerOf(CControlUI* c) {
    return c ? static_cast<IListOwnerUI*>(c->GetInterface(L"IListOwner")) : nullptr;
}
// Works as OwnerOf does, for rows. Callers test for null, since a list may also hold controls that
// are not list items.
IListItemUI* ItemOf(CControlUI* c) {
    return c ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr;
}

UINT ParseAlign(LPCTSTR value, UINT style) {
    CDuiString v(value);
    // The old alignment is cleared first, so a text naming neither word means left. The other bits
    // of style are kept.
    style &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
    if (v.Find(L"center") >= 0) style |= DT_CENTER;
    if (v.Find(L"right") >= 0) style |= DT_RIGHT;
    return style;
}

void PaintItemBk(HDC hdc, CControlUI* c, IListOwnerUI* owner, bool selected, UINT state) {
    if (!owner) return;
    const RECT& r = c->GetPos();
    // Selected wins over hot, and hot over plain. A colour of 0 means not set. A selected row
    // without a selected colour does not fall back to the hot or plain one.
    if (selected) {
        if (owner->GetItemSelectedBkColor()) FillColor(hdc, r, owner->GetItemSelectedBkColor());
        if (!owner->GetItemSelectedImage().IsEmpty())
            DrawImageDesc(hdc, r, r, owner->GetItemSelectedImage());
    } else if (state & UISTATE_HOT) {
        if (owner->GetItemHotBkColor()) FillColor(hdc, r, owner->GetItemHotBkColor());
        if (!owner->GetItemHotImage().IsEmpty()) DrawImageDesc(hdc, r, r, owner->GetItemHotImage());
    } else if (owner->GetItemBkColor()) {
        FillColor(hdc, r, owner->GetItemBkColor());
    }
}

// Shared input handling of list elements; true when handled.
bool ItemEvent(CControlUI* self, IListItemUI* item, UINT& state, TEventUI& event) {
    IListOwnerUI* owner = item->GetOwner();
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
            if (self->IsEnabled()) {
                // Selecting comes before the click is reported, so whoever handles the click finds
                // the row already selected.
                item->Select(true);
                if (owner) owner->OnItemClick(self, false);
                self->Invalidate();
            }
            return true;
        case UIEVENT_RBUTTONDOWN:
            // The right button selects on the press and reports on the release, so a menu opened
            // by the report belongs to the selected row.
            if (self->IsEnabled()) item->Select(true);
            return true;
        case UIEVENT_RBUTTONUP:
            if (self->IsEnabled() && owner) owner->OnItemClick(self, true);
            return true;
        case UIEVENT_DBLCLICK:
            if (self->IsEnabled() && owner) owner->OnItemDoubleClick(self);
            return true;
        case UIEVENT_BUTTONUP:
            return true;
        case UIEVENT_MOUSEENTER:
            if (self->IsEnabled()) {
                state |= UISTATE_HOT;
                self->Invalidate();
            }
            return true;
        case UIEVENT_MOUSELEAVE:
            // Cleared without asking whether the row is enabled, so a row disabled under the
            // pointer does not stay hot.
            state &= ~UISTATE_HOT;
            self->Invalidate();
            return true;
        case UIEVENT_KEYDOWN:
            // Keys go to the owner, because moving the selection needs to know the neighbouring
            // rows.
            if (owner) owner->DoEvent(event);
            return true;
        default:
            return false;
    }
}
}  // namespace

// ---- list items ------------------------------------------------------------------------

template <class Base>
UINT CListItemBase<Base>::GetControlFlags() const {
    return 1;
}
template <class Base>
void CListItemBase<Base>::SetOwner(CControlUI* owner) {
    // Null when the control given is not a list owner. CListLabelElementUI then takes its colours
    // from its parent.
    m_owner = OwnerOf(owner);
}

template <class Base>
bool CListItemBase<Base>::Select(bool select, bool triggerEvent) {
    if (!this->IsEnabled()) return false;
    if (select == m_selected) return true;
    // Set before the owner is called, which is what ends the mutual calls. A click on row 5 sets
    // the flag and calls SelectItem(5); the owner releases the old row and calls Select(true) here
    // again, and that call returns at the comparison above.
    m_selected = select;
    if (select && m_owner) m_owner->SelectItem(m_index, false, triggerEvent);
    this->Invalidate();
    return true;
}

template <class Base>
void CListItemBase<Base>::SetVisible(bool visible) {
    Base::SetVisible(visible);
    // A row that is no longer visible gives up the selection. The flag is cleared first, so the
    // owner's Select(false) on this row finds nothing to do, and no selection notification is
    // asked for.
    if (!this->IsVisible() && m_selected) {
        m_selected = false;
        if (m_owner) m_owner->SelectItem(-1, false, false);
    }
}

template <class Base>
void CListItemBase<Base>::SetEnabled(bool enable) {
    CControlUI::SetEnabled(enable);
    if (!enable) m_buttonState = 0;
}

template <class Base>
bool CListItemBase<Base>::Activate() {
    if (!CControlUI::Activate()) return false;
    if (this->m_manager) this->m_manager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
    return true;
}

template <class Base>
void CListItemBase<Base>::DoEvent(TEventUI& event) {
    // With the mouse disabled, mouse events go to the list owner rather than to the parent
    // control.
    if (!this->IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN &&
        event.Type < UIEVENT__MOUSEEND) {
        if (m_owner) m_owner->DoEvent(event);
        return;
    }
    // What ItemEvent handles does not reach Base, so the row's own layout or label sees just the
    // remaining events.
    if (ItemEvent(this, this, m_buttonState, event)) return;
    Base::DoEvent(event);
}

// The template's members are defined in this file, so the base classes in use are instantiated
// here. Another base class needs a line of its own.
template class CListItemBase<CLabelUI>;
template class CListItemBase<CHorizontalLayoutUI>;

// ---- list label element ----------------------------------------------------------------

LPCTSTR CListLabelElementUI::GetClass() const {
    return L"ListLabelElementUI";
}
void* CListLabelElementUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"ListItem")) return static_cast<IListItemUI*>(this);
    if (Is(name, L"ListLabelElement")) return this;
    return CLabelUI::GetInterface(name);
}
SIZE CListLabelElementUI::EstimateSize(SIZE available) {
    SIZE s = CLabelUI::EstimateSize(available);
    // Used when the label itself gives no height. The sample has a tall letter and a descender, so
    // the measured line has room for both. A measured 16 with an owner's padding of 2 above and 2
    // below gives 16 + 8 + 4 = 28.
    if (s.cy == 0 && m_manager) {
        // The row's own font comes first, then the owner's, then -1.
        int font = m_font != -1 ? m_font : (m_owner ? m_owner->GetItemFont() : -1);
        s.cy = MeasureText(m_manager, L"Ag", font, DT_SINGLELINE, 0).cy + 8;
        if (m_owner)
            s.cy += m_owner->GetItemTextPadding().top + m_owner->GetItemTextPadding().bottom;
    }
    return s;
}

namespace {
// Items outside a list (menu entries in a plain layout) take the item look from their parent.
DWORD ParentItemColor(const CControlUI* self, LPCTSTR name) {
    CControlUI* p = self->GetParent();
    return p ? ParseColorText(p->GetCustomAttribute(name)) : 0;
}
}  // namespace

void CListLabelElementUI::PaintBkColor(HDC hdc) {
    CControlUI::PaintBkColor(hdc);
    if (!m_owner) {
        DWORD c = m_selected                      ? ParentItemColor(this, L"itemselectedbkcolor")
                  : (m_buttonState & UISTATE_HOT) ? ParentItemColor(this, L"itemhotbkcolor")
                                                  : ParentItemColor(this, L"itembkcolor");
        FillColor(hdc, m_rcItem, c);
        return;
    }
    PaintItemBk(hdc, this, m_owner, m_selected, m_buttonState);
}

void CListLabelElementUI::PaintText(HDC hdc) {
    if (!m_owner) {
        // Without an owner the parent's hot colour replaces the label's own colour, and the
        // disabled colour replaces both. If nothing is set, the text is opaque black.
        DWORD c = m_textColor ? m_textColor : ParentItemColor(this, L"itemtextcolor");
        if ((m_buttonState & UISTATE_HOT) && ParentItemColor(this, L"itemhottextcolor"))
            c = ParentItemColor(this, L"itemhottextcolor");
        if (!IsEnabled() && m_disabledTextColor) c = m_disabledTextColor;
        PaintTextColored(hdc, c ? c : 0xFF000000);
        return;
    }
    // Later tests win: the owner's selected colour, or else its hot colour, replaces the label's
    // own, and the disabled colour replaces them all. A label with red text in a list whose
    // selected text is white therefore paints white while selected.
    DWORD c = m_textColor ? m_textColor : m_owner->GetItemTextColor();
    if (m_selected && m_owner->GetItemSelectedTextColor())
        c = m_owner->GetItemSelectedTextColor();
    else if ((m_buttonState & UISTATE_HOT) && m_owner->GetItemHotTextColor())
        c = m_owner->GetItemHotTextColor();
    if (!IsEnabled() && m_disabledTextColor) c = m_disabledTextColor;
    RECT pad = m_owner->GetItemTextPadding();
    // The owner's padding and the label's own add up: 4 from the list and 2 from the label put the
    // text 6 pixels inside the row.
    RECT r{m_rcItem.left + pad.left + m_rcTextPadding.left,
           m_rcItem.top + pad.top + m_rcTextPadding.top,
           m_rcItem.right - pad.right - m_rcTextPadding.right,
           m_rcItem.bottom - pad.bottom - m_rcTextPadding.bottom};
    int font = m_font != -1 ? m_font : m_owner->GetItemFont();
    UINT style = m_owner->GetItemTextStyle();
    DrawText(hdc, m_manager, r, m_text, c ? c : 0xFF000000, font, style);
}

// ---- list container element ------------------------------------------------------------

LPCTSTR CListContainerElementUI::GetClass() const {
    return L"ListContainerElementUI";
}
void* CListContainerElementUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"ListItem")) return static_cast<IListItemUI*>(this);
    if (Is(name, L"ListContainerElement")) return this;
    return CHorizontalLayoutUI::GetInterface(name);
}
void CListContainerElementUI::PaintBkColor(HDC hdc) {
    CControlUI::PaintBkColor(hdc);
    PaintItemBk(hdc, this, m_owner, m_selected, m_buttonState);
}

CDuiString CListContainerElementUI::GetToolTip() const {
    // A tip set on the row comes first. Otherwise the row shows the full text of its first visible
    // label that is cut short, considering labels with the mouse disabled, where the pointer falls
    // through to the row.
    if (!m_toolTip.IsEmpty()) return m_toolTip;
    for (int i = 0; i < GetCount(); ++i) {
        auto* label = dynamic_cast<CLabelUI*>(GetItemAt(i));
        if (label && label->IsVisible() && !label->IsMouseEnabled() && label->TextElides())
            return label->GetText();
    }
    return {};
}

void CListContainerElementUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    // Applied with notifications off, so a row marked as selected in a skin does not look like a
    // user's choice.
    if (Is(name, L"selected"))
        Select(IsTrue(value), false);
    else
        CHorizontalLayoutUI::SetAttribute(name, value);
}

// ---- list ------------------------------------------------------------------------------

CListUI::CListUI() {
    m_itemTextPadding = RECT{4, 0, 4, 0};
}

LPCTSTR CListUI::GetClass() const {
    return L"ListUI";
}
void* CListUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"List")) return this;
    if (Is(name, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
    return CVerticalLayoutUI::GetInterface(name);
}

void CListUI::Reindex(int from) {
    // Rows hold their own index and pass it to SelectItem, so those from the first moved position
    // on are renumbered after each insertion or removal.
    for (int i = std::max(0, from); i < GetCount(); ++i)
        if (IListItemUI* it = ItemOf(GetItemAt(i))) it->SetIndex(i);
}

bool CListUI::Add(CControlUI* control) {
    return AddAt(control, GetCount());
}

bool CListUI::AddAt(CControlUI* control, int index) {
    if (!control) return false;
    // The owner is set before the row joins the container, so the row can already reach it while
    // it is being attached.
    if (IListItemUI* it = ItemOf(control)) it->SetOwner(this);
    if (!CContainerUI::AddAt(control, index)) return false;
    Reindex(index);
    // The selected row moved down one.
    if (m_curSel != -1 && m_curSel >= index) ++m_curSel;
    return true;
}

bool CListUI::Remove(CControlUI* control) {
    // Looked up before the removal, because afterwards the control can no longer be found and may
    // be deleted.
    int index = GetItemIndex(control);
    if (index < 0) return false;
    if (!CContainerUI::Remove(control)) return false;
    Reindex(index);
    // The selection stays with its row: with row 5 selected, removing row 2 makes it 4. Removing
    // the selected row itself leaves no selection and sends no notification.
    if (m_curSel == index)
        m_curSel = -1;
    else if (m_curSel > index)
        --m_curSel;
    return true;
}

bool CListUI::RemoveAt(int index) {
    CControlUI* c = GetItemAt(index);
    return c ? Remove(c) : false;
}

void CListUI::RemoveAll() {
    // Cleared before the rows go, so that nothing called meanwhile looks up a row through an old
    // index.
    m_curSel = -1;
    CContainerUI::RemoveAll();
}

bool CListUI::SetItemIndex(CControlUI* control, int newIndex) {
    // The selected row is remembered by pointer, since a move can shift its index either way.
    CControlUI* selected = GetItemAt(m_curSel);
    if (!CContainerUI::SetItemIndex(control, newIndex)) return false;
    Reindex(0);
    m_curSel = selected ? GetItemIndex(selected) : -1;
    return true;
}

// Moves the selection from the old row to the row at index. The old row is released before the new
// one is checked, so -1, or a row that is missing, hidden or disabled, leaves nothing selected and
// returns false. Asking for the current index again returns true and sends nothing.
bool CListUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
    if (index == m_curSel) return true;
    int old = m_curSel;
    if (old >= 0) {
        if (IListItemUI* it = ItemOf(GetItemAt(old))) {
            m_curSel = -1;
            it->Select(false, false);
        }
        m_curSel = -1;
    }
    if (index < 0) return false;
    CControlUI* c = GetItemAt(index);
    IListItemUI* it = ItemOf(c);
    if (!c || !it || !c->IsVisible() || !c->IsEnabled()) return false;
    // Set before the row is told: its Select calls back here with the same index, and the first
    // test ends that call.
    m_curSel = index;
    if (!it->Select(true, false)) {
        m_curSel = -1;
        return false;
    }
    EnsureVisible(index);
    if (takeFocus) c->SetFocus();
    // The notification carries the new index and the one before it, which is -1 when nothing was
    // selected.
    if (triggerEvent && m_manager)
        m_manager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(m_curSel),
                              static_cast<LPARAM>(old));
    return true;
}

void CListUI::UnSelectAll() {
    if (m_curSel >= 0) SelectItem(-1, false, false);
}

void CListUI::EnsureVisible(int index) {
    CControlUI* c = GetItemAt(index);
    if (!c || !m_manager) return;
    // Rows added since the last layout have no position yet, so the layout is brought up to date
    // before scrolling to one.
    m_manager->UpdateLayout();
    CContainerUI::EnsureVisible(c);
}

void CListUI::Scroll(int dx, int dy) {
    SIZE s = GetScrollPos();
    s.cx += dx;
    s.cy += dy;
    SetScrollPos(s);
}

void CListUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_KEYDOWN) {
        if (event.chKey == VK_UP) {
            SelectItem(FindSelectable(m_curSel - 1, false), true);
            return;
        }
        if (event.chKey == VK_DOWN) {
            // The search starts at the row after the selection. With nothing selected m_curSel is
            // -1, so it starts at row 0.
            SelectItem(FindSelectable(m_curSel + 1, true), true);
            return;
        }
    }
    CVerticalLayoutUI::DoEvent(event);
}

void CListUI::OnItemClick(CControlUI* item, bool right) {
    // The row is the sender here, whereas a change of selection is sent in the name of the list.
    if (m_manager)
        m_manager->SendNotify(item, right ? DUI_MSGTYPE_ITEMRCLICK : DUI_MSGTYPE_ITEMCLICK);
}

void CListUI::OnItemDoubleClick(CControlUI* item) {
    if (m_manager) m_manager->SendNotify(item, DUI_MSGTYPE_ITEMACTIVATE);
}

// The names header, itemshowhtml and multiexpanding are accepted without effect and are not passed
// to the base class. Names not known here go on to CVerticalLayoutUI.
void CListUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (Is(name, L"itemfont"))
        m_itemFont = ToInt(value);
    else if (Is(name, L"itemtextcolor"))
        m_itemTextColor = ParseColorText(value);
    else if (Is(name, L"itemselectedtextcolor"))
        m_itemSelectedTextColor = ParseColorText(value);
    else if (Is(name, L"itemselectedbkcolor"))
        m_itemSelectedBkColor = ParseColorText(value);
    else if (Is(name, L"itemhotbkcolor"))
        m_itemHotBkColor = ParseColorText(value);
    else if (Is(name, L"itemhottextcolor"))
        m_itemHotTextColor = ParseColorText(value);
    else if (Is(name, L"itembkcolor"))
        m_itemBkColor = ParseColorText(value);
    else if (Is(name, L"itemalign"))
        m_itemTextStyle = ParseAlign(value, m_itemTextStyle);
    else if (Is(name, L"itemtextpadding"))
        m_itemTextPadding = ParseRectText(value);
    else if (Is(name, L"itemselectedimage"))
        m_itemSelectedImage = value;
    else if (Is(name, L"itemhotimage"))
        m_itemHotImage = value;
    else if (Is(name, L"header") || Is(name, L"itemshowhtml") || Is(name, L"multiexpanding")) {
    } else
        CVerticalLayoutUI::SetAttribute(name, value);
    Invalidate();
}

// ---- combo -----------------------------------------------------------------------------

// The open list of a combo: a frameless popup under the combo holding its items, one row each,
// inside a one-pixel border. A list longer than its box scrolls by whole rows (wheel, or the
// scroll bar beside the rows: drag its thumb, or press above or below it for a page), and shows
// whole rows only. The bar sits on the right, or on the left while the toolkit runs right to
// left.
struct CComboUI::DropWindow : public QWidget {
    static constexpr int kBorder = 1;
    static constexpr int kBarWidth = 10;
    // Keeps the thumb large enough to grab when the list is long.
    static constexpr int kMinThumb = 20;

    DropWindow(CComboUI* combo)
        : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), owner(combo) {
        // Without tracking, Qt would report moves just while a button is held, and rows would not
        // turn hot under the pointer.
        setMouseTracking(true);
        // Closing does not delete the widget; CloseDropDown and hideEvent schedule that
        // themselves.
        setAttribute(Qt::WA_DeleteOnClose, false);
    }
    CComboUI* owner;
    // Pixels of content above the top of the view. Layout keeps it between 0 and MaxScroll.
    int scroll = 0;
    // The visible rows' total height from the last Layout. Whether there is a bar, how far the
    // list scrolls and where the thumb sits all derive from it, so Layout has to run first after a
    // change of size or items.
    int contentHeight = 0;
    // The row that was sent the last enter event. It is not owned here, and CComboUI::Remove
    // clears it when that row goes.
    CControlUI* hot = nullptr;
    // While the list is open Qt sends it the mouse, so the release of the click that opened
    // it arrives here first, outside the list; only a press seen here makes a release outside
    // close it.
    bool pressedHere = false;
    // A drag of the scroll bar's thumb: where it started and the scroll position then.
    bool draggingThumb = false;
    int dragStartY = 0;
    int dragStartScroll = 0;

    int ViewHeight() const { return std::max(0, height() - 2 * kBorder); }
    bool Scrolls() const { return contentHeight > ViewHeight(); }
    // A widget 102 high has a view of 100; with 240 of content the scroll position runs from 0 to
    // 140.
    int MaxScroll() const { return std::max(0, contentHeight - ViewHeight()); }
    // The rows' area: inside the border, beside the scroll bar when there is one.
    QRect RowArea() const {
        QRect r(kBorder, kBorder, std::max(0, width() - 2 * kBorder), ViewHeight());
        if (!Scrolls()) return r;
        // Each call moves one edge and leaves the other in place, so the area gets narrower by the
        // bar's width.
        if (CPaintManagerUI::IsRightToLeft()) r.setLeft(r.left() + kBarWidth);
        else r.setRight(r.right() - kBarWidth);
        return r;
    }
    QRect BarRect() const {
        if (!Scrolls()) return {};
        const int x = CPaintManagerUI::IsRightToLeft() ? kBorder : width() - kBorder - kBarWidth;
        return QRect(x, kBorder, kBarWidth, ViewHeight());
    }
    QRect ThumbRect() const {
        const QRect bar = BarRect();
        if (bar.isEmpty() || contentHeight <= 0) return {};
        // The thumb takes the share of the bar that the view takes of the content. For a view and
        // bar of 100 and content of 400 it is 25 high; at scroll 150 of 300 it starts at 75 * 150
        // / 300 = 37. With content of 1000 the share would be 10, so the minimum of 20 applies.
        const int h = std::clamp(bar.height() * ViewHeight() / contentHeight, kMinThumb, bar.height());
        const int top = MaxScroll() > 0 ? (bar.height() - h) * scroll / MaxScroll() : 0;
        return QRect(bar.left() + 2, bar.top() + top, bar.width() - 4, h);
    }

    // The items' heights for the rows' width (an item without its own height takes 24).
    std::vector<std::pair<CControlUI*, int>> Rows(int w) const {
        std::vector<std::pair<CControlUI*, int>> rows;
        for (int i = 0; i < owner->GetCount(); ++i) {
            CControlUI* c = owner->GetItemAt(i);
            // Hidden items are left out, so a position in the result is not an item index.
            if (!c->IsVisible()) continue;
            int h = c->EstimateSize(SIZE{w, 0}).cy;
            rows.emplace_back(c, h > 0 ? h : 24);
        }
        return rows;
    }
    void Layout() {
        // The bar takes its room only when the rows do not fit: measure without it first.
        contentHeight = 0;
        for (const auto& row : Rows(std::max(0, width() - 2 * kBorder))) contentHeight += row.second;
        // RowArea depends on contentHeight, so the first total decides whether there is a bar. The
        // rows are then measured again at the width that remains, where they may come out taller.
        const QRect area = RowArea();
        contentHeight = 0;
        const auto rows = Rows(area.width());
        for (const auto& row : rows) contentHeight += row.second;
        // Clamped after the final total, so a list that has become shorter is not left scrolled
        // past its end.
        scroll = std::clamp(scroll, 0, MaxScroll());
        // Rows get positions in the window, moved up by scroll. With rows of 24 and scroll 48 the
        // first starts at 1 - 48 = -47 and the third at 1, the top of the view.
        int y = area.top() - scroll;
        for (const auto& [c, h] : rows) {
            c->SetPos(RECT{area.left(), y, area.left() + area.width(), y + h}, false);
            y += h;
        }
    }
    // The height that shows as many whole rows as fit in limit (all of them when they fit),
    // border included.
    int WholeRowsHeight(int limit) const {
        int h = 0;
        for (const auto& row : Rows(std::max(0, width() - 2 * kBorder))) {
            // The first row is taken whatever its height, so the list does not open empty. For a
            // limit of 100 and rows of 24, four rows and the border make 98; a fifth would make
            // 122, so the result is 98.
            if (h > 0 && h + row.second + 2 * kBorder > limit) break;
            h += row.second;
        }
        return h + 2 * kBorder;
    }
    // Scrolls to the top of the row that holds content offset y (rows never show cut at the
    // top).
    void ScrollToRowAt(int y) {
        const int top = RowArea().top();
        int best = 0;
        for (int i = 0; i < owner->GetCount(); ++i) {
            CControlUI* c = owner->GetItemAt(i);
            if (!c->IsVisible()) continue;
            // Turns a window position back into a content offset. This holds as long as the rows
            // were laid out with the present value of scroll.
            const int rowTop = c->GetPos().top - top + scroll;
            // The last row starting at or above y wins: for rows at 0, 24 and 48 an offset of 40
            // gives 24.
            if (rowTop <= y) best = rowTop;
        }
        scroll = std::clamp(best, 0, MaxScroll());
        Layout();
        update();
    }
    // Shows item index near the middle of the list.
    void ScrollToItem(int index) {
        CControlUI* c = owner->GetItemAt(index);
        if (!c || !c->IsVisible()) return;
        const RECT r = c->GetPos();
        // For a view of 96 and a row of 24 at offset 240, centring asks for 240 - 36 = 204.
        // ScrollToRowAt rounds that to 192, and the item shows 48 below the top.
        const int rowTop = r.top - RowArea().top() + scroll;
        const int rowHeight = r.bottom - r.top;
        // Round to the row above so the top row shows whole.
        ScrollToRowAt(std::max(0, rowTop - (ViewHeight() - rowHeight) / 2));
    }
    // Moves by rows (negative: up).
    void ScrollRows(int rows) {
        std::vector<int> tops;
        const int top = RowArea().top();
        for (int i = 0; i < owner->GetCount(); ++i) {
            CControlUI* c = owner->GetItemAt(i);
            if (c->IsVisible()) tops.push_back(c->GetPos().top - top + scroll);
        }
        if (tops.empty()) return;
        // Finds the row now at the top of the view, the last one that starts at or above scroll.
        int first = 0;
        while (first + 1 < static_cast<int>(tops.size()) && tops[first + 1] <= scroll) ++first;
        // Stops at either end of the list: with the second row on top, moving by -3 goes to the
        // first row. The MaxScroll limit below keeps the last page full.
        const int next = std::clamp(first + rows, 0, static_cast<int>(tops.size()) - 1);
        ScrollToRowAt(std::min(tops[next], MaxScroll()));
    }
    int RowsInView() const {
        int n = 0;
        const QRect area = RowArea();
        for (int i = 0; i < owner->GetCount(); ++i) {
            CControlUI* c = owner->GetItemAt(i);
            if (!c->IsVisible()) continue;
            const RECT r = c->GetPos();
            // QRect's bottom is the last pixel inside while RECT's is one past it, hence the + 1.
            // Only rows that fit entirely are counted.
            if (r.top >= area.top() && r.bottom <= area.bottom() + 1) ++n;
        }
        // At least one, so a press beside the thumb still moves the list when no row fits whole.
        return std::max(1, n);
    }
    CControlUI* ItemAt(QPoint p) {
        // Rows scrolled out of view keep positions beyond the area, under the border or outside
        // the window, so the area is tested first.
        if (!RowArea().contains(p)) return nullptr;
        for (int i = 0; i < owner->GetCount(); ++i) {
            CControlUI* c = owner->GetItemAt(i);
            if (c->IsVisible() && c->IsEnabled() && PtInRect(c->GetPos(), POINT{p.x(), p.y()}))
                return c;
        }
        return nullptr;
    }
    // Sends items the leave and enter events that ItemEvent turns into their hot state; the old
    // item is left before the new one is entered.
    void SetHot(CControlUI* c) {
        if (c == hot) return;
        TEventUI ev;
        if (hot) {
            ev.Type = UIEVENT_MOUSELEAVE;
            hot->Event(ev);
        }
        hot = c;
        if (hot) {
            ev.Type = UIEVENT_MOUSEENTER;
            hot->Event(ev);
        }
        update();
    }
    // Chooses the item as a click does.
    void Choose(int index) {
        CComboUI* o = owner;
        o->SelectItem(index, false, true);
        // Closing defers the deletion of this window, so the mouse handler that called Choose can
        // still return through it.
        o->CloseDropDown();
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        // Without a colour for the items the list takes the combo's own background.
        const DWORD itemBk = owner->GetItemBkColor() ? owner->GetItemBkColor() : owner->GetBkColor();
        const QColor bk = ToColor(itemBk ? itemBk : 0xFFFFFFFF);
        p.fillRect(rect(), bk);
        // Wraps this widget's painter with the combo's manager, so the items paint through the
        // same Paint call as in a window.
        HDC__ dc{&p, owner->GetManager()};
        const QRect area = RowArea();
        p.save();
        // Rows can reach past the area while the thumb is dragged; clipping keeps them off the
        // border and the bar.
        p.setClipRect(area);
        RECT rc = FromQRect(e->rect().intersected(area));
        for (int i = 0; i < owner->GetCount(); ++i) {
            CControlUI* c = owner->GetItemAt(i);
            if (c->IsVisible()) c->Paint(&dc, rc, nullptr);
        }
        p.restore();
        if (Scrolls()) {
            const QColor fg = ToColor(owner->GetItemTextColor() ? owner->GetItemTextColor() : 0xFF000000);
            QColor track = fg;
            track.setAlpha(30);
            p.fillRect(BarRect(), track);
            QColor thumb = fg;
            thumb.setAlpha(draggingThumb ? 160 : 110);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(thumb);
            p.drawRoundedRect(ThumbRect(), 3, 3);
            p.setRenderHint(QPainter::Antialiasing, false);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QColor(128, 128, 128));
        // An outline one pixel wide is drawn on the far edges of the rectangle, so it is made one
        // pixel smaller to stay inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint at = e->position().toPoint();
        if (draggingThumb) {
            const int track = BarRect().height() - ThumbRect().height();
            if (track > 0) {
                // Measured from where the drag began, so rounding does not add up over many moves.
                // With 75 pixels of free track and a MaxScroll of 300, a drag of 15 from scroll 60
                // gives 60 + 15 * 300 / 75 = 120.
                scroll = std::clamp(dragStartScroll + (at.y() - dragStartY) * MaxScroll() / track,
                                    0, MaxScroll());
                Layout();
                update();
            }
            return;
        }
        SetHot(ItemAt(at));
    }
    void mousePressEvent(QMouseEvent* e) override {
        pressedHere = true;
        const QPoint at = e->position().toPoint();
        if (BarRect().contains(at)) {
            const QRect thumb = ThumbRect();
            if (thumb.contains(at)) {
                draggingThumb = true;
                dragStartY = at.y();
                dragStartScroll = scroll;
                update();
            } else {
                // A press above the thumb goes back by the number of whole rows in view, and one
                // below it goes forward by as many.
                ScrollRows(at.y() < thumb.top() ? -RowsInView() : RowsInView());
            }
            return;
        }
        QWidget::mousePressEvent(e);  // a press outside closes the list
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QPoint at = e->position().toPoint();
        if (draggingThumb) {
            draggingThumb = false;
            // The drag moves by pixels; on release the list settles on the top of a row.
            ScrollToRowAt(scroll);
            return;
        }
        if (!rect().contains(at)) {
            if (pressedHere) owner->CloseDropDown();
            return;
        }
        // The release that ends a press on the bar chooses nothing.
        if (BarRect().contains(at)) return;
        CControlUI* c = ItemAt(at);
        if (c) Choose(owner->GetItemIndex(c));
    }
    void wheelEvent(QWheelEvent* e) override {
        const int notches = e->angleDelta().y() / 120;
        // A wheel notch is 120 units, positive away from the user, so the sign is turned: 240
        // moves two rows up. Smaller steps, which divide to 0, move one row in their direction.
        const int rows = notches != 0 ? -notches : (e->angleDelta().y() > 0 ? -1 : e->angleDelta().y() < 0 ? 1 : 0);
        if (rows) ScrollRows(rows);
        // The rows have moved under a pointer that stands still, so the hot row is looked up
        // again.
        SetHot(ItemAt(e->position().toPoint()));
    }
    void hideEvent(QHideEvent*) override {
        // Closed by an outside click or by the choice.
        if (owner && owner->m_dropWindow == this) {
            owner->m_dropWindow = nullptr;
            SetHot(nullptr);
            owner->Invalidate();
            deleteLater();
        }
    }
};

QWidget* dui::DropListWidget(const CComboUI& combo) {
    return combo.GetDropWindow();
}

// In the list window's own coordinates; empty while the list is closed.
RECT dui::DropListRowArea(const CComboUI& combo) {
    const auto* d = combo.GetDropWindow();
    return d ? FromQRect(d->RowArea()) : RECT{};
}

RECT dui::DropListScrollBar(const CComboUI& combo) {
    const auto* d = combo.GetDropWindow();
    // Also empty when all rows fit and no bar is shown.
    return d && d->Scrolls() ? FromQRect(d->BarRect()) : RECT{};
}

CComboUI::CComboUI() {
    m_rcTextPadding = RECT{4, 0, 4, 0};
    m_itemTextPadding = RECT{4, 0, 4, 0};
}

CComboUI::~CComboUI() {
    // The list window holds a plain pointer to this combo and has no parent widget, so it has to
    // be closed before the combo goes.
    CloseDropDown();
}

LPCTSTR CComboUI::GetClass() const {
    return L"ComboUI";
}
void* CComboUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"Combo")) return this;
    if (Is(name, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
    return CContainerUI::GetInterface(name);
}

void CComboUI::Reindex() {
    for (int i = 0; i < GetCount(); ++i)
        if (IListItemUI* it = ItemOf(GetItemAt(i))) it->SetIndex(i);
}

bool CComboUI::Add(CControlUI* control) {
    return AddAt(control, GetCount());
}
bool CComboUI::AddAt(CControlUI* control, int index) {
    if (!control) return false;
    if (IListItemUI* it = ItemOf(control)) it->SetOwner(this);
    if (!CContainerUI::AddAt(control, index)) return false;
    if (m_curSel >= index && m_curSel != -1) ++m_curSel;
    Reindex();
    return true;
}
bool CComboUI::Remove(CControlUI* control) {
    int index = GetItemIndex(control);
    if (index < 0) return false;
    // Done before the removal, which may delete the item: SetHot would otherwise send its leave
    // event to a control that is gone.
    if (m_dropWindow && m_dropWindow->hot == control) m_dropWindow->hot = nullptr;
    if (!CContainerUI::Remove(control)) return false;
    if (m_curSel == index)
        m_curSel = -1;
    else if (m_curSel > index)
        --m_curSel;
    Reindex();
    Invalidate();
    return true;
}
bool CComboUI::RemoveAt(int index) {
    CControlUI* c = GetItemAt(index);
    return c ? Remove(c) : false;
}
void CComboUI::RemoveAll() {
    // The list closes while the items still exist, because closing sends the hot one a leave
    // event.
    CloseDropDown();
    m_curSel = -1;
    CContainerUI::RemoveAll();
    Invalidate();
}

CDuiString CComboUI::GetText() const {
    // Without a selected item the combo's own text is shown.
    CControlUI* c = GetItemAt(m_curSel);
    return c ? c->GetText() : m_text;
}

// Follows the same steps as CListUI::SelectItem, with two differences: a hidden item can be
// selected, and the focus goes to the combo instead of the item. An index outside the items clears
// the selection and returns false.
bool CComboUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
    if (index == m_curSel) return true;
    int old = m_curSel;
    if (old >= 0) {
        m_curSel = -1;
        if (IListItemUI* it = ItemOf(GetItemAt(old))) it->Select(false, false);
    }
    if (index < 0 || index >= GetCount()) {
        Invalidate();
        return false;
    }
    CControlUI* c = GetItemAt(index);
    IListItemUI* it = ItemOf(c);
    if (!it || !c->IsEnabled()) return false;
    m_curSel = index;
    it->Select(true, false);
    if (takeFocus) SetFocus();
    Invalidate();
    // The open list is a window of its own, which the combo's Invalidate does not repaint.
    if (m_dropWindow) m_dropWindow->update();
    if (triggerEvent && m_manager)
        m_manager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(m_curSel),
                              static_cast<LPARAM>(old));
    return true;
}

bool CComboUI::Activate() {
    if (!CControlUI::Activate()) return false;
    if (m_dropWindow) return true;
    // Sent before the list is built, so a listener can still fill or change the items that will be
    // shown.
    if (m_manager) m_manager->SendNotify(this, DUI_MSGTYPE_PREDROPDOWN);
    QWidget* window = m_manager ? WidgetOf(m_manager->GetPaintWindow()) : nullptr;
    if (!window) return false;
    auto* drop = new DropWindow(this);
    m_dropWindow = drop;
    int w = m_dropBoxSize.cx > 0 ? m_dropBoxSize.cx : GetWidth();
    // The height is provisional. The width has to be final first, because the rows are measured
    // for it.
    drop->resize(std::max(1, w), 10);
    drop->Layout();
    // Whole rows only, as many as the box's height holds.
    const int limit = m_dropBoxSize.cy > 0 ? m_dropBoxSize.cy : drop->contentHeight + 2 * DropWindow::kBorder;
    const int h = std::max(1, drop->WholeRowsHeight(limit));
    drop->resize(std::max(1, w), h);
    // Right to left, the list's right edge lines up with the combo's.
    const int left = CPaintManagerUI::IsRightToLeft() ? m_rcItem.right - std::max(1, w) : m_rcItem.left;
    // The item's rectangle is relative to the window, while a popup is placed in screen
    // coordinates.
    QPoint at = window->mapToGlobal(QPoint(left, m_rcItem.bottom));
    drop->move(at);
    // Laid out again for the final height, since the provisional one may have called for a scroll
    // bar. ScrollToItem below needs these positions.
    drop->Layout();
    // It opens at the chosen item.
    if (m_curSel >= 0) drop->ScrollToItem(m_curSel);
    drop->show();
    if (m_manager) m_manager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
    return true;
}

void CComboUI::CloseDropDown() {
    DropWindow* d = m_dropWindow;
    if (!d) return;
    m_dropWindow = nullptr;
    d->owner = this;
    // Takes the hot state off the item, so it does not show as hot when the list next opens.
    d->SetHot(nullptr);
    d->hide();
    // Deferred, because the call may come from one of the list's own mouse handlers.
    d->deleteLater();
    Invalidate();
}

void CComboUI::OnItemClick(CControlUI* item, bool right) {
    if (right) return;
    SelectItem(GetItemIndex(item), false, true);
    CloseDropDown();
}

void CComboUI::SetPos(RECT rc, bool needInvalidate) {
    // The items are laid out by the drop-down list, not here.
    CControlUI::SetPos(rc, needInvalidate);
}

CControlUI* CComboUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
    // A hit test stops at the combo: the items are positioned for the list window, and their
    // rectangles mean nothing in this one. Other searches still go through the items.
    if (flags & UIFIND_HITTEST) return CControlUI::FindControl(proc, data, flags);
    return CContainerUI::FindControl(proc, data, flags);
}

void CComboUI::DoEvent(TEventUI& event) {
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_parent) m_parent->DoEvent(event);
        return;
    }
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
            if (IsEnabled()) {
                Activate();
                m_buttonState |= UISTATE_PUSHED;
                Invalidate();
            }
            return;
        case UIEVENT_BUTTONUP:
            m_buttonState &= ~UISTATE_PUSHED;
            Invalidate();
            return;
        case UIEVENT_KEYDOWN:
            // With nothing selected both keys choose the first item. Up on the first item and Down
            // on the last stay where they are.
            if (event.chKey == VK_UP)
                SelectItem(std::max(0, m_curSel - 1), false, true);
            else if (event.chKey == VK_DOWN)
                SelectItem(std::min(GetCount() - 1, m_curSel + 1), false, true);
            return;
        case UIEVENT_SCROLLWHEEL: {
            // A wParam of 0 steps back and other values step forward. A step past either end is
            // ignored, so the wheel does not clear the selection.
            int next = m_curSel + (event.wParam == 0 ? -1 : 1);
            if (next >= 0 && next < GetCount()) SelectItem(next, false, true);
            return;
        }
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            TrackHot(this, m_buttonState, event);
            return;
        default:
            CControlUI::DoEvent(event);
    }
}

bool CComboUI::DoPaint(HDC hdc, const RECT& rcPaint, CControlUI* stopControl) {
    // Goes past the container's painting, because the items are painted in the list window.
    return CControlUI::DoPaint(hdc, rcPaint, stopControl);
}

void CComboUI::PaintStatusImage(HDC hdc) {
    // As with the edit's images, a state whose image is unset or fails to draw falls through:
    // disabled, pushed, hot, then normal.
    if (!IsEnabled() && !m_disabledImage.IsEmpty() && DrawImage(hdc, m_disabledImage)) return;
    if ((m_buttonState & UISTATE_PUSHED) && !m_pushedImage.IsEmpty() &&
        DrawImage(hdc, m_pushedImage))
        return;
    if ((m_buttonState & UISTATE_HOT) && !m_hotImage.IsEmpty() && DrawImage(hdc, m_hotImage))
        return;
    if (!m_normalImage.IsEmpty()) DrawImage(hdc, m_normalImage);
}

void CComboUI::PaintText(HDC hdc) {
    RECT r{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
           m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
    DWORD c = IsEnabled() ? m_textColor : m_disabledTextColor;
    DrawText(hdc, m_manager, r, GetText(), c, m_font, m_textStyle);
}

void CComboUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (Is(name, L"textpadding"))
        m_rcTextPadding = ParseRectText(value);
    else if (Is(name, L"normalimage"))
        m_normalImage = value;
    else if (Is(name, L"hotimage"))
        m_hotImage = value;
    else if (Is(name, L"pushedimage"))
        m_pushedImage = value;
    else if (Is(name, L"disabledimage"))
        m_disabledImage = value;
    else if (Is(name, L"textcolor"))
        m_textColor = ParseColorText(value);
    else if (Is(name, L"disabledtextcolor"))
        m_disabledTextColor = ParseColorText(value);
    else if (Is(name, L"font"))
        m_font = ToInt(value);
    else if (Is(name, L"align"))
        m_textStyle = ParseAlign(value, m_textStyle);
    else if (Is(name, L"dropboxsize")) {
        // The first two numbers of the rectangle serve as width and height. A width of 0 takes the
        // combo's own width, and a height of 0 shows all rows.
        RECT r = ParseRectText(value);
        m_dropBoxSize = SIZE{r.left, r.top};
    } else if (Is(name, L"dropbox")) {
    } else if (Is(name, L"itemfont"))
        m_itemFont = ToInt(value);
    else if (Is(name, L"itemtextcolor"))
        m_itemTextColor = ParseColorText(value);
    else if (Is(name, L"itemselectedtextcolor"))
        m_itemSelectedTextColor = ParseColorText(value);
    else if (Is(name, L"itemselectedbkcolor"))
        m_itemSelectedBkColor = ParseColorText(value);
    else if (Is(name, L"itemhotbkcolor"))
        m_itemHotBkColor = ParseColorText(value);
    else if (Is(name, L"itemhottextcolor"))
        m_itemHotTextColor = ParseColorText(value);
    else if (Is(name, L"itembkcolor"))
        m_itemBkColor = ParseColorText(value);
    else if (Is(name, L"itemalign"))
        m_itemTextStyle = ParseAlign(value, m_itemTextStyle);
    else if (Is(name, L"itemtextpadding"))
        m_itemTextPadding = ParseRectText(value);
    else
        CContainerUI::SetAttribute(name, value);
    Invalidate();
}

// ---- tree node -------------------------------------------------------------------------

CTreeNodeUI::CTreeNodeUI(CTreeNodeUI* parentNode) : m_parentNode(parentNode) {
    m_cxyFixed.cy = 24;
}

CTreeNodeUI::~CTreeNodeUI() {
    // Outside a tree view a node owns its child nodes; inside, the view owns every row.
    if (!m_treeView) {
        for (CTreeNodeUI* c : m_childNodes) delete c;
    }
    m_childNodes.clear();
}

LPCTSTR CTreeNodeUI::GetClass() const {
    return L"TreeNodeUI";
}
void* CTreeNodeUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"TreeNode")) return this;
    return CListContainerElementUI::GetInterface(name);
}

bool CTreeNodeUI::Add(CControlUI* control) {
    // A tree node becomes a child node with a row of its own; other controls go into this row's
    // layout.
    if (auto* node =
            static_cast<CTreeNodeUI*>(control ? control->GetInterface(L"TreeNode") : nullptr))
        return AddChildNode(node);
    return CListContainerElementUI::Add(control);
}

bool CTreeNodeUI::AddAt(CControlUI* control, int index) {
    if (auto* node =
            static_cast<CTreeNodeUI*>(control ? control->GetInterface(L"TreeNode") : nullptr))
        return AddChildNodeAt(node, index);
    return CListContainerElementUI::AddAt(control, index);
}

bool CTreeNodeUI::Remove(CControlUI* control) {
    if (auto* node =
            static_cast<CTreeNodeUI*>(control ? control->GetInterface(L"TreeNode") : nullptr))
        return RemoveChildNode(node);
    return CListContainerElementUI::Remove(control);
}

bool CTreeNodeUI::AddChildNode(CTreeNodeUI* node) {
    return AddChildNodeAt(node, GetCountChild());
}

bool CTreeNodeUI::AddChildNodeAt(CTreeNodeUI* node, int index) {
    if (!node || node == this) return false;
    // Out-of-range positions are moved to the nearest end: 9 with three children appends. The node
    // is not taken out of a former parent here, so the caller does that first.
    index = std::clamp(index, 0, GetCountChild());
    node->m_parentNode = this;
    m_childNodes.insert(m_childNodes.begin() + index, node);
    if (m_treeView) m_treeView->RebuildRows();
    Invalidate();
    return true;
}

bool CTreeNodeUI::RemoveChildNode(CTreeNodeUI* node) {
    auto it = std::find(m_childNodes.begin(), m_childNodes.end(), node);
    if (it == m_childNodes.end()) return false;
    // Inside a view the removal also has to take the subtree's rows out, so the view does all of
    // it, including the deletion.
    if (m_treeView) return m_treeView->Remove(node);
    m_childNodes.erase(it);
    delete node;
    return true;
}

CTreeNodeUI* CTreeNodeUI::GetChildNode(int index) const {
    return index >= 0 && index < GetCountChild() ? m_childNodes[index] : nullptr;
}

int CTreeNodeUI::GetTreeIndex() const {
    // This is the position among all rows, counting those hidden under collapsed nodes.
    return m_treeView ? m_treeView->GetItemIndex(const_cast<CTreeNodeUI*>(this)) : -1;
}

int CTreeNodeUI::GetTreeLevel() const {
    int level = 0;
    // A root has level 0, its child 1 and a grandchild 2.
    for (CTreeNodeUI* p = m_parentNode; p; p = p->m_parentNode) ++level;
    return level;
}

bool CTreeNodeUI::Expand(bool expand) {
    if (m_expanded == expand) return true;
    m_expanded = expand;
    // Collapsing hides the rows below and keeps them in the list. The notification follows once
    // the rows are up to date.
    if (m_treeView) m_treeView->RebuildRows();
    if (m_manager) m_manager->SendNotify(this, DUI_MSGTYPE_ITEMEXPAND, expand ? 1 : 0);
    return true;
}

namespace {
constexpr int kTreeMarkerWidth = 14;
}

RECT CTreeNodeUI::MarkerRect() const {
    // At level 2 with an indent of 16 the lead is 32: a row starting at 10 has its marker from 42
    // to 56. Right to left, a row ending at 300 has it from 254 to 268.
    const int lead = GetTreeLevel() * m_indent;
    if (CPaintManagerUI::IsRightToLeft())
        return RECT{m_rcItem.right - lead - kTreeMarkerWidth, m_rcItem.top, m_rcItem.right - lead,
                    m_rcItem.bottom};
    return RECT{m_rcItem.left + lead, m_rcItem.top, m_rcItem.left + lead + kTreeMarkerWidth,
                m_rcItem.bottom};
}

RECT CTreeNodeUI::GetTextRect() const {
    const RECT marker = MarkerRect();
    if (CPaintManagerUI::IsRightToLeft())
        return RECT{m_rcItem.left, m_rcItem.top, marker.left, m_rcItem.bottom};
    return RECT{marker.right, m_rcItem.top, m_rcItem.right, m_rcItem.bottom};
}

void CTreeNodeUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_BUTTONDOWN && IsHasChild() && IsEnabled()) {
        // The marker at the start of the row, and the indent before it, open and close the
        // node.
        const RECT marker = MarkerRect();
        const bool onMarker = CPaintManagerUI::IsRightToLeft() ? event.ptMouse.x >= marker.left
                                                               : event.ptMouse.x < marker.right;
        // Returning here keeps a click on the marker from selecting the row. Nodes without
        // children do not get this far, so their whole row selects.
        if (onMarker) {
            Expand(!m_expanded);
            return;
        }
    }
    CListContainerElementUI::DoEvent(event);
}

bool CTreeNodeUI::DoPaint(HDC hdc, const RECT& rcPaint, CControlUI* stopControl) {
    // The base class paints first, and the marker and text go on top of its background.
    if (!CListContainerElementUI::DoPaint(hdc, rcPaint, stopControl)) return false;
    RECT clipRc;
    if (!IntersectRect(&clipRc, &rcPaint, &m_rcItem)) return true;
    CRenderClip clip;
    CRenderClip::GenerateClip(hdc, clipRc, clip);
    QPainter* p = hdc->painter;
    // The node's own colour comes before the owner's, and the owner's selected colour replaces
    // both while the row is selected.
    DWORD color =
        m_nodeTextColor ? m_nodeTextColor : (m_owner ? m_owner->GetItemTextColor() : 0xFF000000);
    if (m_selected && m_owner && m_owner->GetItemSelectedTextColor())
        color = m_owner->GetItemSelectedTextColor();
    if (IsHasChild()) {
        const RECT marker = MarkerRect();
        const bool rtl = CPaintManagerUI::IsRightToLeft();
        // Drawn for the left-to-right marker at x, then mirrored within the marker's room.
        const int x = marker.left;
        auto at = [&](int dx, int y) {
            // Right to left the offset counts from the marker's right edge: an offset of 4 in a
            // marker from 254 to 268 gives 264, so a closed node's triangle points left.
            return QPoint(rtl ? marker.right - dx : x + dx, y);
        };
        int cy = (m_rcItem.top + m_rcItem.bottom) / 2;
        QPolygon tri;
        if (m_expanded)
            tri << at(2, cy - 3) << at(10, cy - 3) << at(6, cy + 2);
        else
            tri << at(4, cy - 4) << at(4, cy + 4) << at(9, cy);
        p->save();
        p->setPen(Qt::NoPen);
        p->setBrush(ToColor(color ? color : 0xFF000000));
        p->drawPolygon(tri);
        p->restore();
    }
    RECT r = GetTextRect();
    int font = m_owner ? m_owner->GetItemFont() : -1;
    PaintingControl painting(this);
    DrawText(hdc, m_manager, r, m_text, color, font, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    return true;
}

SIZE CTreeNodeUI::EstimateSize(SIZE available) {
    return CListContainerElementUI::EstimateSize(available);
}

void CTreeNodeUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    // The flag is set without going through Expand, so loading a skin sends no expand
    // notification.
    if (Is(name, L"expand") || Is(name, L"expanded"))
        m_expanded = IsTrue(value);
    else if (Is(name, L"itemtextcolor"))
        m_nodeTextColor = ParseColorText(value);
    else if (Is(name, L"indent"))
        m_indent = ToInt(value);
    else
        CListContainerElementUI::SetAttribute(name, value);
}

// ---- tree view -------------------------------------------------------------------------

LPCTSTR CTreeViewUI::GetClass() const {
    return L"TreeViewUI";
}
void* CTreeViewUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"TreeView")) return this;
    return CListUI::GetInterface(name);
}

static CTreeNodeUI* NodeOf(CControlUI* c) {
    return c ? static_cast<CTreeNodeUI*>(c->GetInterface(L"TreeNode")) : nullptr;
}

bool CTreeViewUI::Add(CControlUI* control) {
    if (CTreeNodeUI* n = NodeOf(control)) return AddAt(n, GetRootCount());
    return CListUI::Add(control);
}

bool CTreeViewUI::AddAt(CControlUI* control, int index) {
    if (CTreeNodeUI* n = NodeOf(control)) return AddAt(n, index);
    return CListUI::AddAt(control, index);
}

bool CTreeViewUI::AddAt(CTreeNodeUI* node, int rootIndex) {
    if (!node) return false;
    rootIndex = std::clamp(rootIndex, 0, GetRootCount());
    // Having no parent node is what makes it a root, at level 0.
    node->SetParentNode(nullptr);
    m_roots.insert(m_roots.begin() + rootIndex, node);
    RebuildRows();
    return true;
}

CTreeNodeUI* CTreeViewUI::GetRootNode(int index) const {
    return index >= 0 && index < GetRootCount() ? m_roots[index] : nullptr;
}

// Adds the node and then its descendants, depth first: A with children B and C, followed by D,
// become rows 0, 1, 2 and 3. Rows under a collapsed node are added too, but hidden, so they keep
// an index.
void CTreeViewUI::AppendRows(CTreeNodeUI* node, int& index, bool visible) {
    // Nodes that already belong to this view and its manager are not initialised again on each
    // rebuild.
    bool isNew = node->GetTreeView() != this || node->GetManager() != m_manager;
    node->SetTreeView(this);
    node->SetOwner(this);
    node->SetIndex(index);
    m_items.Add(node);
    if (isNew) {
        if (m_manager)
            m_manager->InitControls(node, this);
        else
            node->SetManager(nullptr, this, false);
    }
    // Uses the internal flag, so a node hidden through SetVisible keeps that setting when its
    // parent opens or closes.
    node->SetInternVisible(visible && CControlUI::IsVisible());
    ++index;
    // A child shows when the whole chain above it is expanded and visible, because visible is
    // handed down from level to level.
    for (CTreeNodeUI* c : node->ChildNodes())
        AppendRows(c, index, visible && node->IsExpanded() && node->GetVisibleTag());
}

// Derives the flat row list from m_roots and the child lists. Changes to the tree are made there
// first and then brought into the rows by this call.
void CTreeViewUI::RebuildRows() {
    // Initialising nodes and changing their visibility runs other code, which may ask for a
    // rebuild while the row list is half filled.
    if (m_rebuilding) return;
    m_rebuilding = true;
    CControlUI* selected = GetItemAt(m_curSel);
    m_items.Empty();
    int index = 0;
    for (CTreeNodeUI* r : m_roots) AppendRows(r, index, true);
    m_curSel = selected ? GetItemIndex(selected) : -1;
    // A selected row that has just been hidden by a collapsed parent loses the selection, and no
    // notification is sent.
    if (m_curSel >= 0 && !GetItemAt(m_curSel)->IsVisible()) {
        if (IListItemUI* it = ItemOf(GetItemAt(m_curSel))) {
            int cur = m_curSel;
            m_curSel = -1;
            it->Select(false, false);
            (void)cur;
        }
    }
    m_rebuilding = false;
    NeedUpdate();
}

// Clears the view pointer of the node and its whole subtree, after which the node's destructor
// deletes its child nodes.
void CTreeViewUI::ForgetNode(CTreeNodeUI* node) {
    node->SetTreeView(nullptr);
    for (CTreeNodeUI* c : node->ChildNodes()) ForgetNode(c);
}

bool CTreeViewUI::Remove(CControlUI* control) {
    CTreeNodeUI* node = NodeOf(control);
    if (!node) return CListUI::Remove(control);
    if (GetItemIndex(node) < 0) return false;
    // The node has to leave its parent's list or the roots, because RebuildRows would otherwise
    // add its rows again.
    if (CTreeNodeUI* parent = node->GetParentNode()) {
        auto& kids = const_cast<std::vector<CTreeNodeUI*>&>(parent->ChildNodes());
        kids.erase(std::remove(kids.begin(), kids.end(), node), kids.end());
    } else {
        m_roots.erase(std::remove(m_roots.begin(), m_roots.end(), node), m_roots.end());
    }
    CControlUI* selected = GetItemAt(m_curSel);
    // The subtree leaves the rows; the node then owns its descendants and deletes them.
    std::vector<CControlUI*> subtree;
    // Collected before anything is taken out, as the subtree is still intact and its rows can be
    // found one by one.
    std::function<void(CTreeNodeUI*)> collect = [&](CTreeNodeUI* n) {
        subtree.push_back(n);
        for (CTreeNodeUI* c : n->ChildNodes()) collect(c);
    };
    collect(node);
    bool selectedGone = std::find(subtree.begin(), subtree.end(), selected) != subtree.end();
    for (CControlUI* c : subtree) {
        int i = m_items.Find(c);
        if (i >= 0) m_items.Remove(i);
        if (m_manager) m_manager->ReapObjects(c);
    }
    // Has to come before the deletion below: while m_treeView is set, the destructor leaves the
    // child nodes alone.
    ForgetNode(node);
    node->SetParentNode(nullptr);
    if (selectedGone) m_curSel = -1;
    RebuildRows();
    // Without automatic deletion the node passes to the caller together with its descendants.
    // Delayed cleanup hands it to the manager instead of deleting it during this call.
    if (m_autoDestroy) {
        if (m_delayedDestroy && m_manager)
            m_manager->AddDelayedCleanup(node);
        else
            delete node;
    }
    return true;
}

bool CTreeViewUI::RemoveAt(int index) {
    CControlUI* c = GetItemAt(index);
    return c ? Remove(c) : false;
}

void CTreeViewUI::RemoveAll() {
    // The nodes keep their view pointer here, so their destructors leave the children alone and
    // the rows are left to the container.
    m_roots.clear();
    CListUI::RemoveAll();
}

void CTreeViewUI::OnItemDoubleClick(CControlUI* item) {
    // A tree reports a double click under a type of its own, where CListUI sends an item
    // activation.
    if (m_manager) m_manager->SendNotify(item, DUI_MSGTYPE_TREEITEMDBCLICK);
}

void CTreeViewUI::OnItemClick(CControlUI* item, bool right) {
    CListUI::OnItemClick(item, right);
}

void CTreeViewUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    // These names are accepted without effect.
    if (Is(name, L"visiblefolderbtn") || Is(name, L"visiblecheckbtn") || Is(name, L"itemminwidth"))
        return;
    CListUI::SetAttribute(name, value);
}
