// The edit control: painted as a label; while focused it hosts a native line edit.
#include <QFocusEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>

#include "toolkit/UIPrivate.h"

using namespace dui;

namespace {
bool Is(LPCTSTR a, LPCTSTR b) {
    return EqNoCase(a, b);
}

// Reports Return, Escape and focus loss to its CEditUI through m_edit. Detach clears that pointer,
// so a widget that is waiting for its deferred deletion can still receive events without calling
// back into the control.
class HostLineEdit : public QLineEdit {
public:
    HostLineEdit(CEditUI* edit, QWidget* parent) : QLineEdit(parent), m_edit(edit) {}
    void Detach() { m_edit = nullptr; }

protected:
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        // A focus loss to a popup (menus of the line edit) keeps the edit open.
        if (e->reason() == Qt::PopupFocusReason) return;
        // This call may end in CloseHost, which hides the widget and defers its deletion, so this
        // object is still valid when the call returns.
        if (m_edit) m_edit->OnNativeFocusLost();
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Return and the keypad's Enter count alike. The key is not passed on to QLineEdit, so the
        // control's own notification is the response to it.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_edit) {
            m_edit->OnNativeReturn();
            return;
        }
        if (e->key() == Qt::Key_Escape && m_edit) {
            m_edit->OnNativeEscape();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

private:
    CEditUI* m_edit;
};
}  // namespace

// Exists while an edit session is open; a non-null m_host is what the other methods test. The line
// is a QPointer because the window that parents the widget can destroy it first, which leaves
// m_host set and line null. Both are therefore checked before use.
struct CEditUI::Host {
    QPointer<HostLineEdit> line;
    CDuiString textAtOpen;  // what Escape puts back
};

CEditUI::CEditUI() {
    m_textStyle = DT_VCENTER | DT_SINGLELINE;
    m_rcTextPadding = RECT{4, 3, 4, 3};
}

CEditUI::~CEditUI() {
    // The line edit belongs to the window and may outlive this control, so it has to be detached
    // here.
    CloseHost();
}

LPCTSTR CEditUI::GetClass() const {
    return L"EditUI";
}
void* CEditUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"Edit")) return this;
    return CLabelUI::GetInterface(name);
}
UINT CEditUI::GetControlFlags() const {
    return IsEnabled() ? 1u : 0u;
}

void CEditUI::SetText(LPCTSTR text) {
    CLabelUI::SetText(text);
    // The comparison avoids a needless setText, which would move the cursor and reset the undo
    // history. Signals are blocked so that a change made by the program stays silent.
    if (m_host && m_host->line && m_host->line->text() != ToQ(m_text)) {
        m_host->line->blockSignals(true);
        m_host->line->setText(ToQ(m_text));
        m_host->line->blockSignals(false);
    }
}

void CEditUI::SetEnabled(bool enable) {
    CControlUI::SetEnabled(enable);
    if (!enable) {
        m_buttonState = 0;
        // Nothing typed is lost by closing here, because OnNativeTextChanged has already copied
        // each edit into m_text.
        CloseHost();
    }
}

void CEditUI::SetMaxChar(UINT max) {
    m_maxChar = max;
    if (m_host && m_host->line) m_host->line->setMaxLength(static_cast<int>(max));
}
// A line edit that is already open stays open and refuses typing; OpenHost does not create one for
// a read-only control.
void CEditUI::SetReadOnly(bool ro) {
    m_readOnly = ro;
    if (m_host && m_host->line) m_host->line->setReadOnly(ro);
    Invalidate();
}
void CEditUI::SetPasswordMode(bool pw) {
    m_password = pw;
    Invalidate();
}
void CEditUI::SetNumberOnly(bool number) {
    m_numberOnly = number;
}

// Selects from start up to, not including, end; without an open line edit it does nothing. A
// negative end means the end of the text: SetSel(2, -1) on seven characters selects five of them,
// from position 2.
void CEditUI::SetSel(long start, long end) {
    if (!m_host || !m_host->line) return;
    if (end < 0) end = m_host->line->text().size();
    m_host->line->setSelection(static_cast<int>(start), static_cast<int>(end - start));
}
void CEditUI::SetSelAll() {
    SetSel(0, -1);
}

void CEditUI::SetPos(RECT rc, bool needInvalidate) {
    CControlUI::SetPos(rc, needInvalidate);
    if (m_host && m_host->line) {
        // The line edit covers the item less its text padding. With the default padding of 4, 3,
        // 4, 3 an item at 100, 50, 300, 74 gives a field at 104, 53, 296, 71.
        RECT r{rc.left + m_rcTextPadding.left, rc.top + m_rcTextPadding.top,
               rc.right - m_rcTextPadding.right, rc.bottom - m_rcTextPadding.bottom};
        m_host->line->setGeometry(ToQRect(r));
    }
}

void CEditUI::SetVisible(bool visible) {
    CControlUI::SetVisible(visible);
    // IsVisible decides rather than the argument, since visibility is also set through
    // SetInternVisible.
    if (!IsVisible()) CloseHost();
}

void CEditUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    if (!IsVisible()) CloseHost();
}

// Places a native line edit over the painted text, loads it with m_text and gives it the focus. It
// does nothing when one is already open, when there is no manager, or when the control is
// read-only.
void CEditUI::OpenHost() {
    if (m_host || !m_manager || m_readOnly) return;
    QWidget* window = WidgetOf(m_manager->GetPaintWindow());
    if (!window) return;
    m_host = new Host;
    auto* line = new HostLineEdit(this, window);
    m_host->line = line;
    line->setFrame(false);
    line->setFont(FontFor(m_manager, m_font));
    line->setMaxLength(static_cast<int>(m_maxChar));
    line->setEchoMode(m_password ? QLineEdit::Password : QLineEdit::Normal);
    // The pattern also matches an empty text, so the field can be cleared. The line edit is the
    // validator's parent and deletes it.
    if (m_numberOnly)
        line->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), line));
    // The typed text sits on the field the skin paints, in the field's text colour, unless the
    // skin gives the native edit a background of its own.
    QPalette pal = line->palette();
    // A colour of 0 counts as not set. The OR forces full opacity: 0x00202020 becomes 0xFF202020.
    pal.setColor(QPalette::Base, m_nativeBkColor ? ToColor(m_nativeBkColor | 0xFF000000)
                                                 : QColor(Qt::transparent));
    const DWORD ink = m_textColor ? m_textColor : 0xFF000000;
    pal.setColor(QPalette::Text, ToColor(ink));
    // Selected text: the field's colours swapped, active or not.
    DWORD paper = m_nativeBkColor ? m_nativeBkColor : m_bkColor;
    // With no background colour to swap in, one is picked to contrast with the text: white text
    // has grey 255 and gets black, black text has grey 0 and gets white.
    if (!paper) paper = qGray(ToColor(ink).rgb()) > 127 ? 0xFF000000 : 0xFFFFFFFF;
    pal.setColor(QPalette::Highlight, ToColor(ink | 0xFF000000));
    pal.setColor(QPalette::HighlightedText, ToColor(paper | 0xFF000000));
    line->setPalette(pal);
    line->setAutoFillBackground(false);
    m_host->textAtOpen = m_text;
    line->setText(ToQ(m_text));
    // Input runs in the interface's direction; the text keeps the place the painted one had.
    // Right to left the painted text's "left" and "right" trade places whatever the text is, so
    // the side is given as it is: Qt would otherwise place a text by its own direction (a
    // number at the left of a right-to-left edit).
    const bool rightToLeft = CPaintManagerUI::IsRightToLeft();
    line->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // Comparing the two flags swaps the sides for right to left: DT_RIGHT gives the right edge in
    // a left-to-right interface and the left edge in a right-to-left one. Centred text is not
    // affected.
    const bool right = (m_textStyle & DT_RIGHT) != 0;
    line->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute |
                       ((m_textStyle & DT_CENTER) ? Qt::AlignHCenter
                        : right != rightToLeft    ? Qt::AlignRight
                                                  : Qt::AlignLeft));
    RECT r{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
           m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
    line->setGeometry(ToQRect(r));
    // Qt emits textEdited for the user's edits and not for setText, so text set by the program
    // does not come back as a notification.
    QObject::connect(line, &QLineEdit::textEdited,
                     [this](const QString& t) { OnNativeTextChanged(FromQ(t)); });
    line->show();
    line->setFocus(Qt::OtherFocusReason);
    line->selectAll();
}

// The order guards against re-entry: hide can take the focus away, and by then m_host is null and
// the widget detached, so no second close begins. The widget is deleted later because this call
// may come from one of its own event handlers.
void CEditUI::CloseHost() {
    if (!m_host) return;
    Host* h = m_host;
    m_host = nullptr;
    if (h->line) {
        h->line->Detach();
        h->line->hide();
        h->line->deleteLater();
    }
    delete h;
    Invalidate();
}

// Writes the fields directly instead of calling SetText, because the line edit already shows this
// text.
void CEditUI::OnNativeTextChanged(const CDuiString& text) {
    m_text = text;
    m_textOrig = text;
    if (m_manager) m_manager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

void CEditUI::OnNativeReturn() {
    if (m_manager) m_manager->SendNotify(this, DUI_MSGTYPE_RETURN);
}

void CEditUI::OnNativeEscape() {
    // Escape drops what was typed since the edit opened and leaves the field.
    if (!m_host) return;
    // Copied out, because m_host is deleted once the edit closes.
    const CDuiString original = m_host->textAtOpen;
    if (m_text != original) {
        // SetText restores the control and the line edit; OnNativeTextChanged then announces the
        // old text just as it announces typing.
        SetText(original.GetData());
        OnNativeTextChanged(original);
    }
    // With the toolkit's focus here, this path relies on the UIEVENT_KILLFOCUS case of DoEvent to
    // close the line edit. Without it the line edit is closed directly.
    if (m_manager && m_manager->GetFocus() == this)
        m_manager->SetFocus(nullptr);
    else
        CloseHost();
}

void CEditUI::OnNativeFocusLost() {
    // The native edit lost focus to something outside the toolkit's controls.
    if (m_manager && m_manager->GetFocus() == this)
        m_manager->SetFocus(nullptr);
    else
        CloseHost();
}

void CEditUI::DoEvent(TEventUI& event) {
    // With the mouse disabled, mouse events go to the parent, while focus and key events are still
    // handled here.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_parent) m_parent->DoEvent(event);
        return;
    }
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
            if (!IsEnabled()) return;
            CControlUI::DoEvent(event);
            OpenHost();
            // Sent last, so that for an editable control a listener finds the line edit open and
            // can call SetSel.
            if (m_manager) m_manager->SendNotify(this, DUI_MSGTYPE_SETFOCUS);
            return;
        case UIEVENT_KILLFOCUS:
            CControlUI::DoEvent(event);
            CloseHost();
            if (m_manager) m_manager->SendNotify(this, DUI_MSGTYPE_KILLFOCUS);
            return;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            // A click opens the line edit when a focus event has not already done so.
            if (IsEnabled() && !m_host) OpenHost();
            return;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            TrackHot(this, m_buttonState, event);
            return;
        default:
            break;
    }
    CLabelUI::DoEvent(event);
}

// Tries the disabled, focused and hot images in that order. A state whose image is unset or fails
// to draw falls through to the next, and the normal image comes last.
void CEditUI::PaintStatusImage(HDC hdc) {
    if (!IsEnabled() && !m_disabledImage.IsEmpty() && DrawImage(hdc, m_disabledImage)) return;
    if (IsFocused() && !m_focusedImage.IsEmpty() && DrawImage(hdc, m_focusedImage)) return;
    if ((m_buttonState & UISTATE_HOT) && !m_hotImage.IsEmpty() && DrawImage(hdc, m_hotImage))
        return;
    if (!m_normalImage.IsEmpty()) DrawImage(hdc, m_normalImage);
}

void CEditUI::PaintText(HDC hdc) {
    if (m_host) return;  // the native edit shows the text
    if (!m_password) {
        CLabelUI::PaintText(hdc);
        return;
    }
    // The base class paints m_text, so it is swapped for as many asterisks and put back
    // afterwards: a six-character password paints as six asterisks.
    CDuiString saved = m_text;
    m_text = CDuiString(std::wstring(static_cast<size_t>(saved.GetLength()), L'*'));
    CLabelUI::PaintText(hdc);
    m_text = saved;
}

void CEditUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (Is(name, L"readonly"))
        SetReadOnly(IsTrue(value));
    else if (Is(name, L"numberonly"))
        SetNumberOnly(IsTrue(value));
    else if (Is(name, L"password"))
        SetPasswordMode(IsTrue(value));
    else if (Is(name, L"maxchar"))
        SetMaxChar(static_cast<UINT>(std::wcstoul(value, nullptr, 10)));
    else if (Is(name, L"normalimage"))
        m_normalImage = value;
    else if (Is(name, L"hotimage"))
        m_hotImage = value;
    else if (Is(name, L"focusedimage"))
        m_focusedImage = value;
    else if (Is(name, L"disabledimage"))
        m_disabledImage = value;
    else if (Is(name, L"nativebkcolor"))
        SetNativeEditBkColor(ParseColorText(value));
    else
        CLabelUI::SetAttribute(name, value);
}
