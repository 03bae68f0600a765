/*
 * Runs one colour edit from opening to confirmation. Open sets the starting colour, creates the
 * window, which loads the presets through InitWindow, and then enters the modal loop. Notify turns
 * preset clicks, palette changes and typed values into one chosen colour and keeps fields and
 * palette in step with it. A selected custom preset follows palette and field edits in memory;
 * only confirming writes the custom presets to the file and sends the chosen colour to the owner.
 */
#include "ui/PopColorWnd.h"

#include "platform/Ini.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "ui/ColorText.h"
#include "ui/UiMessages.h"
#include "ui/FileExchange.h"

// Skips leading blanks and stops at the first character that is not a digit, so " 255;x" gives
// 255.
DWORD ParseStoredColour(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    unsigned long long v = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        v = v * 10 + static_cast<unsigned>(text[i] - '0');
        // Checked after each digit, so v never outgrows its 64 bits: "4294967295" is kept,
        // "4294967296" gives 0.
        if (v > 0xFFFFFFFFull) return 0;
    }
    return any ? static_cast<DWORD>(v) : 0;
}

std::string CPopColorWnd::PresetFile(int variant) {
    return userfiles::ColourPresetFile(variant);
}

void CPopColorWnd::SetButtonColour(const wchar_t* prefix, int index, DWORD colour) {
    CDuiString name;
    name.Format(L"%s%d", prefix, index);
    if (auto* c = m_pm.FindControl(name)) c->SetBkColor(colour);
}

void CPopColorWnd::InitWindow() {
    const std::string file = PresetFile(Variant);
    // Both lists get eight entries before anything else, because the click handling indexes them
    // with 0 to 7 unchecked.
    DefaultColours.assign(8, 0);
    CustomColours.assign(8, 0);
    for (int i = 0; i < 8; ++i) {
        const std::string key = std::to_string(i);
        DefaultColours[i] = ParseStoredColour(IniReadString(file, "Default", key));
        SetButtonColour(L"def_color", i, DefaultColours[i]);
        CustomColours[i] = ParseStoredColour(IniReadString(file, "SelfDefine", key));
        SetButtonColour(L"cust_color", i, CustomColours[i]);
    }
    ShowColour(PaletteColour);
}

void CPopColorWnd::Open(int variant, HWND owner, DWORD colour) {
    // The window owns itself once created and goes in OnFinalMessage; only a failed Create leaves
    // the deletion to this function.
    auto* picker = new CPopColorWnd(variant, owner);
    // InitWindow shows these in the fields, so they are set before the window is made.
    picker->PaletteColour = picker->ChosenColour = colour;
    if (!picker->Create(owner, L"PopColorWnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW)) {
        delete picker;
        return;
    }
    // InitWindow fills the text fields but not the palette, so the palette is set here, before the
    // modal loop blocks.
    picker->SelectInPalette(colour);
    RECT rc{};
    ::GetWindowRect(owner, &rc);
    ::MoveWindow(picker->GetHWND(), rc.left + 410, rc.top + 200, 374, 480, TRUE);
    picker->ShowModal();
}

void CPopColorWnd::SelectInPalette(DWORD colour) {
    if (auto* p = dynamic_cast<CColorPaletteUI*>(m_pm.FindControl(L"Pallet")))
        p->SetSelectColor(colour);
}

void CPopColorWnd::ShowColour(DWORD colour) {
    const ColourTexts t = ColourToTexts(colour);
    if (auto* c = m_pm.FindControl(L"colorHex")) c->SetText(t.hex);
    if (auto* c = m_pm.FindControl(L"colorR")) c->SetText(t.red);
    if (auto* c = m_pm.FindControl(L"colorG")) c->SetText(t.green);
    if (auto* c = m_pm.FindControl(L"colorB")) c->SetText(t.blue);
}

// The chosen colour changes a selected custom button with it.
void CPopColorWnd::TakeColour(DWORD colour) {
    ChosenColour = colour;
    // With no custom button selected the index is -1 and only the chosen colour changes; default
    // presets are never altered.
    if (SelectedCustom >= 0 && SelectedCustom < static_cast<int>(CustomColours.size())) {
        CustomColours[SelectedCustom] = colour;
        SetButtonColour(L"cust_color", SelectedCustom, colour);
    }
}

void CPopColorWnd::Notify(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == L"popok") {
            const std::string file = PresetFile(Variant);
            bool saved = true;
            // The write stands left of && so that one failed entry does not keep the later ones
            // from being tried.
            for (int i = 0; i < 8 && i < static_cast<int>(CustomColours.size()); ++i)
                saved = IniWriteString(file, "SelfDefine", std::to_string(i),
                                       std::to_string(static_cast<unsigned>(CustomColours[i]))) &&
                        saved;
            // A failed save is only reported; the owner still receives the colour and the picker
            // closes.
            if (!saved) ShowChangeNotSaved(m_owner, Utf8ToDui(file));
            ::SendMessage(m_owner, MSG_POPCOLOR_OK, static_cast<WPARAM>(Variant),
                          static_cast<LPARAM>(ChosenColour));
            Close(0);
        } else if (name == L"popcancel" || name == L"popclose") {
            // Edited custom colours are dropped here, since they are written only on confirming.
            Close(0);
        } else if (name.GetLength() == 10 && name.Left(9) == L"def_color" &&
                   name.GetAt(9) >= L'0' && name.GetAt(9) <= L'7') {
            // The name's last character is the index: "def_color3" gives 3. Clearing the other
            // selection keeps later edits from changing a custom button picked earlier.
            SelectedDefault = name.GetAt(9) - L'0';
            SelectedCustom = -1;
            ChosenColour = DefaultColours[SelectedDefault];
            SelectInPalette(ChosenColour);
            ShowColour(ChosenColour);
        } else if (name.GetLength() == 11 && name.Left(10) == L"cust_color" &&
                   name.GetAt(10) >= L'0' && name.GetAt(10) <= L'7') {
            SelectedCustom = name.GetAt(10) - L'0';
            SelectedDefault = -1;
            ChosenColour = CustomColours[SelectedCustom];
            SelectInPalette(ChosenColour);
            ShowColour(ChosenColour);
        }
        return;
    }
    if (msg.sType == DUI_MSGTYPE_COLORCHANGED) {
        auto* p = dynamic_cast<CColorPaletteUI*>(msg.pSender);
        if (!p) return;
        PaletteColour = p->GetSelectColor();
        ShowColour(PaletteColour);
        TakeColour(PaletteColour);
        return;
    }
    // Typed values count when the field loses focus or Return is pressed, not at each keystroke.
    if (msg.sType != DUI_MSGTYPE_KILLFOCUS && msg.sType != DUI_MSGTYPE_RETURN) return;
    DWORD colour;
    if (name == L"colorHex") {
        // The fallback is the selected preset, custom before default, else the last palette
        // colour, cut to its low 24 bits.
        DWORD fallback = SelectedCustom >= 0    ? CustomColours[SelectedCustom]
                         : SelectedDefault >= 0 ? DefaultColours[SelectedDefault]
                                                : PaletteColour;
        colour = ParseHexColourText(msg.pSender->GetText(), fallback & 0xFFFFFF);
    } else if (name == L"colorR" || name == L"colorG" || name == L"colorB") {
        auto field = [&](const wchar_t* n) {
            auto* c = m_pm.FindControl(n);
            return c ? ParseChannelText(c->GetText()) : 0;
        };
        // Editing one channel rereads all three: 255, 128 and 0 give 0xFF8000.
        colour =
            static_cast<DWORD>(field(L"colorR") << 16 | field(L"colorG") << 8 | field(L"colorB"));
    } else {
        return;
    }
    ShowColour(colour);
    // The fields yield 24 bits, so the top byte is set to make the colour opaque: 0xFF8000 becomes
    // 0xFFFF8000.
    SelectInPalette(colour | 0xFF000000);
    TakeColour(colour | 0xFF000000);
}

void CPopColorWnd::OnFinalMessage(HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    // Must stay last: no member may be touched afterwards.
    delete this;
}

LRESULT CPopColorWnd::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 0;
}
