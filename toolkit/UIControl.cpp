// CControlUI: attributes, position, visibility, events and painting of the plain control.
#include <cwchar>
#include <cwctype>
#include <vector>

#include <QPainterPath>

#include "toolkit/UIPrivate.h"

using namespace dui;

// Keeps the state of a plain control and turns changes to it into repaint or layout requests.
// Attribute text enters through ApplyAttributeList or SetAttribute, is parsed and handed to the
// setters. Setters for looks end in Invalidate, those for size and place in NeedParentUpdate,
// which only marks the layout as stale; the new rectangle arrives later through SetPos, and Paint
// draws it in layers from back to front. The window is reached through m_manager, which is null
// until SetManager, so a detached control just records its state.
CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
    // The derived parts are already destroyed here, so a virtual call the manager made on this
    // pointer would reach CControlUI's version.
    if (m_manager) m_manager->ReapObjects(this);
}

const CDuiString& CControlUI::GetName() const {
    return m_name;
}
void CControlUI::SetName(LPCTSTR name) {
    m_name = name ? name : L"";
}
LPCTSTR CControlUI::GetClass() const {
    return L"ControlUI";
}

void* CControlUI::GetInterface(LPCTSTR name) {
    if (EqNoCase(name, L"Control")) return this;
    return nullptr;
}

// The plain control does nothing when activated; it only answers whether activation is allowed,
// which a derived class can test before acting.
bool CControlUI::Activate() {
    return IsVisible() && IsEnabled();
}

CPaintManagerUI* CControlUI::GetManager() const {
    return m_manager;
}

// Both links are stored before Init runs, so DoInit can use the manager and the parent. Either one
// is enough to trigger it: a root control has a manager but no parent. With both null the control
// is merely detached. Nothing remembers an earlier Init, so each call with init set runs it again.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    m_manager = manager;
    m_parent = parent;
    if (init && m_parent)
        Init();
    else if (init && manager)
        Init();
}

CControlUI* CControlUI::GetParent() const {
    return m_parent;
}

namespace {
// "%[id]" names a text of the text provider.
bool TextId(const CDuiString& text, CDuiString* id) {
    const std::wstring& s = text.str();
    // Four characters are the shortest id text, as in "%[a]"; an empty id, "%[]", counts as
    // ordinary text.
    if (s.size() < 4 || s.compare(0, 2, L"%[") != 0 || s.back() != L']') return false;
    // Drops the two leading characters and the closing bracket: "%[ok]" has 5 characters, so 2 are
    // taken from position 2, giving "ok".
    if (id) *id = CDuiString(s.substr(2, s.size() - 3));
    return true;
}

// The provider's text for an id text; any other text, and an id nobody knows, as it is.
CDuiString LookUpText(const CDuiString& text, LPCTSTR type) {
    CDuiString id;
    if (TextId(text, &id)) {
        if (LPCTSTR found = CResourceManager::GetInstance()->GetText(id, type)) return found;
    }
    return text;
}
}  // namespace

CDuiString CControlUI::GetText() const {
    return m_text;
}

void CControlUI::SetText(LPCTSTR text) {
    CDuiString t = text ? text : L"";
    // Stored before the lookup and before the early return, so ReloadText still knows the id even
    // when the shown text did not change.
    m_textOrig = t;
    t = LookUpText(t, GetClass());
    if (m_text == t) return;
    m_text = t;
    Invalidate();
    if (m_manager) m_manager->TextChanged(this);
}

void CControlUI::SetToolTip(LPCTSTR text) {
    m_toolTipOrig = text ? text : L"";
    m_toolTip = LookUpText(m_toolTipOrig, GetClass());
}

void CControlUI::ReloadText() {
    // The tool tip comes first because the next line returns when the text itself has no id.
    if (TextId(m_toolTipOrig, nullptr)) m_toolTip = LookUpText(m_toolTipOrig, GetClass());
    if (!TextId(m_textOrig, nullptr)) return;
    CDuiString orig = m_textOrig;
    // SetText returns early when the looked-up text equals m_text; with this placeholder the
    // repaint and TextChanged also happen when the new language has the same wording.
    m_text = L"\x1";  // force the update
    SetText(orig);
}

void CControlUI::SetBkColor(DWORD c) {
    if (m_bkColor != c) {
        m_bkColor = c;
        Invalidate();
    }
}
void CControlUI::SetBkColor2(DWORD c) {
    if (m_bkColor2 != c) {
        m_bkColor2 = c;
        Invalidate();
    }
}
void CControlUI::SetBorderColor(DWORD c) {
    if (m_borderColor != c) {
        m_borderColor = c;
        Invalidate();
    }
}
void CControlUI::SetFocusBorderColor(DWORD c) {
    if (m_focusBorderColor != c) {
        m_focusBorderColor = c;
        Invalidate();
    }
}
void CControlUI::SetBorderSize(int size) {
    if (m_borderSize != size) {
        m_borderSize = size;
        Invalidate();
    }
}
void CControlUI::SetBorderRound(SIZE s) {
    m_borderRound = s;
    Invalidate();
}
void CControlUI::SetBkImage(LPCTSTR image) {
    if (m_bkImage == image) return;
    m_bkImage = image ? image : L"";
    Invalidate();
}
void CControlUI::SetForeImage(LPCTSTR image) {
    if (m_foreImage == image) return;
    m_foreImage = image ? image : L"";
    Invalidate();
}

const RECT& CControlUI::GetPos() const {
    return m_rcItem;
}

void CControlUI::SetPos(RECT rc, bool needInvalidate) {
    // An inverted rectangle collapses to zero size at its left or top edge: left 30 and right 10
    // become 30 and 30, so GetWidth does not turn negative.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    RECT old = m_rcItem;
    m_rcItem = rc;
    // Cleared even when the rectangle is the same, since being placed is what ends a pending
    // layout.
    m_updateNeeded = false;
    if (needInvalidate && m_manager && !(old == rc)) {
        RECT u;
        // The union covers the area left behind as well as the new one. Invalidate() would not do,
        // as it knows only the current rectangle.
        UnionRect(&u, &old, &rc);
        m_manager->Invalidate(u);
    }
}

void CControlUI::Move(SIZE offset, bool needInvalidate) {
    // Shifts the rectangle only; a container moves its children itself.
    RECT old = m_rcItem;
    // Unlike SetPos this leaves m_updateNeeded alone, so a layout still pending is not lost by a
    // move.
    OffsetRect(&m_rcItem, offset.cx, offset.cy);
    if (needInvalidate && m_manager) {
        RECT u;
        UnionRect(&u, &old, &m_rcItem);
        m_manager->Invalidate(u);
    }
}

RECT CControlUI::GetRelativePos() const {
    RECT r = m_rcItem;
    // Without a parent the window coordinates are returned unchanged; a child at left 30 in a
    // parent at left 20 gives 10.
    if (m_parent) {
        const RECT& p = m_parent->GetPos();
        OffsetRect(&r, -p.left, -p.top);
    }
    return r;
}

void CControlUI::SetPadding(RECT rc) {
    m_rcPadding = rc;
    NeedParentUpdate();
}
void CControlUI::SetFixedXY(SIZE xy) {
    m_cXY = xy;
    NeedParentUpdate();
}
void CControlUI::SetFloatPercent(TPercentInfo p) {
    m_floatPercent = p;
    NeedParentUpdate();
}
void CControlUI::SetFloatAlign(UINT align) {
    m_floatAlign = align;
    NeedParentUpdate();
}
void CControlUI::SetFixedWidth(int cx) {
    // A negative width is ignored and the old one stays. Zero is accepted and takes the fixed
    // width away, so the layout shares out the space. The other size setters filter in the same
    // way.
    if (cx >= 0) {
        m_cxyFixed.cx = cx;
        NeedParentUpdate();
    }
}
void CControlUI::SetFixedHeight(int cy) {
    if (cy >= 0) {
        m_cxyFixed.cy = cy;
        NeedParentUpdate();
    }
}
void CControlUI::SetMinWidth(int cx) {
    if (cx >= 0) {
        m_cxyMin.cx = cx;
        NeedParentUpdate();
    }
}
void CControlUI::SetMaxWidth(int cx) {
    if (cx >= 0) {
        m_cxyMax.cx = cx;
        NeedParentUpdate();
    }
}
void CControlUI::SetMinHeight(int cy) {
    if (cy >= 0) {
        m_cxyMin.cy = cy;
        NeedParentUpdate();
    }
}
void CControlUI::SetMaxHeight(int cy) {
    if (cy >= 0) {
        m_cxyMax.cy = cy;
        NeedParentUpdate();
    }
}

// The available size is ignored and the minimum and maximum are not applied here; a control that
// measures its content overrides this.
SIZE CControlUI::EstimateSize(SIZE) {
    return m_cxyFixed;
}

void CControlUI::SetVisible(bool visible) {
    if (m_visible == visible) return;
    bool wasVisible = IsVisible();
    m_visible = visible;
    if (m_focused && !visible && m_manager) m_manager->SetFocus(nullptr);
    // Compares the effective visibility, which also depends on m_internVisible: toggling a child
    // of a hidden parent changes nothing on screen and asks for no layout.
    if (IsVisible() != wasVisible) NeedParentUpdate();
}

// Only records the parent's decision and gives up the focus; no layout or repaint is requested, so
// that is up to the caller.
void CControlUI::SetInternVisible(bool visible) {
    m_internVisible = visible;
    if (!visible && m_focused && m_manager) m_manager->SetFocus(nullptr);
}

void CControlUI::SetEnabled(bool enable) {
    if (m_enabled == enable) return;
    m_enabled = enable;
    Invalidate();
}

void CControlUI::SetMouseEnabled(bool enable) {
    m_mouseEnabled = enable;
}

void CControlUI::SetFocus() {
    if (m_manager) m_manager->SetFocus(this);
}

void CControlUI::SetFloat(bool f) {
    if (m_float == f) return;
    m_float = f;
    NeedParentUpdate();
}

CControlUI* CControlUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
    if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    // With UIFIND_HITTEST data must point to a POINT, because it is read as one here; without the
    // flag it is passed to proc untouched and may be anything.
    if ((flags & UIFIND_HITTEST) &&
        (!m_mouseEnabled || !PtInRect(m_rcItem, *static_cast<POINT*>(data))))
        return nullptr;
    return proc(this, data);
}

void CControlUI::Invalidate() {
    if (!IsVisible() || !m_manager) return;
    RECT inv = m_rcItem;
    // Only the part that a clipping ancestor shows.
    for (CControlUI* p = m_parent; p; p = p->GetParent()) {
        RECT client = p->GetPos();
        // The rectangle shrinks at each ancestor: 0 to 100 inside a parent from 20 to 80 inside a
        // grandparent from 0 to 50 leaves 20 to 50. Once nothing is left there is nothing to
        // repaint.
        if (!IntersectRect(&inv, &inv, &client)) return;
    }
    m_manager->Invalidate(inv);
}

void CControlUI::NeedUpdate() {
    // A hidden control does not get marked, so a change made by hiding it has to be reported
    // through NeedParentUpdate.
    if (!IsVisible()) return;
    m_updateNeeded = true;
    if (m_manager) m_manager->NeedUpdate();
}

// A child's size or visibility can shift its siblings, so the parent is laid out again rather than
// the control alone.
void CControlUI::NeedParentUpdate() {
    if (m_parent) {
        m_parent->NeedUpdate();
        m_parent->Invalidate();
    } else {
        NeedUpdate();
    }
    // Needed as well as the calls above, since NeedUpdate returns early for a hidden control: a
    // root that has just been hidden still reaches the manager this way.
    if (m_manager) m_manager->NeedUpdate();
}

void CControlUI::Init() {
    DoInit();
}

void CControlUI::Event(TEventUI& event) {
    DoEvent(event);
}

void CControlUI::DoEvent(TEventUI& event) {
    // In this class m_focused changes only through these two events; SetFocus merely asks the
    // manager. An override that swallows them leaves the flag and the focus border out of date.
    if (event.Type == UIEVENT_SETFOCUS) {
        m_focused = true;
        Invalidate();
        return;
    }
    if (event.Type == UIEVENT_KILLFOCUS) {
        m_focused = false;
        Invalidate();
        return;
    }
    if (event.Type == UIEVENT_TIMER) {
        if (m_manager) m_manager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
        return;
    }
    // Wheel and context events go up to the parent (a scrolling container takes them).
    if (m_parent && (event.Type == UIEVENT_SCROLLWHEEL || event.Type == UIEVENT_CONTEXTMENU))
        m_parent->DoEvent(event);
}

namespace {
int ToInt(LPCTSTR v) {
    // Reads the leading decimal number: "12px" gives 12, and text without a number gives 0.
    return static_cast<int>(std::wcstol(v, nullptr, 10));
}
bool NameIs(LPCTSTR n, LPCTSTR k) {
    return EqNoCase(n, k);
}
std::vector<CDuiString> SplitTokens(LPCTSTR v) {
    std::vector<CDuiString> out;
    std::wstring cur;
    for (const wchar_t* p = v;; ++p) {
        // The end of the string counts as a separator too, so the last token is stored before the
        // loop ends. Runs of separators yield no empty tokens: "Left, VCenter" becomes "left" and
        // "vcenter".
        if (!*p || *p == L',' || *p == L' ') {
            if (!cur.empty()) out.emplace_back(cur);
            cur.clear();
            if (!*p) break;
        } else {
            cur += static_cast<wchar_t>(std::towlower(*p));
        }
    }
    return out;
}
}  // namespace

void CControlUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (!name || !value) return;
    if (NameIs(name, L"pos")) {
        RECT r = ParseRectText(value);
        // A rectangle from 10,20 to 110,50 becomes the position 10,20 and the fixed size 100 by
        // 30. Setting the members directly lets a single layout request cover both.
        m_cxyFixed = SIZE{r.right - r.left, r.bottom - r.top};
        m_cXY = SIZE{r.left, r.top};
        NeedParentUpdate();
    } else if (NameIs(name, L"float")) {
        std::wstring v = value;
        // A comma tells percentages from a plain true or false value.
        if (v.find(L',') != std::wstring::npos) {
            TPercentInfo p;
            double* parts[4] = {&p.left, &p.top, &p.right, &p.bottom};
            const wchar_t* s = value;
            for (int i = 0; i < 4 && *s; ++i) {
                wchar_t* end = nullptr;
                *parts[i] = std::wcstod(s, &end);
                // No number could be read, so parsing stops. Values read so far are kept and the
                // rest stay 0: "0.5,0.5" sets left and top only.
                if (end == s) break;
                s = end;
                while (*s == L',' || *s == L' ') ++s;
            }
            m_floatPercent = p;
            SetFloat(true);
        } else {
            SetFloat(IsTrue(value));
        }
    } else if (NameIs(name, L"floatalign")) {
        // Words are combined into one mask, and unknown ones are skipped; a value with no known
        // word resets the alignment to 0.
        UINT a = 0;
        for (const CDuiString& t : SplitTokens(value)) {
            if (t == L"left")
                a |= UIFLOAT_LEFT;
            else if (t == L"right")
                a |= UIFLOAT_RIGHT;
            else if (t == L"center")
                a |= UIFLOAT_CENTER;
            else if (t == L"top")
                a |= UIFLOAT_TOP;
            else if (t == L"bottom")
                a |= UIFLOAT_BOTTOM;
            else if (t == L"vcenter")
                a |= UIFLOAT_VCENTER;
        }
        SetFloatAlign(a);
    } else if (NameIs(name, L"padding")) {
        SetPadding(ParseRectText(value));
    } else if (NameIs(name, L"width")) {
        SetFixedWidth(ToInt(value));
    } else if (NameIs(name, L"height")) {
        SetFixedHeight(ToInt(value));
    } else if (NameIs(name, L"minwidth")) {
        SetMinWidth(ToInt(value));
    } else if (NameIs(name, L"minheight")) {
        SetMinHeight(ToInt(value));
    } else if (NameIs(name, L"maxwidth")) {
        SetMaxWidth(ToInt(value));
    } else if (NameIs(name, L"maxheight")) {
        SetMaxHeight(ToInt(value));
    } else if (NameIs(name, L"name")) {
        SetName(value);
    } else if (NameIs(name, L"text")) {
        SetText(value);
    } else if (NameIs(name, L"tooltip")) {
        SetToolTip(value);
    } else if (NameIs(name, L"userdata")) {
        SetUserData(value);
    } else if (NameIs(name, L"tag")) {
        SetTag(static_cast<std::uintptr_t>(std::wcstoull(value, nullptr, 10)));
    } else if (NameIs(name, L"visible")) {
        SetVisible(IsTrue(value));
    } else if (NameIs(name, L"enabled")) {
        SetEnabled(IsTrue(value));
    } else if (NameIs(name, L"mouse")) {
        SetMouseEnabled(IsTrue(value));
    } else if (NameIs(name, L"keyboard")) {
        SetKeyboardEnabled(IsTrue(value));
    } else if (NameIs(name, L"bkcolor") || NameIs(name, L"bkcolor1")) {
        SetBkColor(ParseColorText(value));
    } else if (NameIs(name, L"bkcolor2")) {
        SetBkColor2(ParseColorText(value));
    } else if (NameIs(name, L"bordercolor")) {
        SetBorderColor(ParseColorText(value));
    } else if (NameIs(name, L"focusbordercolor")) {
        SetFocusBorderColor(ParseColorText(value));
    } else if (NameIs(name, L"bordersize")) {
        SetBorderSize(ToInt(value));
    } else if (NameIs(name, L"borderround")) {
        RECT r = ParseRectText(value);
        // Only the first corner of the parsed rectangle is used, as the width and height of the
        // rounding.
        SetBorderRound(SIZE{r.left, r.top});
    } else if (NameIs(name, L"bkimage")) {
        SetBkImage(value);
    } else if (NameIs(name, L"foreimage")) {
        SetForeImage(value);
    } else {
        // A derived class has to handle its own names before passing the rest on, otherwise they
        // end up here as custom attributes without effect on the control.
        AddCustomAttribute(name, value);
    }
}

void CControlUI::AddCustomAttribute(LPCTSTR name, LPCTSTR value) {
    if (!name || !value) return;
    std::wstring key = name;
    // GetCustomAttribute lowers its key the same way; the two must stay alike or stored attributes
    // are no longer found.
    for (auto& c : key) c = static_cast<wchar_t>(std::towlower(c));
    m_customAttributes[key] = value;
}

CDuiString CControlUI::GetCustomAttribute(LPCTSTR name) const {
    if (!name) return {};
    std::wstring key = name;
    for (auto& c : key) c = static_cast<wchar_t>(std::towlower(c));
    auto it = m_customAttributes.find(key);
    // An absent attribute and one stored with an empty value both come back as an empty string.
    return it == m_customAttributes.end() ? CDuiString() : CDuiString(it->second);
}

void CControlUI::ApplyAttributeList(LPCTSTR list) {
    if (!list) return;
    std::wstring s = list;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == L' ' || s[i] == L'\t' || s[i] == L'\n' || s[i] == L'\r'))
            ++i;
        size_t eq = s.find(L'=', i);
        // Parsing ends at the first malformed item, here and at the checks below; the attributes
        // before it have already been applied and stay in force.
        if (eq == std::wstring::npos) break;
        std::wstring key = s.substr(i, eq - i);
        while (!key.empty() && key.back() == L' ') key.pop_back();
        i = eq + 1;
        while (i < s.size() && s[i] == L' ') ++i;
        if (i >= s.size()) break;
        wchar_t q = s[i];
        if (q != L'"' && q != L'\'') break;
        // The value ends at the same kind of quote that opened it, so the other kind may appear
        // inside, as in text="it's". There is no escape for the opening quote.
        size_t end = s.find(q, i + 1);
        if (end == std::wstring::npos) break;
        std::wstring value = s.substr(i + 1, end - i - 1);
        // The virtual call lets derived classes receive their own attributes, in the order of the
        // list, so a repeated name is applied again.
        SetAttribute(key.c_str(), value.c_str());
        i = end + 1;
    }
}

bool CControlUI::Paint(HDC hdc, const RECT& rcPaint, CControlUI* stopControl) {
    // Tested before drawing, so the stop control itself is not painted.
    if (stopControl == this) return false;
    return DoPaint(hdc, rcPaint, stopControl);
}

bool CControlUI::DoPaint(HDC hdc, const RECT& rcPaint, CControlUI*) {
    RECT r;
    // Nothing to draw here is still success: returning false would end the painting of the
    // controls that follow.
    if (!IntersectRect(&r, &rcPaint, &m_rcItem)) return true;
    CRenderClip clip;
    CRenderClip::GenerateClip(hdc, r, clip);
    if ((m_borderRound.cx > 0 || m_borderRound.cy > 0) && hdc && hdc->painter) {
        // Rounded controls keep their background inside the rounded outline.
        QPainterPath path;
        // m_borderRound holds the full width and height of the corner ellipse, while Qt expects
        // radii: 10 becomes 5.
        path.addRoundedRect(QRectF(ToQRect(m_rcItem)), m_borderRound.cx / 2.0,
                            m_borderRound.cy / 2.0);
        // Intersecting keeps the clip to r set above; replacing it would let drawing spill outside
        // the part being painted.
        hdc->painter->setClipPath(path, Qt::IntersectClip);
    }
    // Each layer covers the ones before it, so this order puts the text over the images and the
    // border on top of all. The empty steps are hooks for derived classes.
    PaintBkColor(hdc);
    PaintBkImage(hdc);
    PaintStatusImage(hdc);
    PaintForeColor(hdc);
    PaintForeImage(hdc);
    {
        // The inner block limits this object's lifetime to PaintText; it is gone before the border
        // is drawn.
        PaintingControl painting(this);
        PaintText(hdc);
    }
    PaintBorder(hdc);
    m_rcPaint = r;
    return true;
}

void CControlUI::PaintBkColor(HDC hdc) {
    // Zero stands for no background, and then the second colour is ignored as well; it only
    // matters as the other end of a gradient.
    if (m_bkColor == 0) return;
    if (m_bkColor2 != 0)
        FillGradient(hdc, m_rcItem, m_bkColor, m_bkColor2);
    else
        FillColor(hdc, m_rcItem, m_bkColor);
}

void CControlUI::PaintBkImage(HDC hdc) {
    if (!m_bkImage.IsEmpty()) DrawImage(hdc, m_bkImage);
}

void CControlUI::PaintStatusImage(HDC) {}
void CControlUI::PaintForeColor(HDC) {}

void CControlUI::PaintForeImage(HDC hdc) {
    if (!m_foreImage.IsEmpty()) DrawImage(hdc, m_foreImage);
}

void CControlUI::PaintText(HDC) {}

void CControlUI::PaintBorder(HDC hdc) {
    // A focus colour of zero means none was set, so a focused control keeps its ordinary border.
    DWORD color = (m_focused && m_focusBorderColor) ? m_focusBorderColor : m_borderColor;
    if (m_borderSize > 0 && color) DrawBorder(hdc, m_rcItem, m_borderSize, color, m_borderRound);
}

bool CControlUI::DrawImage(HDC hdc, LPCTSTR image, LPCTSTR modify) {
    CDuiString desc = image ? image : L"";
    if (modify && *modify) {
        // A bare file name is first put into key form so that modify can be appended: "a.png"
        // becomes "file='a.png'". A text that already has an equals sign is taken as a full
        // descriptor.
        if (desc.Find(L'=') < 0) desc = L"file='" + desc + L"'";
        desc = desc + L" " + modify;
    }
    // Flipping takes precedence, so a control for which both answers are true is not also mirrored
    // by the call below.
    if (FlipsInRightToLeft()) return DrawImageDesc(hdc, m_rcItem, m_rcItem, desc, false, true);
    return DrawImageDesc(hdc, m_rcItem, m_rcItem, desc,
                         MirrorsInRightToLeft() && CPaintManagerUI::IsRightToLeft());
}

bool CControlUI::FlipsInRightToLeft() const {
    if (!CPaintManagerUI::IsRightToLeft()) return false;
    if (MirrorsFloatingChildren()) return true;
    // Looks at the direct parent only and needs the control to float; an ordinary child of a
    // mirrored container keeps its pictures as they are.
    return IsFloat() && m_parent && m_parent->MirrorsFloatingChildren();
}

bool CControlUI::SetTimer(UINT id, UINT elapse) {
    // Fails without a manager, so a control has to be attached before it can start a timer.
    return m_manager && m_manager->SetTimer(this, id, elapse);
}
void CControlUI::KillTimer(UINT id) {
    if (m_manager) m_manager->KillTimer(this, id);
}
void CControlUI::KillTimer() {
    if (m_manager) m_manager->KillTimer(this);
}
