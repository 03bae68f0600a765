// Containers and layouts: the plain container, vertical and horizontal layouts, scroll bars
// of containers, tab layouts.
#include <algorithm>
#include <cwchar>

#include "toolkit/UIPrivate.h"

using namespace dui;

namespace {
// The lower bound wins when the bounds cross: Clamp(5, 10, 3) gives 10. A control whose minimum
// exceeds its maximum therefore gets its minimum.
int Clamp(int v, int lo, int hi) {
    return std::max(lo, std::min(v, hi));
}
int ToInt(LPCTSTR v) {
    return static_cast<int>(std::wcstol(v, nullptr, 10));
}
// Width of a vertical bar and height of a horizontal one, set when the bar is created; a bar style
// applied afterwards may change it.
constexpr int kScrollBarWidth = 8;
// Stacks the non-floating children along one axis (top to bottom or left to right): sized
// children keep their size, the others share what is left, the last share takes the
// rounding remainder. Floating children go to their float positions. Returns the height
// the children need: the stacked extent for a column, the tallest child for a row.
// Right to left, a row is laid out as usual and then mirrored within its client area, so its
// first child sits at the right edge; floating children are not moved.
int StackChildren(CContainerUI& box, int count, bool vertical, int childPadding, UINT childAlign,
                  UINT childVAlign) {
    // Already without the insets and without any visible scroll bar, so the same children can get
    // other sizes once a bar appears.
    RECT client = box.GetClientPos();
    const bool mirror = !vertical && CPaintManagerUI::IsRightToLeft();
    SIZE scroll = box.GetScrollPos();
    // The rest of the function speaks of a main axis, along which children are stacked, and a
    // cross axis. These helpers pick height or width accordingly, so one body serves both columns
    // and rows.
    auto minMain = [vertical](CControlUI* c) {
        return vertical ? c->GetMinHeight() : c->GetMinWidth();
    };
    auto maxMain = [vertical](CControlUI* c) {
        return vertical ? c->GetMaxHeight() : c->GetMaxWidth();
    };
    auto minCross = [vertical](CControlUI* c) {
        return vertical ? c->GetMinWidth() : c->GetMinHeight();
    };
    auto maxCross = [vertical](CControlUI* c) {
        return vertical ? c->GetMaxWidth() : c->GetMaxHeight();
    };
    int availW = client.right - client.left, availH = client.bottom - client.top;
    int availMain = vertical ? availH : availW;
    int availCross = vertical ? availW : availH;
    int clientMainStart = vertical ? client.top : client.left;
    int clientCrossStart = vertical ? client.left : client.top;
    int clientCrossEnd = vertical ? client.right : client.bottom;
    int scrollMain = vertical ? scroll.cy : scroll.cx;
    int scrollCross = vertical ? scroll.cx : scroll.cy;
    // 0 = start, 1 = centre, 2 = end.
    auto alignOf = [](UINT a, UINT centre, UINT end) { return a == centre ? 1 : a == end ? 2 : 0; };
    int mainAlign = vertical ? alignOf(childVAlign, DT_VCENTER, DT_BOTTOM)
                             : alignOf(childAlign, DT_CENTER, DT_RIGHT);
    int crossAlign = vertical ? alignOf(childAlign, DT_CENTER, DT_RIGHT)
                              : alignOf(childVAlign, DT_VCENTER, DT_BOTTOM);
    struct Pads {
        int mainLead, mainTrail, crossLead, crossTrail;
    };
    auto padsOf = [vertical](CControlUI* c) {
        RECT p = c->GetPadding();
        return vertical ? Pads{p.top, p.bottom, p.left, p.right}
                        : Pads{p.left, p.right, p.top, p.bottom};
    };

    // First pass: adds up what is spoken for along the main axis. A child with estimate 0 shares
    // the rest but reserves its minimum here, and paddings and gaps count as well. Hidden and
    // floating children take no room.
    int adjustables = 0, fixed = 0, counted = 0;
    for (int i = 0; i < count; ++i) {
        CControlUI* c = box.GetItemAt(i);
        if (!c->IsVisible() || c->IsFloat()) continue;
        SIZE sz = c->EstimateSize(SIZE{availW, availH});
        int szMain = vertical ? sz.cy : sz.cx;
        Pads pad = padsOf(c);
        if (szMain == 0) {
            ++adjustables;
            fixed += minMain(c);
        } else {
            fixed += Clamp(szMain, minMain(c), maxMain(c));
        }
        fixed += pad.mainLead + pad.mainTrail;
        ++counted;
    }
    if (counted > 1) fixed += (counted - 1) * childPadding;
    // Example: a column 301 high with one child of 100, two unsized ones without minimum and gaps
    // of 10 has fixed = 120, so each share is 181 / 2 = 90. The pixel left over goes to the last
    // sharing child.
    int expand = adjustables > 0 ? std::max(0, availMain - fixed) / adjustables : 0;
    // Subtracting the scroll position here shifts the whole stack, so a layout made while scrolled
    // puts the children where scrolling had them.
    int pos = clientMainStart - scrollMain;
    // Alignment along the main axis matters only if no child takes up the free room. When the
    // children overflow, the free room counts as 0 and the stack begins at the start edge.
    if (adjustables == 0) {
        if (mainAlign == 1)
            pos += std::max(0, availMain - fixed) / 2;
        else if (mainAlign == 2)
            pos += std::max(0, availMain - fixed);
    }
    int needed = 0;
    int adjustDone = 0;
    for (int i = 0; i < count; ++i) {
        CControlUI* c = box.GetItemAt(i);
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            box.SetFloatPos(i);
            continue;
        }
        Pads pad = padsOf(c);
        // Must ask with the same available size as the first pass, otherwise the sizes would not
        // match the sum in fixed.
        SIZE sz = c->EstimateSize(SIZE{availW, availH});
        int szMain = vertical ? sz.cy : sz.cx;
        int szCross = vertical ? sz.cx : sz.cy;
        if (szMain == 0) {
            ++adjustDone;
            szMain = minMain(c) + expand;
            if (adjustDone == adjustables)
                szMain += std::max(0, availMain - fixed) - expand * adjustables;
        }
        // A share above the child's maximum is cut here, and the room cut off is not given to the
        // other children.
        szMain = Clamp(szMain, minMain(c), maxMain(c));
        // A child without a size of its own across the stack fills the client area less its
        // paddings, within its limits.
        int cross = szCross == 0 ? availCross - pad.crossLead - pad.crossTrail : szCross;
        cross = Clamp(cross, minCross(c), maxCross(c));
        int at = clientCrossStart + pad.crossLead;
        if (crossAlign == 1)
            at = clientCrossStart + (availCross - cross) / 2;
        else if (crossAlign == 2)
            at = clientCrossEnd - pad.crossTrail - cross;
        at -= scrollCross;
        int lead = pos + pad.mainLead;
        RECT r = vertical ? RECT{at, lead, at + cross, lead + szMain}
                          : RECT{lead, at, lead + szMain, at + cross};
        // Reflects left and right about the middle of the client area: in a client from 0 to 100,
        // a child at 10..30 moves to 70..90. Since the ends swap, the new left comes from the old
        // right.
        if (mirror) r = RECT{client.left + client.right - r.right, r.top,
                             client.left + client.right - r.left, r.bottom};
        c->SetPos(r, false);
        // The gap is added after each child, also the last one; the surplus gap is taken off
        // needed at the end for a column.
        pos += szMain + pad.mainLead + pad.mainTrail + childPadding;
        if (vertical)
            needed += szMain + pad.mainLead + pad.mainTrail + childPadding;
        else
            needed = std::max(needed, cross + pad.crossLead + pad.crossTrail);
    }
    if (vertical && needed > 0) needed -= childPadding;
    return needed;
}
}  // namespace

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
    // Children still held are deleted at once.
    CStdPtrArray items = m_items;
    // The list is emptied before the deletes, so code that runs in a child's destructor and looks
    // at this container finds no half-deleted neighbours.
    m_items.Empty();
    if (m_autoDestroy) {
        for (int i = 0; i < items.GetSize(); ++i) delete static_cast<CControlUI*>(items[i]);
    }
    // The bars are owned by the container directly and are not in m_items, so they are deleted
    // whatever m_autoDestroy says.
    delete m_verticalScrollBar;
    delete m_horizontalScrollBar;
}

LPCTSTR CContainerUI::GetClass() const {
    return L"ContainerUI";
}

void* CContainerUI::GetInterface(LPCTSTR name) {
    // The result travels as void*, so a caller must cast it back to exactly the type named:
    // IContainerUI* for "IContainer", as BuildNode does. The cast here makes the pointer right for
    // that type.
    if (EqNoCase(name, L"IContainer")) return static_cast<IContainerUI*>(this);
    if (EqNoCase(name, L"Container")) return static_cast<CContainerUI*>(this);
    return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    return static_cast<CControlUI*>(m_items.GetAt(index));
}
int CContainerUI::GetItemIndex(CControlUI* control) const {
    return m_items.Find(control);
}
int CContainerUI::GetCount() const {
    return m_items.GetSize();
}

// newIndex is the place after the control has been taken out: in A, B, C, moving A to 1 gives B,
// A, C. Values outside the list are pulled to its ends.
bool MoveChildIndex(CStdPtrArray& items, CControlUI* control, int newIndex) {
    int i = items.Find(control);
    if (i < 0) return false;
    items.Remove(i);
    return items.InsertAt(Clamp(newIndex, 0, items.GetSize()), control);
}

bool CContainerUI::SetItemIndex(CControlUI* control, int newIndex) {
    if (m_items.Find(control) < 0) return false;
    NeedUpdate();
    return MoveChildIndex(m_items, control, newIndex);
}

bool CContainerUI::Add(CControlUI* control) {
    return AddAt(control, m_items.GetSize());
}

// Refuses a null control or an index outside 0..size before touching anything, so after false the
// control still belongs to the caller. Manager and parent are set before the control enters the
// list. Under a hidden owner the child is marked hidden through its parent, keeping its own
// visible flag apart.
bool InsertChildAt(CControlUI* owner, CStdPtrArray& items, CControlUI* control, int index) {
    if (!control || index < 0 || index > items.GetSize()) return false;
    if (CPaintManagerUI* pm = owner->GetManager())
        pm->InitControls(control, owner);
    else
        control->SetManager(nullptr, owner, false);
    if (owner->IsVisible())
        owner->NeedUpdate();
    else
        control->SetInternVisible(false);
    return items.InsertAt(index, control);
}

bool CContainerUI::AddAt(CControlUI* control, int index) {
    return InsertChildAt(this, m_items, control, index);
}

// Delayed cleanup hands the control to the manager, which keeps it alive for now; that matters
// when a control is removed while its own event is being handled. Without a manager it is deleted
// at once.
void DisposeChild(CControlUI* control, CPaintManagerUI* manager, bool delayed) {
    if (delayed && manager)
        manager->AddDelayedCleanup(control);
    else
        delete control;
}

static void Dispose(CContainerUI* owner, CControlUI* control) {
    DisposeChild(control, owner->GetManager(), owner->IsDelayedDestroy());
}

// The control leaves the list before it is disposed of. With m_autoDestroy set, the caller must
// not use the pointer after true; without it, ownership goes back to the caller.
bool CContainerUI::Remove(CControlUI* control) {
    int i = m_items.Find(control);
    if (i < 0) return false;
    NeedUpdate();
    m_items.Remove(i);
    if (m_autoDestroy) Dispose(this, control);
    return true;
}

// Puts the controls in the child's place in their order: replacing S in A, S, B with X and Y gives
// A, X, Y, B. An empty list is refused, so the child is not lost. The child is disposed of last.
bool CContainerUI::ReplaceItem(CControlUI* child, const std::vector<CControlUI*>& controls) {
    const int at = m_items.Find(child);
    if (at < 0 || controls.empty()) return false;
    m_items.Remove(at);
    for (size_t i = 0; i < controls.size(); ++i)
        InsertChildAt(this, m_items, controls[i], at + static_cast<int>(i));
    NeedUpdate();
    if (m_autoDestroy) Dispose(this, child);
    return true;
}

bool CContainerUI::RemoveAt(int index) {
    CControlUI* c = GetItemAt(index);
    return c ? CContainerUI::Remove(c) : false;
}

// The list is copied and emptied before any child is disposed of. The vertical bar returns to 0 so
// that new content starts at its top.
void CContainerUI::RemoveAll() {
    CStdPtrArray items = m_items;
    m_items.Empty();
    if (m_autoDestroy) {
        for (int i = 0; i < items.GetSize(); ++i) Dispose(this, static_cast<CControlUI*>(items[i]));
    }
    if (m_verticalScrollBar) m_verticalScrollBar->SetScrollPos(0);
    NeedUpdate();
}

void CContainerUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SCROLLWHEEL && m_verticalScrollBar &&
        m_verticalScrollBar->IsVisible() && m_verticalScrollBar->IsEnabled()) {
        // wParam 0 means up, anything else down. While the bar can be used the event ends here,
        // even at the end of the range; otherwise the base class gets it.
        if (event.wParam == 0)
            LineUp();
        else
            LineDown();
        return;
    }
    CControlUI::DoEvent(event);
}

// Passes down the visibility that comes from the parent. A child's own visible flag is separate,
// so one hidden by itself does not appear merely because its container does.
void SetChildrenInternVisible(const CStdPtrArray& items, bool visible) {
    for (int i = 0; i < items.GetSize(); ++i)
        static_cast<CControlUI*>(items[i])->SetInternVisible(visible);
}

void CContainerUI::SetVisible(bool visible) {
    if (m_visible == visible) return;
    CControlUI::SetVisible(visible);
    // Uses IsVisible() and not the argument: a container switched on inside a hidden parent is
    // still not visible, and its children must know that.
    SetChildrenInternVisible(m_items, IsVisible());
}

void CContainerUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    SetChildrenInternVisible(m_items, IsVisible());
}

void CContainerUI::SetEnabled(bool enable) {
    if (m_enabled == enable) return;
    CControlUI::SetEnabled(enable);
}

void CContainerUI::SetMouseEnabled(bool enable) {
    // The bars are not among the children, so they have to be told separately to ignore or accept
    // the mouse along with the container.
    if (m_verticalScrollBar) m_verticalScrollBar->SetMouseEnabled(enable);
    if (m_horizontalScrollBar) m_horizontalScrollBar->SetMouseEnabled(enable);
    CControlUI::SetMouseEnabled(enable);
}

void CContainerUI::SetInset(RECT rc) {
    m_rcInset = rc;
    NeedUpdate();
}
void CContainerUI::SetChildPadding(int p) {
    m_childPadding = p;
    NeedUpdate();
}
void CContainerUI::SetChildAlign(UINT a) {
    m_childAlign = a;
    NeedUpdate();
}
void CContainerUI::SetChildVAlign(UINT a) {
    m_childVAlign = a;
    NeedUpdate();
}

// Returns a visible, enabled child that is a list item, starting at index itself, or -1. Forward
// stops at the end. Backward goes down to 0 and then searches forward from the start, so with only
// item 4 selectable, backward from 2 gives 4.
int FindSelectableChild(const IContainerUI& box, int index, bool forward) {
    int count = box.GetCount();
    if (count == 0) return -1;
    index = Clamp(index, 0, count - 1);
    auto ok = [&](int i) {
        CControlUI* c = box.GetItemAt(i);
        return c->GetInterface(L"ListItem") && c->IsVisible() && c->IsEnabled();
    };
    if (forward) {
        for (int i = index; i < count; ++i)
            if (ok(i)) return i;
        return -1;
    }
    for (int i = index; i >= 0; --i)
        if (ok(i)) return i;
    return FindSelectableChild(box, 0, true);
}

int CContainerUI::FindSelectable(int index, bool forward) const {
    return FindSelectableChild(*this, index, forward);
}

// The area left for children: the item without insets and visible bars. If these take more than
// there is, the area shrinks to zero size and never turns inside out.
RECT CContainerUI::GetClientPos() const {
    RECT r{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top,
           m_rcItem.right - m_rcInset.right, m_rcItem.bottom - m_rcInset.bottom};
    if (m_verticalScrollBar && m_verticalScrollBar->IsVisible())
        r.right -= m_verticalScrollBar->GetFixedWidth();
    if (m_horizontalScrollBar && m_horizontalScrollBar->IsVisible())
        r.bottom -= m_horizontalScrollBar->GetFixedHeight();
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// The plain container does not stack: each non-floating child starts at the client's top left
// corner, moved by its padding and the vertical scroll, and fills the area where it has no size of
// its own.
void CContainerUI::SetPos(RECT rc, bool needInvalidate) {
    CControlUI::SetPos(rc, needInvalidate);
    if (m_items.IsEmpty()) {
        // With no children nothing is needed, which hides a vertical bar still showing from
        // earlier content.
        ProcessScrollBar(rc, 0, 0);
        return;
    }
    RECT client = GetClientPos();
    SIZE scroll = GetScrollPos();
    int cyNeeded = 0;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        RECT pad = c->GetPadding();
        int w = client.right - client.left - pad.left - pad.right;
        int h = client.bottom - client.top - pad.top - pad.bottom;
        SIZE sz = c->EstimateSize(SIZE{w, h});
        if (sz.cx == 0) sz.cx = std::max(0, w);
        if (sz.cy == 0) sz.cy = std::max(0, h);
        sz.cx = Clamp(sz.cx, c->GetMinWidth(), c->GetMaxWidth());
        sz.cy = Clamp(sz.cy, c->GetMinHeight(), c->GetMaxHeight());
        RECT r{client.left + pad.left, client.top + pad.top - scroll.cy,
               client.left + pad.left + sz.cx, client.top + pad.top + sz.cy - scroll.cy};
        // The children lie over one another, so the height needed is that of the tallest with its
        // paddings, not a sum.
        cyNeeded = std::max(cyNeeded, sz.cy + pad.top + pad.bottom);
        c->SetPos(r, false);
    }
    ProcessScrollBar(rc, 0, cyNeeded);
}

// Shifts the visible children without a new layout. Floating ones move too, unlike in
// SetScrollPos, because here the whole container moves.
void MoveChildren(const CStdPtrArray& items, SIZE offset) {
    for (int i = 0; i < items.GetSize(); ++i) {
        auto* c = static_cast<CControlUI*>(items[i]);
        if (c->IsVisible()) c->Move(offset, false);
    }
}

void CContainerUI::Move(SIZE offset, bool needInvalidate) {
    CControlUI::Move(offset, needInvalidate);
    MoveChildren(m_items, offset);
    if (m_verticalScrollBar) m_verticalScrollBar->Move(offset, false);
}

// With alignment flags, an axis that is centred or set to the far edge ignores the fixed position,
// and the other cases use it as an offset from the near edge. Without flags the rectangle comes
// from percentages of the item plus the fixed position and size.
void PlaceFloatingChild(CControlUI* c, const RECT& rcItem) {
    SIZE xy = c->GetFixedXY();
    int w = c->GetFixedWidth(), h = c->GetFixedHeight();
    int W = rcItem.right - rcItem.left, H = rcItem.bottom - rcItem.top;
    RECT r;
    UINT align = c->GetFloatAlign();
    if (align) {
        r = RECT{0, 0, w, h};
        int dx = (align & UIFLOAT_CENTER) ? (W - w) / 2 : (align & UIFLOAT_RIGHT) ? W - w : xy.cx;
        int dy = (align & UIFLOAT_VCENTER) ? (H - h) / 2 : (align & UIFLOAT_BOTTOM) ? H - h : xy.cy;
        OffsetRect(&r, dx + rcItem.left, dy + rcItem.top);
    } else {
        TPercentInfo p = c->GetFloatPercent();
        // A negative offset counts from the far edge: in an item from 0 to 200, x = -50 with width
        // 40 and no percentages gives 150..190.
        int bx = xy.cx < 0 ? rcItem.right : rcItem.left;
        int by = xy.cy < 0 ? rcItem.bottom : rcItem.top;
        // Both edges have their own percentage: width 200, both at 0.5, x = 10 and a fixed width
        // of 40 give 110..150. A larger right percentage makes the child grow with its parent.
        r.left = bx + static_cast<int>(W * p.left) + xy.cx;
        r.top = by + static_cast<int>(H * p.top) + xy.cy;
        r.right = bx + static_cast<int>(W * p.right) + w + xy.cx;
        r.bottom = by + static_cast<int>(H * p.bottom) + h + xy.cy;
    }
    c->SetPos(r, false);
}

void CContainerUI::SetFloatPos(int index) {
    CControlUI* c = GetItemAt(index);
    if (!c || !c->IsVisible() || !c->IsFloat()) return;
    PlaceFloatingChild(c, m_rcItem);
    if (FlipsInRightToLeft()) {
        RECT r = c->GetPos();
        // Reflects about the middle of the item, not of the client area, since floating children
        // are placed against the item: in an item from 100 to 300 the sum is 400, so 110..150
        // becomes 250..290.
        const int sum = m_rcItem.left + m_rcItem.right;
        c->SetPos(RECT{sum - r.right, r.top, sum - r.left, r.bottom}, false);
    }
}

// Paints children in list order, so later ones lie on top. False means that stopControl was
// reached and callers further up must stop as well; true means all was painted that had to be.
bool PaintContainerChildren(HDC hdc, const RECT& rcPaint, CControlUI* stopControl,
                            const IContainerUI& box, int count, const RECT& rcItem,
                            const RECT& client) {
    RECT rcTemp;
    if (!IntersectRect(&rcTemp, &rcPaint, &client)) {
        // The area to paint misses the client area, for instance within the insets. Only floating
        // children can show there, so the others are passed over.
        for (int i = 0; i < count; ++i) {
            CControlUI* c = box.GetItemAt(i);
            if (c == stopControl) return false;
            if (!c->IsVisible() || !c->IsFloat()) continue;
            RECT a, b;
            if (!IntersectRect(&a, &rcPaint, &c->GetPos())) continue;
            if (!IntersectRect(&b, &rcItem, &c->GetPos())) continue;
            if (!c->Paint(hdc, rcPaint, stopControl)) return false;
        }
        return true;
    }
    CRenderClip childClip;
    CRenderClip::GenerateClip(hdc, rcTemp, childClip);
    for (int i = 0; i < count; ++i) {
        CControlUI* c = box.GetItemAt(i);
        if (c == stopControl) return false;
        if (!c->IsVisible()) continue;
        RECT a;
        if (!IntersectRect(&a, &rcPaint, &c->GetPos())) continue;
        if (c->IsFloat()) {
            if (!IntersectRect(&a, &rcItem, &c->GetPos())) continue;
            // A floating child may reach beyond the client area, so the clip from before is put
            // back while it paints. The result is kept in ok so that the narrow clip is restored
            // before any early return.
            CRenderClip::UseOldClipBegin(hdc, childClip);
            bool ok = c->Paint(hdc, rcPaint, stopControl);
            CRenderClip::UseOldClipEnd(hdc, childClip);
            if (!ok) return false;
        } else {
            if (!IntersectRect(&a, &client, &c->GetPos())) continue;
            if (!c->Paint(hdc, rcPaint, stopControl)) return false;
        }
    }
    return true;
}

// Paints the container's own look first, then the children, then the vertical bar over them.
// Nothing to paint counts as success, so true is returned and the siblings still get their turn.
bool CContainerUI::DoPaint(HDC hdc, const RECT& rcPaint, CControlUI* stopControl) {
    RECT rcTemp;
    if (!IntersectRect(&rcTemp, &rcPaint, &m_rcItem)) return true;
    CRenderClip clip;
    CRenderClip::GenerateClip(hdc, rcTemp, clip);
    CControlUI::DoPaint(hdc, rcPaint, stopControl);
    if (m_items.GetSize() > 0 &&
        !PaintContainerChildren(hdc, rcPaint, stopControl, *this, m_items.GetSize(), m_rcItem,
                                GetClientPos()))
        return false;
    if (m_verticalScrollBar && m_verticalScrollBar->IsVisible()) {
        if (m_verticalScrollBar == stopControl) return false;
        m_verticalScrollBar->Paint(hdc, rcPaint, stopControl);
    }
    return true;
}

void CContainerUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (EqNoCase(name, L"inset")) {
        SetInset(ParseRectText(value));
    } else if (EqNoCase(name, L"mousechild")) {
        SetMouseChildEnabled(IsTrue(value));
    } else if (EqNoCase(name, L"vscrollbar")) {
        // EnableScrollBar takes both switches at once, so each attribute passes the present state
        // of the other bar to leave it unchanged.
        EnableScrollBar(IsTrue(value), m_horizontalScrollBar != nullptr);
    } else if (EqNoCase(name, L"hscrollbar")) {
        EnableScrollBar(m_verticalScrollBar != nullptr, IsTrue(value));
    } else if (EqNoCase(name, L"vscrollbarstyle")) {
        // Kept as well as applied, because the skin may give the style before the attribute that
        // creates the bar; EnableScrollBar then applies the stored text.
        m_verticalScrollBarStyle = value;
        if (m_verticalScrollBar) m_verticalScrollBar->ApplyAttributeList(value);
    } else if (EqNoCase(name, L"hscrollbarstyle")) {
        m_horizontalScrollBarStyle = value;
    } else if (EqNoCase(name, L"childpadding")) {
        SetChildPadding(ToInt(value));
    } else if (EqNoCase(name, L"childalign")) {
        CDuiString v(value);
        // A value that is none of the three words leaves the alignment as it is.
        if (v == L"left")
            SetChildAlign(DT_LEFT);
        else if (v == L"center")
            SetChildAlign(DT_CENTER);
        else if (v == L"right")
            SetChildAlign(DT_RIGHT);
    } else if (EqNoCase(name, L"childvalign")) {
        CDuiString v(value);
        if (v == L"top")
            SetChildVAlign(DT_TOP);
        else if (v == L"vcenter" || v == L"center")
            SetChildVAlign(DT_VCENTER);
        else if (v == L"bottom")
            SetChildVAlign(DT_BOTTOM);
    } else if (EqNoCase(name, L"scrollstepsize")) {
        SetScrollStepSize(ToInt(value));
    } else if (EqNoCase(name, L"mirror")) {
        m_mirror = IsTrue(value);
        NeedUpdate();
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    // Each child gets this container as its parent, while the parent passed in is for the
    // container alone.
    for (int i = 0; i < m_items.GetSize(); ++i) GetItemAt(i)->SetManager(manager, this, init);
    if (m_verticalScrollBar) m_verticalScrollBar->SetManager(manager, this, init);
    if (m_horizontalScrollBar) m_horizontalScrollBar->SetManager(manager, this, init);
    CControlUI::SetManager(manager, parent, init);
}

// Searches the container, its bar and its children with proc. UIFIND_ME_FIRST puts the container
// before its contents; without it the container answers only if nothing inside did, so the
// innermost control wins a hit test.
CControlUI* CContainerUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
    if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    bool hit = flags & UIFIND_HITTEST;
    // data is a POINT only in a hit test. In other searches it belongs to proc and must not be
    // read here.
    POINT pt = hit ? *static_cast<POINT*>(data) : POINT{};
    if (hit && !PtInRect(m_rcItem, pt)) return nullptr;
    // Here proc serves as a test: a result for this container means its whole subtree is skipped.
    if ((flags & UIFIND_UPDATETEST) && proc(this, data)) return nullptr;
    auto self = [&]() -> CControlUI* {
        // In a hit test a container closed to the mouse does not answer for itself, but its bar
        // and children are still searched.
        return (!hit || m_mouseEnabled) ? proc(this, data) : nullptr;
    };
    if (flags & UIFIND_ME_FIRST) {
        if (CControlUI* r = self()) return r;
    }
    if (m_verticalScrollBar && (!hit || m_verticalScrollBar->IsVisible())) {
        if (CControlUI* r = m_verticalScrollBar->FindControl(proc, data, flags)) return r;
    }
    if (!hit || m_mouseChildEnabled) {
        if (CControlUI* r = FindControlInChildren(m_items, GetClientPos(), proc, data, flags))
            return r;
    }
    if (!(flags & UIFIND_ME_FIRST)) return self();
    return nullptr;
}

CControlUI* FindControlInChildren(const CStdPtrArray& items, const RECT& client,
                                  FINDCONTROLPROC proc, void* data, UINT flags) {
    const bool hit = flags & UIFIND_HITTEST;
    const int n = items.GetSize();
    for (int k = 0; k < n; ++k) {
        // Children are painted in list order, so the last is on top; going backwards finds the one
        // the user sees under the pointer.
        const int i = (flags & UIFIND_TOP_FIRST) ? n - 1 - k : k;
        auto* c = static_cast<CControlUI*>(items[i]);
        CControlUI* r = c->FindControl(proc, data, flags);
        if (!r) continue;
        // A control found in a floating child still counts only inside the client area unless
        // it floats itself.
        if (hit && !r->IsFloat() && !PtInRect(client, *static_cast<POINT*>(data))) continue;
        return r;
    }
    return nullptr;
}

// A missing or hidden bar counts as not scrolled: its axis keeps the default of SIZE, which the
// layout code then subtracts from positions.
SIZE CContainerUI::GetScrollPos() const {
    SIZE s;
    if (m_verticalScrollBar && m_verticalScrollBar->IsVisible())
        s.cy = m_verticalScrollBar->GetScrollPos();
    if (m_horizontalScrollBar && m_horizontalScrollBar->IsVisible())
        s.cx = m_horizontalScrollBar->GetScrollPos();
    return s;
}

SIZE CContainerUI::GetScrollRange() const {
    SIZE s;
    if (m_verticalScrollBar && m_verticalScrollBar->IsVisible())
        s.cy = m_verticalScrollBar->GetScrollRange();
    if (m_horizontalScrollBar && m_horizontalScrollBar->IsVisible())
        s.cx = m_horizontalScrollBar->GetScrollRange();
    return s;
}

// Moves the children by the distance scrolled and does not lay them out again. Floating children
// keep their place. Without a real change there is neither repaint nor notification.
void CContainerUI::SetScrollPos(SIZE pos, bool msg) {
    int dy = 0, dx = 0;
    if (m_verticalScrollBar && m_verticalScrollBar->IsVisible()) {
        int old = m_verticalScrollBar->GetScrollPos();
        m_verticalScrollBar->SetScrollPos(pos.cy);
        // Read back from the bar, since it need not hold the value asked for: if 50 is asked from
        // 0 and the bar ends at 30, the children must move by 30.
        dy = m_verticalScrollBar->GetScrollPos() - old;
    }
    if (m_horizontalScrollBar && m_horizontalScrollBar->IsVisible()) {
        int old = m_horizontalScrollBar->GetScrollPos();
        m_horizontalScrollBar->SetScrollPos(pos.cx);
        dx = m_horizontalScrollBar->GetScrollPos() - old;
    }
    if (dx == 0 && dy == 0) return;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (c->IsVisible() && !c->IsFloat()) c->Move(SIZE{-dx, -dy}, false);
    }
    Invalidate();
    if (msg && m_manager) m_manager->SendNotify(this, DUI_MSGTYPE_SCROLL);
}

void CContainerUI::SetScrollStepSize(int size) {
    // Zero and negative sizes are ignored and the old step stays.
    if (size > 0) m_scrollStepSize = size;
}
int CContainerUI::GetScrollStepSize() const {
    return m_scrollStepSize;
}

// Falls back to 20 pixels while no positive step has been set.
static int Step(const CContainerUI* c) {
    return c->GetScrollStepSize() > 0 ? c->GetScrollStepSize() : 20;
}

void CContainerUI::LineUp() {
    // The scroll commands all start from the present position and change one axis, so the other
    // one is passed on unchanged. They do not check limits themselves; SetScrollPos goes by what
    // the bar accepts.
    SIZE s = GetScrollPos();
    s.cy -= Step(this);
    SetScrollPos(s);
}
void CContainerUI::LineDown() {
    SIZE s = GetScrollPos();
    s.cy += Step(this);
    SetScrollPos(s);
}
void CContainerUI::PageUp() {
    SIZE s = GetScrollPos();
    // A page is the height of the client area, so nothing of the old page stays in view.
    s.cy -= GetClientPos().bottom - GetClientPos().top;
    SetScrollPos(s);
}
void CContainerUI::PageDown() {
    SIZE s = GetScrollPos();
    s.cy += GetClientPos().bottom - GetClientPos().top;
    SetScrollPos(s);
}
void CContainerUI::HomeUp() {
    SIZE s = GetScrollPos();
    s.cy = 0;
    SetScrollPos(s);
}
void CContainerUI::EndDown() {
    SIZE s = GetScrollPos();
    // The range is the content height less the visible height, as ProcessScrollBar sets it, and so
    // it is also the last position.
    s.cy = GetScrollRange().cy;
    SetScrollPos(s);
}
void CContainerUI::LineLeft() {
    SIZE s = GetScrollPos();
    s.cx -= Step(this);
    SetScrollPos(s);
}
void CContainerUI::LineRight() {
    SIZE s = GetScrollPos();
    s.cx += Step(this);
    SetScrollPos(s);
}
void CContainerUI::PageLeft() {
    SIZE s = GetScrollPos();
    // Sideways a page is the width of the client area.
    s.cx -= GetClientPos().right - GetClientPos().left;
    SetScrollPos(s);
}
void CContainerUI::PageRight() {
    SIZE s = GetScrollPos();
    s.cx += GetClientPos().right - GetClientPos().left;
    SetScrollPos(s);
}
void CContainerUI::HomeLeft() {
    SIZE s = GetScrollPos();
    s.cx = 0;
    SetScrollPos(s);
}
void CContainerUI::EndRight() {
    SIZE s = GetScrollPos();
    s.cx = GetScrollRange().cx;
    SetScrollPos(s);
}

// Brings the bars in line with the two switches: creates a missing one, deletes one no longer
// wanted and leaves the rest alone, so repeated calls do no harm to a bar's position or style.
void CContainerUI::EnableScrollBar(bool enableVertical, bool enableHorizontal) {
    if (enableVertical && !m_verticalScrollBar) {
        m_verticalScrollBar = new CScrollBarUI;
        m_verticalScrollBar->SetOwner(this);
        m_verticalScrollBar->SetFixedWidth(kScrollBarWidth);
        // Starts hidden, because whether a vertical bar is needed is known only after layout;
        // ProcessScrollBar shows it then.
        m_verticalScrollBar->SetVisible(false);
        m_verticalScrollBar->SetManager(m_manager, this, false);
        if (!m_verticalScrollBarStyle.IsEmpty())
            m_verticalScrollBar->ApplyAttributeList(m_verticalScrollBarStyle);
    } else if (!enableVertical && m_verticalScrollBar) {
        delete m_verticalScrollBar;
        // The pointer must be cleared, since the other methods take a non-null pointer for a
        // living bar.
        m_verticalScrollBar = nullptr;
    }
    if (enableHorizontal && !m_horizontalScrollBar) {
        m_horizontalScrollBar = new CScrollBarUI;
        m_horizontalScrollBar->SetHorizontal(true);
        m_horizontalScrollBar->SetOwner(this);
        m_horizontalScrollBar->SetFixedHeight(kScrollBarWidth);
        m_horizontalScrollBar->SetVisible(false);
        m_horizontalScrollBar->SetManager(m_manager, this, false);
    } else if (!enableHorizontal && m_horizontalScrollBar) {
        delete m_horizontalScrollBar;
        m_horizontalScrollBar = nullptr;
    }
    NeedUpdate();
}

// Shows, sizes or hides the vertical bar after a layout. The room is measured without taking off
// the bar, so the answer does not depend on whether it is showing. With 500 needed and 300
// available, the range is 200.
void CContainerUI::ProcessScrollBar(RECT rc, int, int cyRequired) {
    if (!m_verticalScrollBar) return;
    RECT inner{rc.left + m_rcInset.left, rc.top + m_rcInset.top, rc.right - m_rcInset.right,
               rc.bottom - m_rcInset.bottom};
    int avail = inner.bottom - inner.top;
    bool need = cyRequired > avail;
    bool was = m_verticalScrollBar->IsVisible();
    if (need) {
        int w = m_verticalScrollBar->GetFixedWidth();
        m_verticalScrollBar->SetScrollRange(cyRequired - avail);
        m_verticalScrollBar->SetPos(RECT{inner.right - w, inner.top, inner.right, inner.bottom},
                                    false);
        // The children were laid out for the full width, so they need a second layout beside the
        // bar. That layout ends here again, but was is then true, so lasting overflow does not
        // start a third.
        if (!was) {
            m_verticalScrollBar->SetVisible(true);
            SetPos(m_rcItem, false);  // the client area shrank
        }
    } else if (was) {
        // Back to 0 before hiding, so that the bar starts at the top when it is needed again.
        m_verticalScrollBar->SetScrollPos(0);
        m_verticalScrollBar->SetVisible(false);
        SetPos(m_rcItem, false);
    }
}

// Scrolls by the least distance that shows the child: with a client from 0 to 100, a child at
// 120..150 scrolls down by 50. If the top is cut off it comes first, even for a child taller than
// the view.
void CContainerUI::EnsureVisible(CControlUI* child) {
    if (!child || !m_verticalScrollBar || !m_verticalScrollBar->IsVisible()) return;
    RECT client = GetClientPos();
    const RECT& r = child->GetPos();
    SIZE s = GetScrollPos();
    if (r.top < client.top)
        s.cy -= client.top - r.top;
    else if (r.bottom > client.bottom)
        s.cy += r.bottom - client.bottom;
    else
        return;
    SetScrollPos(s);
}

// ---------------------------------------------------------------------------------------

LPCTSTR CVerticalLayoutUI::GetClass() const {
    return L"VerticalLayoutUI";
}
void* CVerticalLayoutUI::GetInterface(LPCTSTR name) {
    if (EqNoCase(name, L"VerticalLayout")) return this;
    return CContainerUI::GetInterface(name);
}

void CVerticalLayoutUI::SetPos(RECT rc, bool needInvalidate) {
    // Calls the base control directly and passes over CContainerUI::SetPos, which would lay the
    // children over one another before they are stacked.
    CControlUI::SetPos(rc, needInvalidate);
    int needed =
        StackChildren(*this, m_items.GetSize(), true, m_childPadding, m_childAlign, m_childVAlign);
    ProcessScrollBar(rc, 0, needed);
}

LPCTSTR CHorizontalLayoutUI::GetClass() const {
    return L"HorizontalLayoutUI";
}
void* CHorizontalLayoutUI::GetInterface(LPCTSTR name) {
    if (EqNoCase(name, L"HorizontalLayout")) return this;
    return CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::SetPos(RECT rc, bool needInvalidate) {
    CControlUI::SetPos(rc, needInvalidate);
    int needed =
        StackChildren(*this, m_items.GetSize(), false, m_childPadding, m_childAlign, m_childVAlign);
    // For a row, needed is the tallest child with its paddings, so the vertical bar appears when
    // the row is too low and not when it is too long.
    ProcessScrollBar(rc, 0, needed);
}

void CHorizontalLayoutUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (EqNoCase(name, L"autocalcwidth")) {
        m_autoCalcWidth = IsTrue(value);
        // The width this row asks for has changed, so it is the parent that has to lay out again.
        NeedParentUpdate();
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}

SIZE CHorizontalLayoutUI::EstimateSize(SIZE available) {
    SIZE sz = CContainerUI::EstimateSize(available);
    // A fixed width wins over the calculated one.
    if (!m_autoCalcWidth || GetFixedWidth() > 0) return sz;
    // Example: insets of 5 and 5, visible children of 40 and 60 and a gap of 10 give 120. A child
    // without a width counts with its minimum, and floating children do not count.
    int width = m_rcInset.left + m_rcInset.right, counted = 0;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible() || c->IsFloat()) continue;
        const RECT pad = c->GetPadding();
        width += Clamp(c->EstimateSize(available).cx, c->GetMinWidth(), c->GetMaxWidth()) + pad.left + pad.right;
        ++counted;
    }
    if (counted > 1) width += (counted - 1) * m_childPadding;
    sz.cx = width;
    return sz;
}

// ---------------------------------------------------------------------------------------

LPCTSTR CTabLayoutUI::GetClass() const {
    return L"TabLayoutUI";
}
void* CTabLayoutUI::GetInterface(LPCTSTR name) {
    if (EqNoCase(name, L"TabLayout")) return this;
    return CContainerUI::GetInterface(name);
}

bool CTabLayoutUI::Add(CControlUI* control) {
    return AddAt(control, GetCount());
}

// The first page that is itself visible becomes the selected one; any other is hidden before it is
// inserted, so two pages never show together. Inserting at or before the selected page moves the
// selection up by one, so it stays on the same page.
bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
    if (!control) return false;
    bool selectIt = m_curSel == -1 && control->GetVisible();
    if (!selectIt) control->SetVisible(false);
    if (!CContainerUI::AddAt(control, index)) return false;
    if (selectIt) {
        m_curSel = GetItemIndex(control);
    } else if (m_curSel >= index && m_curSel != -1) {
        ++m_curSel;
    }
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* control) {
    // Looked up before the removal, because afterwards the control may be deleted and is no longer
    // in the list.
    int index = GetItemIndex(control);
    if (index < 0) return false;
    if (!CContainerUI::Remove(control)) return false;
    if (m_curSel == index) {
        // Cleared first, since SelectItem would otherwise take the same index for no change and
        // leave the new page hidden. Removing page 1 of 0, 1, 2 shows the former page 2, now at 1;
        // removing the last page shows the one before it.
        m_curSel = -1;
        if (GetCount() > 0) SelectItem(std::min(index, GetCount() - 1), false);
    } else if (m_curSel > index) {
        --m_curSel;
    }
    return true;
}

bool CTabLayoutUI::ReplaceItem(CControlUI* child, const std::vector<CControlUI*>& controls) {
    const int at = GetItemIndex(child);
    if (at < 0 || controls.empty()) return false;
    const bool shown = at == m_curSel;
    // Visibility is settled before the controls go in: only the first takes over from a shown
    // page, and the selected index then already points at it.
    for (size_t i = 0; i < controls.size(); ++i) controls[i]->SetVisible(shown && i == 0);
    if (!CContainerUI::ReplaceItem(child, controls)) return false;
    // One page became several, so later pages shift by the difference: with page 3 selected and
    // page 1 replaced by three controls, the selection becomes 5.
    if (m_curSel > at) m_curSel += static_cast<int>(controls.size()) - 1;
    return true;
}

void CTabLayoutUI::RemoveAll() {
    // Reset first, so the selection does not point at a page while the pages are being disposed
    // of.
    m_curSel = -1;
    CContainerUI::RemoveAll();
}

// Selecting the current page again succeeds without a notification. An index outside the list
// changes nothing and returns false.
bool CTabLayoutUI::SelectItem(int index, bool triggerEvent) {
    if (index < 0 || index >= GetCount()) return false;
    if (index == m_curSel) return true;
    int old = m_curSel;
    m_curSel = index;
    for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == index);
    NeedParentUpdate();
    if (m_manager) {
        // The focused control may lie on the page just hidden, so the focus is dropped. The
        // notification carries the new index in wParam and the old one in lParam, -1 if there was
        // none.
        m_manager->SetFocus(nullptr);
        if (triggerEvent)
            m_manager->SendNotify(this, DUI_MSGTYPE_TABSELECT, static_cast<WPARAM>(m_curSel),
                                  static_cast<LPARAM>(old));
    }
    return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* control, bool triggerEvent) {
    int index = GetItemIndex(control);
    return index >= 0 && SelectItem(index, triggerEvent);
}

void CTabLayoutUI::SetPos(RECT rc, bool needInvalidate) {
    CContainerUI::SetPos(rc, needInvalidate);
}

void CTabLayoutUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (EqNoCase(name, L"selectedid")) {
        // The pages are built after the attributes; DoInit selects it.
        int id = ToInt(value);
        // With the pages already there the change takes effect at once; otherwise the index waits
        // in m_initSel.
        if (!SelectItem(id, false)) m_initSel = id;
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}

void CTabLayoutUI::DoInit() {
    // The wish is dropped once fulfilled, so a later DoInit does not undo the user's choice. If
    // the page is still missing it is kept.
    if (m_initSel >= 0 && SelectItem(m_initSel, false)) m_initSel = -1;
}

CAnimationTabLayoutUI::~CAnimationTabLayoutUI() {
    // The manager was given this pointer by AddSlide and must not keep it beyond the object's
    // life.
    if (m_animating && m_manager) m_manager->RemoveSlide(this);
}

LPCTSTR CAnimationTabLayoutUI::GetClass() const {
    return L"AnimationTabLayoutUI";
}
void* CAnimationTabLayoutUI::GetInterface(LPCTSTR name) {
    if (EqNoCase(name, L"AnimationTabLayout")) return this;
    return CTabLayoutUI::GetInterface(name);
}

namespace {
// With a timer of 15 ms, ten frames make a slide of about 150 ms.
constexpr int kAnimFrames = 10;
constexpr UINT kAnimTimer = 0x7A01;
}  // namespace

// Lets the base class switch the page, then starts the slide. Success also covers selecting the
// current page again, so old is compared to see if anything changed. A first selection (old is -1)
// and a hidden layout switch without a slide.
bool CAnimationTabLayoutUI::SelectItem(int index, bool triggerEvent) {
    int old = m_curSel;
    if (!CTabLayoutUI::SelectItem(index, triggerEvent)) return false;
    if (old != m_curSel && old != -1 && m_manager && IsVisible()) {
        m_animating = true;
        // A change during a slide starts over with the new page.
        m_frame = 0;
        SetTimer(kAnimTimer, 15);
        m_manager->AddSlide(this);
    }
    return true;
}

// Does nothing if no slide is running. The update it asks for lays the page out at its final
// place, since the last frame still left it moved aside.
void CAnimationTabLayoutUI::StopAnimation() {
    if (!m_animating) return;
    m_animating = false;
    KillTimer(kAnimTimer);
    if (m_manager) m_manager->RemoveSlide(this);
    NeedUpdate();
    Invalidate();
}

void CAnimationTabLayoutUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_TIMER && event.wParam == kAnimTimer) {
        // Frames 1 to 9 are shown; the tenth tick ends the slide instead of drawing offset 0,
        // which is the settled layout anyway.
        if (++m_frame >= kAnimFrames) {
            StopAnimation();
            return;
        }
        CControlUI* c = GetItemAt(m_curSel);
        if (c) {
            // Slide the new page in from the right (or the bottom).
            RECT client = GetClientPos();
            // Puts the page back in its settled place first, because Move is relative and the
            // offsets of the frames would otherwise add up.
            SetPos(m_rcItem, false);
            int span = m_vertical ? client.bottom - client.top : client.right - client.left;
            // The distance still to go: with a span of 300, frame 1 gives 270 and frame 9 gives
            // 30. Multiplying before dividing keeps the steps even in whole numbers.
            int off = span * (kAnimFrames - m_frame) / kAnimFrames;
            c->Move(m_vertical ? SIZE{0, off} : SIZE{off, 0}, false);
            Invalidate();
        }
        return;
    }
    CTabLayoutUI::DoEvent(event);
}

void CAnimationTabLayoutUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    // Any value other than "vertical" means a sideways slide.
    if (EqNoCase(name, L"animation_direction"))
        m_vertical = EqNoCase(value, L"vertical");
    else
        CTabLayoutUI::SetAttribute(name, value);
}
