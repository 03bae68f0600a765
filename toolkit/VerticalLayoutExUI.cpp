/*
 * Implements a control that acts as a COptionUI and as an IContainerUI at once, so a whole block
 * of child controls can behave as one option. The children live in m_items, and adding, removing,
 * searching, showing, moving and painting all work from that list. Layout does not form a column:
 * SetPos gives each visible child that does not float the same top left corner inside the inset,
 * so such children overlap. Changes to the list or the inset ask for a new layout through
 * NeedUpdate rather than placing children at once.
 */
#include "toolkit/VerticalLayoutExUI.h"

#include <algorithm>
#include <cwchar>

namespace {
bool NameIs(LPCTSTR a, LPCTSTR b) {
    return CDuiString(a).CompareNoCase(b) == 0;
}
// The upper limit wins when the limits cross: ClampSize(50, 80, 60) raises 50 to 80, then cuts it
// to 60.
int ClampSize(int v, int lo, int hi) {
    return std::min(std::max(v, lo), hi);
}
}  // namespace

CVerticalLayoutExUI::~CVerticalLayoutExUI() {
    // Children still held go at once, not through the delayed clean-up.
    CStdPtrArray items = m_items;
    // The member list is emptied before the deletes, so a lookup made while a child is being
    // destroyed finds no half-deleted entries.
    m_items.Empty();
    if (m_autoDestroy) {
        for (int i = 0; i < items.GetSize(); ++i) delete static_cast<CControlUI*>(items[i]);
    }
}

CControlUI* CVerticalLayoutExUI::GetItemAt(int index) const {
    return static_cast<CControlUI*>(m_items.GetAt(index));
}

int CVerticalLayoutExUI::GetItemIndex(CControlUI* control) const {
    return m_items.Find(control);
}

bool CVerticalLayoutExUI::SetItemIndex(CControlUI* control, int newIndex) {
    if (m_items.Find(control) < 0) return false;
    NeedUpdate();
    return MoveChildIndex(m_items, control, newIndex);
}

int CVerticalLayoutExUI::GetCount() const {
    return m_items.GetSize();
}

bool CVerticalLayoutExUI::Add(CControlUI* control) {
    return AddAt(control, m_items.GetSize());
}

bool CVerticalLayoutExUI::AddAt(CControlUI* control, int index) {
    return InsertChildAt(this, m_items, control, index);
}

// With m_autoDestroy off the container frees nothing, and whoever supplied the control still has
// to delete it.
void CVerticalLayoutExUI::Dispose(CControlUI* control) {
    if (m_autoDestroy) DisposeChild(control, m_manager, m_delayedDestroy);
}

bool CVerticalLayoutExUI::Remove(CControlUI* control) {
    int i = m_items.Find(control);
    if (i < 0) return false;
    NeedUpdate();
    // The child leaves the list before Dispose, so the list never holds a pointer to a control
    // already given up.
    m_items.Remove(i);
    Dispose(control);
    return true;
}

bool CVerticalLayoutExUI::RemoveAt(int index) {
    CControlUI* c = GetItemAt(index);
    return c ? Remove(c) : false;
}

void CVerticalLayoutExUI::RemoveAll() {
    // Works from a copy, so the container is already empty while its former children are disposed
    // of.
    CStdPtrArray items = m_items;
    m_items.Empty();
    for (int i = 0; i < items.GetSize(); ++i) Dispose(static_cast<CControlUI*>(items[i]));
    NeedUpdate();
}

void CVerticalLayoutExUI::SetInset(RECT rc) {
    m_rcInset = rc;
    NeedUpdate();
}
void CVerticalLayoutExUI::SetChildPadding(int padding) {
    m_childPadding = padding;
    NeedUpdate();
}
void CVerticalLayoutExUI::SetChildAlign(UINT align) {
    m_childAlign = align;
    NeedUpdate();
}
void CVerticalLayoutExUI::SetChildVAlign(UINT align) {
    m_childVAlign = align;
    NeedUpdate();
}

int CVerticalLayoutExUI::FindSelectable(int index, bool forward) const {
    return FindSelectableChild(*this, index, forward);
}

void CVerticalLayoutExUI::SetFloatPos(int index) {
    CControlUI* c = GetItemAt(index);
    if (!c || !c->IsVisible() || !c->IsFloat()) return;
    // A floating child is placed against the full item rectangle, so the inset does not shift it.
    PlaceFloatingChild(c, m_rcItem);
}

LPCTSTR CVerticalLayoutExUI::GetClass() const {
    return L"ContainerUI";
}

// A void pointer carries no type, so the casts here choose which base it points to. Both container
// names yield an IContainerUI pointer, and the caller must cast back to that type.
void* CVerticalLayoutExUI::GetInterface(LPCTSTR name) {
    if (NameIs(name, L"IContainer") || NameIs(name, L"CVerticalLayoutExUI"))
        return static_cast<IContainerUI*>(this);
    if (NameIs(name, L"COptionUI")) return static_cast<COptionUI*>(this);
    return CControlUI::GetInterface(name);
}

void CVerticalLayoutExUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    // Children get this container as their parent, while the container itself is attached to the
    // parent passed in.
    for (int i = 0; i < m_items.GetSize(); ++i) GetItemAt(i)->SetManager(manager, this, init);
    COptionUI::SetManager(manager, parent, init);
}

RECT CVerticalLayoutExUI::GetClientPos() const {
    return RECT{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top,
                m_rcItem.right - m_rcInset.right, m_rcItem.bottom - m_rcInset.bottom};
}

void CVerticalLayoutExUI::SetPos(RECT rc, bool needInvalidate) {
    // The base call comes first because GetClientPos reads m_rcItem. With an item of 0,0,200,100
    // and an inset of 10 on each side, the client area is 10,10,190,90. A child limited to a width
    // of 120 then gets 10 to 130 across, and one with a minimum width of 250 runs past the right
    // edge.
    CControlUI::SetPos(rc, needInvalidate);
    if (m_items.IsEmpty()) return;
    RECT client = GetClientPos();
    int w = client.right - client.left, h = client.bottom - client.top;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* c = GetItemAt(i);
        // A hidden child is passed over and keeps its previous rectangle.
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        int cw = ClampSize(w, c->GetMinWidth(), c->GetMaxWidth());
        int ch = ClampSize(h, c->GetMinHeight(), c->GetMaxHeight());
        c->SetPos(RECT{client.left, client.top, client.left + cw, client.top + ch}, false);
    }
}

void CVerticalLayoutExUI::Move(SIZE offset, bool needInvalidate) {
    CControlUI::Move(offset, needInvalidate);
    MoveChildren(m_items, offset);
}

void CVerticalLayoutExUI::SetVisible(bool visible) {
    if (m_visible == visible) return;
    CControlUI::SetVisible(visible);
    // Passes on IsVisible() as read after the base call, not the argument, so the order of these
    // two lines matters.
    SetChildrenInternVisible(m_items, IsVisible());
}

void CVerticalLayoutExUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    SetChildrenInternVisible(m_items, IsVisible());
}

void CVerticalLayoutExUI::SetEnabled(bool enable) {
    // An unchanged state returns before the loop, leaving children's own settings alone. A real
    // change overwrites them: enabling the container also enables a child that had been disabled
    // separately.
    if (m_enabled == enable) return;
    m_enabled = enable;
    for (int i = 0; i < m_items.GetSize(); ++i) GetItemAt(i)->SetEnabled(enable);
    Invalidate();
}

void CVerticalLayoutExUI::SetMouseEnabled(bool enable) {
    CControlUI::SetMouseEnabled(enable);
}

// Visibility, enabled state and position are tested first, and failing one rules out the whole
// subtree. With UIFIND_HITTEST, data must point to a POINT, since it is cast unchecked.
CControlUI* CVerticalLayoutExUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
    bool hit = (flags & UIFIND_HITTEST) != 0;
    if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    if (hit && !PtInRect(m_rcItem, *static_cast<POINT*>(data))) return nullptr;
    // Here a non-null answer from proc means skip: neither this control nor its children are
    // searched.
    if ((flags & UIFIND_UPDATETEST) && proc(this, data)) return nullptr;
    auto self = [&]() -> CControlUI* {
        // In a hit test, a container with the mouse disabled cannot be the result itself, but its
        // children still can.
        return (!hit || IsMouseEnabled()) ? proc(this, data) : nullptr;
    };
    if (flags & UIFIND_ME_FIRST) {
        if (CControlUI* r = self()) return r;
    }
    if (!hit || m_mouseChildEnabled) {
        if (CControlUI* r = FindControlInChildren(m_items, GetClientPos(), proc, data, flags))
            return r;
    }
    if (!(flags & UIFIND_ME_FIRST)) return self();
    return nullptr;
}

// Goes directly to CButtonUI, so an override in COptionUI would not run for this class.
void CVerticalLayoutExUI::DoEvent(TEventUI& event) {
    CButtonUI::DoEvent(event);
}

void CVerticalLayoutExUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (NameIs(name, L"inset")) {
        // Four numbers, each after the first read past exactly one separator character.
        RECT r;
        wchar_t* p = const_cast<wchar_t*>(value);
        r.left = static_cast<int>(std::wcstol(p, &p, 10));
        if (*p) r.top = static_cast<int>(std::wcstol(p + 1, &p, 10));
        if (*p) r.right = static_cast<int>(std::wcstol(p + 1, &p, 10));
        if (*p) r.bottom = static_cast<int>(std::wcstol(p + 1, &p, 10));
        SetInset(r);
    } else if (NameIs(name, L"mousechild")) {
        // Any value other than true turns this off, and hit tests then stop at the container.
        SetMouseChildEnabled(CDuiString(value) == L"true");
    } else if (NameIs(name, L"vscrollbar") || NameIs(name, L"hscrollbar")) {
        // There are never scroll bars.
    } else if (NameIs(name, L"vscrollbarstyle")) {
        m_verticalScrollBarStyle = value;
    } else if (NameIs(name, L"hscrollbarstyle")) {
        m_horizontalScrollBarStyle = value;
    } else if (NameIs(name, L"childpadding")) {
        SetChildPadding(static_cast<int>(std::wcstol(value, nullptr, 10)));
    } else if (NameIs(name, L"childalign")) {
        // An unknown word leaves the current alignment as it was.
        CDuiString v(value);
        if (v == L"left")
            SetChildAlign(0);
        else if (v == L"center")
            SetChildAlign(1);
        else if (v == L"right")
            SetChildAlign(2);
    } else if (NameIs(name, L"childvalign")) {
        CDuiString v(value);
        if (v == L"top")
            SetChildVAlign(0);
        else if (v == L"vcenter")
            SetChildVAlign(4);
        else if (v == L"bottom")
            SetChildVAlign(8);
    } else if (NameIs(name, L"scrollstepsize")) {
        SetScrollStepSize(static_cast<int>(std::wcstol(value, nullptr, 10)));
    } else {
        COptionUI::SetAttribute(name, value);
    }
}

bool CVerticalLayoutExUI::DoPaint(HDC hdc, const RECT& rcPaint, CControlUI* stopControl) {
    RECT rcTemp;
    // A paint area of 0,0,100,100 over an item at 80,80,200,200 leaves 80,80,100,100 to clip to.
    // With no overlap nothing is drawn and the result is still true.
    if (!IntersectRect(&rcTemp, &rcPaint, &m_rcItem)) return true;
    CRenderClip clip;
    CRenderClip::GenerateClip(hdc, rcTemp, clip);
    CControlUI::DoPaint(hdc, rcPaint, stopControl);
    if (m_items.IsEmpty()) return true;
    return PaintContainerChildren(hdc, rcPaint, stopControl, *this, m_items.GetSize(), m_rcItem,
                                  GetClientPos());
}
