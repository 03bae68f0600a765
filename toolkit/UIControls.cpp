// Leaf controls: label, text, button, option, check box, progress, slider, scroll bar, colour
// palette and animated GIF.
#include <QMovie>
#include <algorithm>
#include <cmath>
#include <cwchar>

#include "toolkit/UIPrivate.h"

using namespace dui;

namespace {
int ToInt(LPCTSTR v) {
    return static_cast<int>(std::wcstol(v, nullptr, 10));
}
bool Is(LPCTSTR a, LPCTSTR b) {
    return EqNoCase(a, b);
}
}  // namespace

// ---- label -----------------------------------------------------------------------------

LPCTSTR CLabelUI::GetClass() const {
    return L"LabelUI";
}
void* CLabelUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"Label")) return this;
    return CControlUI::GetInterface(name);
}
void CLabelUI::SetTextStyle(UINT style) {
    m_textStyle = style;
    Invalidate();
}
void CLabelUI::SetTextColor(DWORD c) {
    m_textColor = c;
    Invalidate();
}
void CLabelUI::SetDisabledTextColor(DWORD c) {
    m_disabledTextColor = c;
    Invalidate();
}
void CLabelUI::SetFont(int index) {
    m_font = index;
    Invalidate();
}
void CLabelUI::SetTextPadding(RECT rc) {
    m_rcTextPadding = rc;
    Invalidate();
}

SIZE CLabelUI::EstimateTextSize() const {
    SIZE t =
        MeasureText(m_manager, m_text, m_font, m_textStyle, m_cxyFixed.cx > 0 ? m_cxyFixed.cx : 0);
    t.cx += m_rcTextPadding.left + m_rcTextPadding.right;
    t.cy += m_rcTextPadding.top + m_rcTextPadding.bottom;
    return t;
}

int CLabelUI::TextHeightAt(int width) const {
    const int room = std::max(1, width - int(m_rcTextPadding.left + m_rcTextPadding.right));
    const SIZE t = MeasureText(m_manager, m_text, m_font, m_textStyle, room);
    return t.cy + m_rcTextPadding.top + m_rcTextPadding.bottom;
}

SIZE CLabelUI::EstimateSize(SIZE available) {
    if (m_autoCalcWidth && m_cxyFixed.cx == 0) {
        SIZE t = EstimateTextSize();
        return SIZE{t.cx, m_cxyFixed.cy};
    }
    return CControlUI::EstimateSize(available);
}

CLabelUI::TextType CLabelUI::ChosenType() const {
    TextType t{m_font, m_textStyle};
    if (m_fitFont < 0 || !(m_textStyle & DT_SINGLELINE) || m_text.IsEmpty()) return t;
    const int width = (m_rcItem.right - m_rcItem.left) - m_rcTextPadding.left - m_rcTextPadding.right;
    const int height = (m_rcItem.bottom - m_rcItem.top) - m_rcTextPadding.top - m_rcTextPadding.bottom;
    if (MeasureText(m_manager, m_text, m_font, DT_SINGLELINE, 0).cx <= width) return t;
    // Too long for the control's own type: the smaller one, on one line or on the lines its
    // words break into; where neither holds it, on one line cut short.
    t.font = m_fitFont;
    if (MeasureText(m_manager, m_text, t.font, DT_SINGLELINE, 0).cx <= width) return t;
    const SIZE wrapped = MeasureText(m_manager, m_text, t.font, DT_WORDBREAK, std::max(1, width));
    if (wrapped.cx <= width && wrapped.cy <= height)
        t.style = (m_textStyle & ~(DT_SINGLELINE | DT_END_ELLIPSIS)) | DT_WORDBREAK;
    return t;
}

void CLabelUI::PaintTextColored(HDC hdc, DWORD color) {
    if (m_text.IsEmpty()) return;
    // Right to left the padding of a mirrored control goes with its images.
    const bool rtl = (MirrorsInRightToLeft() && CPaintManagerUI::IsRightToLeft()) || FlipsInRightToLeft();
    const int padLeft = rtl ? m_rcTextPadding.right : m_rcTextPadding.left;
    const int padRight = rtl ? m_rcTextPadding.left : m_rcTextPadding.right;
    RECT r{m_rcItem.left + padLeft, m_rcItem.top + m_rcTextPadding.top, m_rcItem.right - padRight,
           m_rcItem.bottom - m_rcTextPadding.bottom};
    const TextType t = ChosenType();
    DrawText(hdc, m_manager, r, m_text, color, t.font, t.style);
}

bool CLabelUI::TextElides() const {
    const TextType t = ChosenType();
    if (!(t.style & DT_END_ELLIPSIS) || (t.style & DT_WORDBREAK) || m_text.IsEmpty()) return false;
    const int room = (m_rcItem.right - m_rcItem.left) - m_rcTextPadding.left - m_rcTextPadding.right;
    return MeasureText(m_manager, m_text, t.font, t.style, 0).cx > room;
}

CDuiString CLabelUI::GetToolTip() const {
    if (!m_toolTip.IsEmpty() || !TextElides()) return m_toolTip;
    return m_text;
}

void CLabelUI::PaintText(HDC hdc) {
    DWORD c = m_textColor ? m_textColor : 0xFF000000;
    if (!IsEnabled() && m_disabledTextColor) c = m_disabledTextColor;
    PaintTextColored(hdc, c);
}

void CLabelUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (Is(name, L"align")) {
        CDuiString v(value);
        m_textStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
        if (v.Find(L"center") >= 0 && v.Find(L"vcenter") < 0) m_textStyle |= DT_CENTER;
        if (v.Find(L"right") >= 0) m_textStyle |= DT_RIGHT;
        if (v.Find(L"top") >= 0) m_textStyle = (m_textStyle & ~(DT_VCENTER | DT_BOTTOM)) | DT_TOP;
        if (v.Find(L"bottom") >= 0)
            m_textStyle = (m_textStyle & ~(DT_VCENTER | DT_TOP)) | DT_BOTTOM;
        if (v.Find(L"vcenter") >= 0) m_textStyle = (m_textStyle & ~DT_BOTTOM) | DT_VCENTER;
        Invalidate();
    } else if (Is(name, L"valign")) {
        CDuiString v(value);
        m_textStyle &= ~(DT_VCENTER | DT_BOTTOM);
        if (v == L"vcenter" || v == L"center")
            m_textStyle |= DT_VCENTER;
        else if (v == L"bottom")
            m_textStyle |= DT_BOTTOM;
        Invalidate();
    } else if (Is(name, L"endellipsis")) {
        if (IsTrue(value))
            m_textStyle |= DT_END_ELLIPSIS;
        else
            m_textStyle &= ~DT_END_ELLIPSIS;
    } else if (Is(name, L"wordbreak") || Is(name, L"multiline")) {
        if (IsTrue(value))
            m_textStyle = (m_textStyle & ~DT_SINGLELINE) | DT_WORDBREAK;
        else
            m_textStyle = (m_textStyle & ~DT_WORDBREAK) | DT_SINGLELINE;
    } else if (Is(name, L"font")) {
        SetFont(ToInt(value));
    } else if (Is(name, L"fitfont")) {
        m_fitFont = ToInt(value);
        Invalidate();
    } else if (Is(name, L"textcolor")) {
        SetTextColor(ParseColorText(value));
    } else if (Is(name, L"disabledtextcolor")) {
        SetDisabledTextColor(ParseColorText(value));
    } else if (Is(name, L"textpadding")) {
        SetTextPadding(ParseRectText(value));
    } else if (Is(name, L"autocalcwidth")) {
        m_autoCalcWidth = IsTrue(value);
        NeedParentUpdate();
    } else if (Is(name, L"showhtml")) {
        // Markup in texts is shown as it stands.
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

CTextUI::CTextUI() {
    m_textStyle = DT_WORDBREAK;
}
LPCTSTR CTextUI::GetClass() const {
    return L"TextUI";
}
void* CTextUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"Text")) return this;
    return CLabelUI::GetInterface(name);
}

// ---- button ----------------------------------------------------------------------------

LPCTSTR CButtonUI::GetClass() const {
    return L"ButtonUI";
}
void* CButtonUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"Button")) return this;
    return CLabelUI::GetInterface(name);
}
UINT CButtonUI::GetControlFlags() const {
    return 1;
}

bool CButtonUI::Activate() {
    if (!CControlUI::Activate()) return false;
    if (m_manager) m_manager->SendNotify(this, DUI_MSGTYPE_CLICK);
    return true;
}

void CButtonUI::SetEnabled(bool enable) {
    CControlUI::SetEnabled(enable);
    if (!enable) m_buttonState = 0;
}

void CButtonUI::DoEvent(TEventUI& event) {
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_parent)
            m_parent->DoEvent(event);
        else
            CLabelUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
        case UIEVENT_KEYDOWN:
            if (IsKeyboardEnabled() && (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
                Activate();
                return;
            }
            break;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            if (PtInRect(m_rcItem, event.ptMouse) && IsEnabled()) {
                m_buttonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEMOVE:
            if (m_buttonState & UISTATE_CAPTURED) {
                if (PtInRect(m_rcItem, event.ptMouse))
                    m_buttonState |= UISTATE_PUSHED;
                else
                    m_buttonState &= ~UISTATE_PUSHED;
                Invalidate();
            }
            return;
        case UIEVENT_BUTTONUP:
            if (m_buttonState & UISTATE_CAPTURED) {
                bool inside = PtInRect(m_rcItem, event.ptMouse);
                m_buttonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
                Invalidate();
                if (inside) Activate();
            }
            return;
        case UIEVENT_MOUSEENTER:
            if (IsEnabled()) {
                m_buttonState |= UISTATE_HOT;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSELEAVE:
            if (IsEnabled()) {
                m_buttonState &= ~UISTATE_HOT;
                Invalidate();
            }
            return;
        default:
            break;
    }
    CLabelUI::DoEvent(event);
}

void CButtonUI::SetNormalImage(LPCTSTR s) {
    m_normalImage = s;
    Invalidate();
}
void CButtonUI::SetHotImage(LPCTSTR s) {
    m_hotImage = s;
    Invalidate();
}
void CButtonUI::SetPushedImage(LPCTSTR s) {
    m_pushedImage = s;
    Invalidate();
}
void CButtonUI::SetFocusedImage(LPCTSTR s) {
    m_focusedImage = s;
    Invalidate();
}
void CButtonUI::SetDisabledImage(LPCTSTR s) {
    m_disabledImage = s;
    Invalidate();
}
void CButtonUI::SetHotForeImage(LPCTSTR s) {
    m_hotForeImage = s;
    Invalidate();
}
void CButtonUI::SetDisabledForeImage(LPCTSTR s) {
    m_disabledForeImage = s ? s : L"";
    Invalidate();
}

void CButtonUI::PaintForeImage(HDC hdc) {
    if (!IsEnabled() && !m_disabledForeImage.IsEmpty() && DrawImage(hdc, m_disabledForeImage))
        return;
    CControlUI::PaintForeImage(hdc);
}
void CButtonUI::SetHotBkColor(DWORD c) {
    m_hotBkColor = c;
    Invalidate();
}
void CButtonUI::SetHotTextColor(DWORD c) {
    m_hotTextColor = c;
    Invalidate();
}
void CButtonUI::SetPushedTextColor(DWORD c) {
    m_pushedTextColor = c;
    Invalidate();
}
void CButtonUI::SetFocusedTextColor(DWORD c) {
    m_focusedTextColor = c;
    Invalidate();
}

void CButtonUI::PaintBkColor(HDC hdc) {
    if ((m_buttonState & UISTATE_HOT) && m_hotBkColor)
        FillColor(hdc, m_rcItem, m_hotBkColor);
    else
        CControlUI::PaintBkColor(hdc);
}

void CButtonUI::PaintText(HDC hdc) {
    DWORD c = m_textColor ? m_textColor : 0xFF000000;
    if (!IsEnabled()) {
        if (m_disabledTextColor) c = m_disabledTextColor;
    } else if ((m_buttonState & UISTATE_PUSHED) && m_pushedTextColor) {
        c = m_pushedTextColor;
    } else if ((m_buttonState & UISTATE_HOT) && m_hotTextColor) {
        c = m_hotTextColor;
    } else if (IsFocused() && m_focusedTextColor) {
        c = m_focusedTextColor;
    }
    PaintTextColored(hdc, c);
}

void CButtonUI::PaintStatusImage(HDC hdc) {
    if (!IsEnabled()) {
        if (!m_disabledImage.IsEmpty() && DrawImage(hdc, m_disabledImage)) return;
    } else if (m_buttonState & UISTATE_PUSHED) {
        if (!m_pushedImage.IsEmpty() && DrawImage(hdc, m_pushedImage)) return;
    } else if (m_buttonState & UISTATE_HOT) {
        if (!m_hotImage.IsEmpty() && DrawImage(hdc, m_hotImage)) {
            if (!m_hotForeImage.IsEmpty()) DrawImage(hdc, m_hotForeImage);
            return;
        }
    } else if (IsFocused()) {
        if (!m_focusedImage.IsEmpty() && DrawImage(hdc, m_focusedImage)) return;
    }
    if (!m_normalImage.IsEmpty()) DrawImage(hdc, m_normalImage);
}

void CButtonUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (Is(name, L"normalimage"))
        SetNormalImage(value);
    else if (Is(name, L"hotimage"))
        SetHotImage(value);
    else if (Is(name, L"pushedimage"))
        SetPushedImage(value);
    else if (Is(name, L"focusedimage"))
        SetFocusedImage(value);
    else if (Is(name, L"disabledimage"))
        SetDisabledImage(value);
    else if (Is(name, L"hotforeimage"))
        SetHotForeImage(value);
    else if (Is(name, L"disabledforeimage"))
        SetDisabledForeImage(value);
    else if (Is(name, L"hotbkcolor"))
        SetHotBkColor(ParseColorText(value));
    else if (Is(name, L"hottextcolor"))
        SetHotTextColor(ParseColorText(value));
    else if (Is(name, L"pushedtextcolor"))
        SetPushedTextColor(ParseColorText(value));
    else if (Is(name, L"focusedtextcolor"))
        SetFocusedTextColor(ParseColorText(value));
    else
        CLabelUI::SetAttribute(name, value);
}

// ---- option ----------------------------------------------------------------------------

COptionUI::~COptionUI() {
    if (!m_group.IsEmpty() && m_manager) m_manager->RemoveOptionGroup(m_group, this);
}

LPCTSTR COptionUI::GetClass() const {
    return L"OptionUI";
}
void* COptionUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"Option")) return this;
    return CButtonUI::GetInterface(name);
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    if (m_manager && m_manager != manager && !m_group.IsEmpty())
        m_manager->RemoveOptionGroup(m_group, this);
    CControlUI::SetManager(manager, parent, init);
    if (manager && !m_group.IsEmpty()) manager->AddOptionGroup(m_group, this);
}

void COptionUI::SetGroup(LPCTSTR group) {
    CDuiString g = group ? group : L"";
    if (g == m_group) return;
    if (!m_group.IsEmpty() && m_manager) m_manager->RemoveOptionGroup(m_group, this);
    m_group = g;
    if (!m_group.IsEmpty() && m_manager) m_manager->AddOptionGroup(m_group, this);
    if (m_selected) ClearOthersInGroup(false);
}

void COptionUI::ClearOthersInGroup(bool triggerEvent) {
    if (!m_manager || m_group.IsEmpty()) return;
    if (CStdPtrArray* g = m_manager->GetOptionGroup(m_group)) {
        for (int i = 0; i < g->GetSize(); ++i) {
            auto* o = static_cast<COptionUI*>(g->GetAt(i));
            if (o != this && o->IsSelected()) o->Selected(false, triggerEvent);
        }
    }
}

void COptionUI::Selected(bool selected, bool triggerEvent) {
    // No change, no notification (reselecting a selected option is silent).
    if (m_selected == selected) return;
    m_selected = selected;
    if (m_selected)
        m_buttonState |= UISTATE_SELECTED;
    else
        m_buttonState &= ~UISTATE_SELECTED;
    if (m_manager) {
        if (m_selected) ClearOthersInGroup(triggerEvent);
        if (triggerEvent)
            m_manager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED, m_selected ? 1 : 0);
    }
    Invalidate();
}

bool COptionUI::Activate() {
    if (!CButtonUI::Activate()) return false;
    if (!m_group.IsEmpty())
        Selected(true);
    else
        Selected(!m_selected);
    return true;
}

void COptionUI::SetEnabled(bool enable) {
    CControlUI::SetEnabled(enable);
    if (!enable) m_buttonState = m_selected ? static_cast<UINT>(UISTATE_SELECTED) : 0u;
}

bool COptionUI::MirrorsInRightToLeft() const {
    return GetNormalImage().Find(L"dest=") >= 0 || m_selectedImage.Find(L"dest=") >= 0;
}

void COptionUI::SetSelectedImage(LPCTSTR s) {
    m_selectedImage = s;
    Invalidate();
}
void COptionUI::SetSelectedHotImage(LPCTSTR s) {
    m_selectedHotImage = s;
    Invalidate();
}
void COptionUI::SetSelectedForedImage(LPCTSTR s) {
    m_selectedForeImage = s;
    Invalidate();
}
void COptionUI::SetSelectedTextColor(DWORD c) {
    m_selectedTextColor = c;
    Invalidate();
}
DWORD COptionUI::GetSelectedTextColor() const {
    return m_selectedTextColor ? m_selectedTextColor : m_textColor;
}
void COptionUI::SetSelectedBkColor(DWORD c) {
    m_selectedBkColor = c;
    Invalidate();
}

SIZE COptionUI::EstimateSize(SIZE available) {
    return CButtonUI::EstimateSize(available);
}

void COptionUI::PaintBkColor(HDC hdc) {
    if (m_selected && m_selectedBkColor)
        FillColor(hdc, m_rcItem, m_selectedBkColor);
    else
        CButtonUI::PaintBkColor(hdc);
}

void COptionUI::PaintStatusImage(HDC hdc) {
    if (m_selected) {
        bool drawn = false;
        if ((m_buttonState & UISTATE_HOT) && !m_selectedHotImage.IsEmpty())
            drawn = DrawImage(hdc, m_selectedHotImage);
        if (!drawn && !m_selectedImage.IsEmpty()) drawn = DrawImage(hdc, m_selectedImage);
        if (!drawn) CButtonUI::PaintStatusImage(hdc);
        if (!m_selectedForeImage.IsEmpty()) DrawImage(hdc, m_selectedForeImage);
        return;
    }
    CButtonUI::PaintStatusImage(hdc);
}

void COptionUI::PaintText(HDC hdc) {
    if (m_selected && IsEnabled()) {
        DWORD c = GetSelectedTextColor();
        PaintTextColored(hdc, c ? c : 0xFF000000);
        return;
    }
    CButtonUI::PaintText(hdc);
}

void COptionUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (Is(name, L"group"))
        SetGroup(value);
    else if (Is(name, L"selected"))
        Selected(IsTrue(value), false);
    else if (Is(name, L"selectedimage"))
        SetSelectedImage(value);
    else if (Is(name, L"selectedhotimage"))
        SetSelectedHotImage(value);
    else if (Is(name, L"selectedforeimage"))
        SetSelectedForedImage(value);
    else if (Is(name, L"selectedtextcolor"))
        SetSelectedTextColor(ParseColorText(value));
    else if (Is(name, L"selectedbkcolor"))
        SetSelectedBkColor(ParseColorText(value));
    else
        CButtonUI::SetAttribute(name, value);
}

// ---- check box -------------------------------------------------------------------------

LPCTSTR CCheckBoxUI::GetClass() const {
    return L"CheckBoxUI";
}
void* CCheckBoxUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"CheckBox")) return this;
    return COptionUI::GetInterface(name);
}

bool CCheckBoxUI::Activate() {
    // "click" first, then the toggle with its "selectchanged".
    if (!CButtonUI::Activate()) return false;
    Selected(!m_selected);
    return true;
}

// ---- progress --------------------------------------------------------------------------

LPCTSTR CProgressUI::GetClass() const {
    return L"ProgressUI";
}
void* CProgressUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"Progress")) return this;
    return CLabelUI::GetInterface(name);
}
void CProgressUI::SetHorizontal(bool h) {
    m_horizontal = h;
    Invalidate();
}
void CProgressUI::SetMinValue(int v) {
    m_min = v;
    if (m_max < m_min) m_max = m_min;
    SetValue(m_value);
    Invalidate();
}
void CProgressUI::SetMaxValue(int v) {
    m_max = v;
    if (m_min > m_max) m_min = m_max;
    SetValue(m_value);
    Invalidate();
}
void CProgressUI::SetValue(int v) {
    v = std::clamp(v, m_min, m_max);
    if (v == m_value) return;
    m_value = v;
    Invalidate();
}

void CProgressUI::PaintStatusImage(HDC hdc) {
    if (m_max <= m_min) return;
    RECT r{0, 0, m_rcItem.right - m_rcItem.left, m_rcItem.bottom - m_rcItem.top};
    double frac = static_cast<double>(m_value - m_min) / (m_max - m_min);
    if (m_horizontal && m_rightToLeftFill && CPaintManagerUI::IsRightToLeft())
        r.left = r.right - static_cast<int>(r.right * frac);
    else if (m_horizontal)
        r.right = static_cast<int>(r.right * frac);
    else
        r.top = r.bottom - static_cast<int>(r.bottom * frac);
    if (IsRectEmpty(r)) return;
    if (m_foreColor) {
        RECT filled = r;
        OffsetRect(&filled, m_rcItem.left, m_rcItem.top);
        FillColor(hdc, filled, m_foreColor);
    }
    if (!m_foreImage.IsEmpty()) {
        // The fore image covers the control; only the filled part shows.
        OffsetRect(&r, m_rcItem.left, m_rcItem.top);
        CRenderClip clip;
        CRenderClip::GenerateClip(hdc, r, clip);
        DrawImage(hdc, m_foreImage);
    }
}

void CProgressUI::SetForeColor(DWORD c) {
    m_foreColor = c;
    Invalidate();
}

void CProgressUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (Is(name, L"forecolor"))
        SetForeColor(ParseColorText(value));
    else if (Is(name, L"hor"))
        SetHorizontal(IsTrue(value));
    else if (Is(name, L"min"))
        SetMinValue(ToInt(value));
    else if (Is(name, L"max"))
        SetMaxValue(ToInt(value));
    else if (Is(name, L"value"))
        SetValue(ToInt(value));
    else
        CLabelUI::SetAttribute(name, value);
}

// ---- slider ----------------------------------------------------------------------------

LPCTSTR CSliderUI::GetClass() const {
    return L"SliderUI";
}
void* CSliderUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"Slider")) return this;
    return CProgressUI::GetInterface(name);
}
UINT CSliderUI::GetControlFlags() const {
    return 1;
}
void CSliderUI::SetEnabled(bool enable) {
    CControlUI::SetEnabled(enable);
    if (!enable) m_buttonState = 0;
}
void CSliderUI::SetChangeStep(int step) {
    m_step = step > 0 ? step : 1;
}
void CSliderUI::SetThumbImage(LPCTSTR s) {
    m_thumbImage = s;
    Invalidate();
}
void CSliderUI::SetThumbHotImage(LPCTSTR s) {
    m_thumbHotImage = s;
    Invalidate();
}
void CSliderUI::SetThumbPushedImage(LPCTSTR s) {
    m_thumbPushedImage = s;
    Invalidate();
}

void CSliderUI::SetValue(int v) {
    // While the user drags, the program does not move the thumb under the mouse.
    if (m_buttonState & UISTATE_CAPTURED) return;
    CProgressUI::SetValue(v);
}

// Right to left, a horizontal slider runs from the right: its least value at the right end,
// as the labels of its range in a mirrored row read.
static bool RunsFromRight(bool horizontal) {
    return horizontal && CPaintManagerUI::IsRightToLeft();
}

RECT CSliderUI::GetThumbRect() const {
    int range = std::max(1, m_max - m_min);
    if (m_horizontal) {
        int track = (m_rcItem.right - m_rcItem.left) - m_thumbSize.cx;
        int offset = static_cast<int>(static_cast<long long>(m_value - m_min) * track / range);
        int left = RunsFromRight(m_horizontal) ? m_rcItem.right - m_thumbSize.cx - offset
                                               : m_rcItem.left + offset;
        int top = (m_rcItem.top + m_rcItem.bottom - m_thumbSize.cy) / 2;
        return RECT{left, top, left + m_thumbSize.cx, top + m_thumbSize.cy};
    }
    int track = (m_rcItem.bottom - m_rcItem.top) - m_thumbSize.cy;
    int top = m_rcItem.bottom - m_thumbSize.cy -
              static_cast<int>(static_cast<long long>(m_value - m_min) * track / range);
    int left = (m_rcItem.left + m_rcItem.right - m_thumbSize.cx) / 2;
    return RECT{left, top, left + m_thumbSize.cx, top + m_thumbSize.cy};
}

int CSliderUI::ValueAtPoint(POINT pt) const {
    double frac;
    if (m_horizontal) {
        int track = (m_rcItem.right - m_rcItem.left) - m_thumbSize.cx;
        const int along = RunsFromRight(m_horizontal) ? m_rcItem.right - pt.x : pt.x - m_rcItem.left;
        frac = track > 0 ? static_cast<double>(along - m_thumbSize.cx / 2) / track : 0;
    } else {
        int track = (m_rcItem.bottom - m_rcItem.top) - m_thumbSize.cy;
        frac = track > 0 ? static_cast<double>(m_rcItem.bottom - pt.y - m_thumbSize.cy / 2) / track
                         : 0;
    }
    frac = std::clamp(frac, 0.0, 1.0);
    int v = m_min + static_cast<int>(std::lround(frac * (m_max - m_min)));
    if (m_step > 1) v = m_min + ((v - m_min) + m_step / 2) / m_step * m_step;
    return std::clamp(v, m_min, m_max);
}

void CSliderUI::DoEvent(TEventUI& event) {
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_parent) m_parent->DoEvent(event);
        return;
    }
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            if (IsEnabled()) {
                m_buttonState |= UISTATE_CAPTURED | UISTATE_PUSHED;
                m_pressValue = m_value;
                m_value = ValueAtPoint(event.ptMouse);
                Invalidate();
                if (m_manager) m_manager->SendNotify(this, DUI_MSGTYPE_MOVEVALUECHANGED);
            }
            return;
        case UIEVENT_MOUSEMOVE:
            if (m_buttonState & UISTATE_CAPTURED) {
                int v = ValueAtPoint(event.ptMouse);
                if (v != m_value) {
                    m_value = v;
                    Invalidate();
                    if (m_manager) m_manager->SendNotify(this, DUI_MSGTYPE_MOVEVALUECHANGED);
                }
            }
            return;
        case UIEVENT_BUTTONUP:
            if (m_buttonState & UISTATE_CAPTURED) {
                m_value = ValueAtPoint(event.ptMouse);
                m_buttonState &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
                Invalidate();
                // A drag that ends on the value it started from changes nothing.
                if (m_manager && m_value != m_pressValue)
                    m_manager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
            }
            return;
        case UIEVENT_SCROLLWHEEL:
            if (IsEnabled()) {
                SetValue(m_value + (event.wParam == 0 ? m_step : -m_step));
                if (m_manager) m_manager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
            }
            return;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            TrackHot(this, m_buttonState, event);
            return;
        default:
            break;
    }
    CProgressUI::DoEvent(event);
}

void CSliderUI::PaintStatusImage(HDC hdc) {
    CProgressUI::PaintStatusImage(hdc);
    RECT t = GetThumbRect();
    CDuiString img = m_thumbImage;
    if ((m_buttonState & UISTATE_CAPTURED) && !m_thumbPushedImage.IsEmpty())
        img = m_thumbPushedImage;
    else if ((m_buttonState & UISTATE_HOT) && !m_thumbHotImage.IsEmpty())
        img = m_thumbHotImage;
    if (!img.IsEmpty()) {
        if (img.Find(L'=') < 0) img = L"file='" + img + L"'";
        CDuiString dest;
        dest.Format(L" dest='%d,%d,%d,%d'", t.left - m_rcItem.left, t.top - m_rcItem.top,
                    t.right - m_rcItem.left, t.bottom - m_rcItem.top);
        DrawImageDesc(hdc, m_rcItem, m_rcItem, img + dest);
    }
}

void CSliderUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (Is(name, L"step"))
        SetChangeStep(ToInt(value));
    else if (Is(name, L"thumbimage"))
        SetThumbImage(value);
    else if (Is(name, L"thumbhotimage"))
        SetThumbHotImage(value);
    else if (Is(name, L"thumbpushedimage"))
        SetThumbPushedImage(value);
    else if (Is(name, L"thumbsize")) {
        RECT r = ParseRectText(value);
        SetThumbSize(SIZE{r.left, r.top});
    } else
        CProgressUI::SetAttribute(name, value);
}

// ---- scroll bar ------------------------------------------------------------------------

LPCTSTR CScrollBarUI::GetClass() const {
    return L"ScrollBarUI";
}
void* CScrollBarUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"ScrollBar")) return this;
    return CControlUI::GetInterface(name);
}
void CScrollBarUI::SetHorizontal(bool h) {
    m_horizontal = h;
}
void CScrollBarUI::SetScrollRange(int range) {
    m_range = std::max(0, range);
    if (m_pos > m_range) m_pos = m_range;
    Invalidate();
}
void CScrollBarUI::SetScrollPos(int pos) {
    pos = std::clamp(pos, 0, m_range);
    if (pos == m_pos) return;
    m_pos = pos;
    Invalidate();
}

RECT CScrollBarUI::GetThumbRect() const {
    int len = m_horizontal ? m_rcItem.right - m_rcItem.left : m_rcItem.bottom - m_rcItem.top;
    int page = len;  // the visible part: the track length stands for one page
    int total = page + m_range;
    int thumb = total > 0
                    ? std::max(12, static_cast<int>(static_cast<long long>(len) * page / total))
                    : len;
    thumb = std::min(thumb, len);
    int off =
        m_range > 0 ? static_cast<int>(static_cast<long long>(len - thumb) * m_pos / m_range) : 0;
    if (m_horizontal)
        return RECT{m_rcItem.left + off, m_rcItem.top, m_rcItem.left + off + thumb,
                    m_rcItem.bottom};
    return RECT{m_rcItem.left, m_rcItem.top + off, m_rcItem.right, m_rcItem.top + off + thumb};
}

void CScrollBarUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN: {
            RECT t = GetThumbRect();
            if (PtInRect(t, event.ptMouse)) {
                m_dragging = true;
                m_dragStart = event.ptMouse;
                m_dragStartPos = m_pos;
            } else if (m_owner) {
                bool before = m_horizontal ? event.ptMouse.x < t.left : event.ptMouse.y < t.top;
                if (m_horizontal)
                    before ? m_owner->PageLeft() : m_owner->PageRight();
                else
                    before ? m_owner->PageUp() : m_owner->PageDown();
            }
            return;
        }
        case UIEVENT_MOUSEMOVE:
            if (m_dragging && m_owner) {
                int len =
                    m_horizontal ? m_rcItem.right - m_rcItem.left : m_rcItem.bottom - m_rcItem.top;
                RECT t = GetThumbRect();
                int thumb = m_horizontal ? t.right - t.left : t.bottom - t.top;
                int delta = m_horizontal ? event.ptMouse.x - m_dragStart.x
                                         : event.ptMouse.y - m_dragStart.y;
                int span = std::max(1, len - thumb);
                int pos = m_dragStartPos +
                          static_cast<int>(static_cast<long long>(delta) * m_range / span);
                SIZE s = m_owner->GetScrollPos();
                if (m_horizontal)
                    s.cx = pos;
                else
                    s.cy = pos;
                m_owner->SetScrollPos(s);
            }
            return;
        case UIEVENT_BUTTONUP:
            m_dragging = false;
            return;
        case UIEVENT_SCROLLWHEEL:
            if (m_owner) m_owner->DoEvent(event);
            return;
        default:
            CControlUI::DoEvent(event);
    }
}

void CScrollBarUI::PaintBkColor(HDC hdc) {
    if (m_bkColor) FillColor(hdc, m_rcItem, m_bkColor);
}

void CScrollBarUI::PaintStatusImage(HDC hdc) {
    RECT t = GetThumbRect();
    if (!m_thumbImage.IsEmpty()) {
        CDuiString img = m_thumbImage;
        if (img.Find(L'=') < 0) img = L"file='" + img + L"'";
        CDuiString dest;
        dest.Format(L" dest='%d,%d,%d,%d'", t.left - m_rcItem.left, t.top - m_rcItem.top,
                    t.right - m_rcItem.left, t.bottom - m_rcItem.top);
        if (DrawImageDesc(hdc, m_rcItem, m_rcItem, img + dest)) return;
    }
    FillColor(hdc, t, m_thumbColor);
}

void CScrollBarUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (Is(name, L"hor"))
        SetHorizontal(IsTrue(value));
    else if (Is(name, L"range"))
        SetScrollRange(ToInt(value));
    else if (Is(name, L"value"))
        SetScrollPos(ToInt(value));
    else if (Is(name, L"linesize"))
        SetLineSize(ToInt(value));
    else if (Is(name, L"thumbcolor"))
        m_thumbColor = ParseColorText(value);
    else if (Is(name, L"thumbnormalimage") || Is(name, L"thumbimage"))
        m_thumbImage = value;
    else
        CControlUI::SetAttribute(name, value);
}

// ---- colour palette --------------------------------------------------------------------

LPCTSTR CColorPaletteUI::GetClass() const {
    return L"ColorPaletteUI";
}
void* CColorPaletteUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"ColorPalette")) return this;
    return CControlUI::GetInterface(name);
}

DWORD CColorPaletteUI::GetSelectColor() const {
    QColor c = QColor::fromHsv(m_hue, m_sat, m_val);
    return FromColor(c) | 0xFF000000;
}

void CColorPaletteUI::SetSelectColor(DWORD color) {
    QColor c = ToColor(color | 0xFF000000);
    int h, s, v;
    c.getHsv(&h, &s, &v);
    m_hue = h < 0 ? 0 : h;
    m_sat = s;
    m_val = v;
    Invalidate();
}

void CColorPaletteUI::SetPalletHeight(int h) {
    m_palletHeight = std::max(0, h);
    NeedUpdate();
}
void CColorPaletteUI::SetBarHeight(int h) {
    m_barHeight = std::max(0, h);
    NeedUpdate();
}

namespace {
// The field: hue left to right, saturation top (full) to bottom (none); the bar below: value.
RECT FieldRect(const RECT& item, int pallet, int bar) {
    int h = pallet > 0 ? pallet : (item.bottom - item.top) - bar - 4;
    return RECT{item.left, item.top, item.right, item.top + std::max(1, h)};
}
RECT BarRect(const RECT& item, int pallet, int bar) {
    RECT f = FieldRect(item, pallet, bar);
    return RECT{item.left, f.bottom + 4, item.right, std::min(item.bottom, f.bottom + 4 + bar)};
}
}  // namespace

void CColorPaletteUI::PickAt(POINT pt, bool notify) {
    RECT f = FieldRect(m_rcItem, m_palletHeight, m_barHeight);
    RECT b = BarRect(m_rcItem, m_palletHeight, m_barHeight);
    int w = std::max(1, f.right - f.left - 1);
    if (m_dragField) {
        m_hue = std::clamp((pt.x - f.left) * 359 / w, 0, 359);
        int h = std::max(1, f.bottom - f.top - 1);
        m_sat = std::clamp(255 - (pt.y - f.top) * 255 / h, 0, 255);
    } else if (m_dragBar) {
        m_val = std::clamp((pt.x - b.left) * 255 / w, 0, 255);
    }
    Invalidate();
    if (notify && m_manager)
        m_manager->SendNotify(this, DUI_MSGTYPE_COLORCHANGED, GetSelectColor());
}

void CColorPaletteUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN: {
            if (!IsEnabled()) return;
            RECT f = FieldRect(m_rcItem, m_palletHeight, m_barHeight);
            RECT b = BarRect(m_rcItem, m_palletHeight, m_barHeight);
            m_dragField = PtInRect(f, event.ptMouse);
            m_dragBar = !m_dragField && PtInRect(b, event.ptMouse);
            if (m_dragField || m_dragBar) PickAt(event.ptMouse, false);
            return;
        }
        case UIEVENT_MOUSEMOVE:
            if (m_dragField || m_dragBar) PickAt(event.ptMouse, false);
            return;
        case UIEVENT_BUTTONUP:
            if (m_dragField || m_dragBar) {
                PickAt(event.ptMouse, true);
                m_dragField = m_dragBar = false;
            }
            return;
        default:
            CControlUI::DoEvent(event);
    }
}

void CColorPaletteUI::PaintBkImage(HDC hdc) {
    QPainter* p = hdc->painter;
    RECT f = FieldRect(m_rcItem, m_palletHeight, m_barHeight);
    RECT b = BarRect(m_rcItem, m_palletHeight, m_barHeight);
    int w = f.right - f.left, h = f.bottom - f.top;
    if (w > 0 && h > 0) {
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            int s = 255 - y * 255 / std::max(1, h - 1);
            for (int x = 0; x < w; ++x) {
                int hue = x * 359 / std::max(1, w - 1);
                img.setPixel(x, y, QColor::fromHsv(hue, s, m_val).rgb());
            }
        }
        p->drawImage(f.left, f.top, img);
        int cx = f.left + m_hue * std::max(1, w - 1) / 359;
        int cy = f.top + (255 - m_sat) * std::max(1, h - 1) / 255;
        p->setPen(Qt::white);
        p->drawEllipse(QPoint(cx, cy), 4, 4);
    }
    if (!IsRectEmpty(b)) {
        QLinearGradient g(b.left, 0, b.right, 0);
        g.setColorAt(0, Qt::black);
        g.setColorAt(1, QColor::fromHsv(m_hue, m_sat, 255));
        p->fillRect(ToQRect(b), g);
        int x = b.left + m_val * std::max(1, b.right - b.left - 1) / 255;
        p->setPen(Qt::white);
        p->drawLine(x, b.top, x, b.bottom - 1);
    }
    CControlUI::PaintBkImage(hdc);
}

void CColorPaletteUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (Is(name, L"palletheight"))
        SetPalletHeight(ToInt(value));
    else if (Is(name, L"barheight"))
        SetBarHeight(ToInt(value));
    else if (Is(name, L"color") || Is(name, L"selectcolor"))
        SetSelectColor(ParseColorText(value));
    else
        CControlUI::SetAttribute(name, value);
}

// ---- animated GIF ----------------------------------------------------------------------

struct CGifAnimUI::Movie {
    QMovie movie;
    CDuiString file;
};

CGifAnimUI::CGifAnimUI() = default;
CGifAnimUI::~CGifAnimUI() {
    delete m_movie;
}

LPCTSTR CGifAnimUI::GetClass() const {
    return L"GifAnimUI";
}
void* CGifAnimUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"GifAnim")) return this;
    return CControlUI::GetInterface(name);
}

void CGifAnimUI::SetBkImage(LPCTSTR image) {
    if (m_bkImage == image) return;
    m_bkImage = image ? image : L"";
    delete m_movie;
    m_movie = nullptr;
    // Loaded at init or at the first paint, when "autoplay" is known.
    Invalidate();
}

void CGifAnimUI::LoadMovie() {
    if (m_movie || m_bkImage.IsEmpty()) return;
    CDuiString path = ResolveResource(m_bkImage);
    if (path.IsEmpty()) return;
    m_movie = new Movie;
    m_movie->file = path;
    m_movie->movie.setFileName(ToQ(path));
    m_movie->movie.setCacheMode(QMovie::CacheAll);
    QObject::connect(&m_movie->movie, &QMovie::frameChanged, [this](int) { Invalidate(); });
    m_movie->movie.jumpToFrame(0);
    if (m_autoPlay && IsVisible()) m_movie->movie.start();
}

void CGifAnimUI::DoInit() {
    LoadMovie();
}

void CGifAnimUI::PlayGif() {
    LoadMovie();
    if (!m_movie) return;
    if (m_movie->movie.state() == QMovie::Paused)
        m_movie->movie.setPaused(false);
    else if (m_movie->movie.state() == QMovie::NotRunning)
        m_movie->movie.start();
}

void CGifAnimUI::PauseGif() {
    if (m_movie && m_movie->movie.state() == QMovie::Running) m_movie->movie.setPaused(true);
}

void CGifAnimUI::StopGif() {
    if (!m_movie) return;
    m_movie->movie.stop();
    m_movie->movie.jumpToFrame(0);
    Invalidate();
}

bool CGifAnimUI::IsPlaying() const {
    return m_movie && m_movie->movie.state() == QMovie::Running;
}
int CGifAnimUI::GetFrameCount() const {
    return m_movie ? m_movie->movie.frameCount() : 0;
}

void CGifAnimUI::SetVisible(bool visible) {
    CControlUI::SetVisible(visible);
    if (!m_movie) return;
    if (visible && m_autoPlay)
        PlayGif();
    else if (!visible)
        PauseGif();
}

void CGifAnimUI::SetTintColor(DWORD colour) {
    if (m_tint == colour) return;
    m_tint = colour;
    Invalidate();
}

namespace {

// The frame with every coloured pixel turned to the hue and saturation of tint, its brightness
// scaled by the tint's; near-grey pixels (outlines, the device's body) stay as they are.
QImage TintedFrame(const QImage& frame, DWORD tint) {
    QImage out = frame.convertToFormat(QImage::Format_ARGB32);
    const QColor want = QColor::fromRgb(static_cast<QRgb>(tint) | 0xFF000000u);
    const int hue = want.hsvHue();
    const int saturation = want.hsvSaturation();
    const int value = want.value();
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QColor pixel = QColor::fromRgba(line[x]);
            if (pixel.alpha() == 0 || pixel.hsvSaturation() < 64) continue;
            line[x] = QColor::fromHsv(hue, saturation, pixel.value() * value / 255, pixel.alpha()).rgba();
        }
    }
    return out;
}

}  // namespace

void CGifAnimUI::PaintBkImage(HDC hdc) {
    if (!m_movie) {
        LoadMovie();
        if (!m_movie) return;
    }
    QPixmap frame = m_movie->movie.currentPixmap();
    if (frame.isNull()) return;
    if (m_tint)
        hdc->painter->drawImage(ToQRect(m_rcItem), TintedFrame(frame.toImage(), m_tint));
    else
        hdc->painter->drawPixmap(ToQRect(m_rcItem), frame);
}

void CGifAnimUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (Is(name, L"bkimage"))
        SetBkImage(value);
    else if (Is(name, L"autoplay"))
        SetAutoPlay(IsTrue(value));
    else
        CControlUI::SetAttribute(name, value);
}
