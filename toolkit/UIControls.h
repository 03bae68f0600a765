#pragma once
// The leaf controls: labels, buttons, options, check boxes, edits, progress bars, sliders,
// scroll bars, the colour palette and animated GIFs.
#include "toolkit/UIContainer.h"

class CLabelUI : public CControlUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

    void SetTextStyle(UINT style);
    UINT GetTextStyle() const { return m_textStyle; }
    void SetTextColor(DWORD c);
    DWORD GetTextColor() const { return m_textColor; }
    void SetDisabledTextColor(DWORD c);
    DWORD GetDisabledTextColor() const { return m_disabledTextColor; }
    void SetFont(int index);
    int GetFont() const { return m_font; }
    RECT GetTextPadding() const { return m_rcTextPadding; }
    void SetTextPadding(RECT rc);
    bool IsShowHtml() const { return false; }
    // Size of the text in the label's font (plus padding); fixed sizes win.
    SIZE EstimateSize(SIZE available) override;
    SIZE EstimateTextSize() const;
    // The height the text takes, its padding included, when the control is width wide (wrapped
    // there when the label breaks words): what a window that fits its text asks for.
    int TextHeightAt(int width) const;
    void PaintText(HDC hdc) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    // True when the text is cut short by its ellipsis where it is laid out now.
    bool TextElides() const;
    // A text cut short shows whole as the tooltip, unless the label has a tooltip of its own.
    CDuiString GetToolTip() const override;

protected:
    void PaintTextColored(HDC hdc, DWORD color);
    // The font and style the text is drawn in where the control is laid out now: its own, or,
    // with a "fitfont" for a one-line text too long for its own font, that smaller font.
    struct TextType {
        int font;
        UINT style;
    };
    TextType ChosenType() const;

    DWORD m_textColor = 0;
    DWORD m_disabledTextColor = 0;
    int m_font = -1;
    int m_fitFont = -1;
    UINT m_textStyle = DT_VCENTER | DT_SINGLELINE;
    RECT m_rcTextPadding;
    bool m_autoCalcWidth = false;
};

// A label whose text wraps.
class CTextUI : public CLabelUI {
public:
    CTextUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
};

class CButtonUI : public CLabelUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    UINT GetControlFlags() const override;
    bool Activate() override;
    void SetEnabled(bool enable = true) override;
    void DoEvent(TEventUI& event) override;

    CDuiString GetNormalImage() const { return m_normalImage; }
    void SetNormalImage(LPCTSTR s);
    CDuiString GetHotImage() const { return m_hotImage; }
    void SetHotImage(LPCTSTR s);
    CDuiString GetPushedImage() const { return m_pushedImage; }
    void SetPushedImage(LPCTSTR s);
    CDuiString GetFocusedImage() const { return m_focusedImage; }
    void SetFocusedImage(LPCTSTR s);
    CDuiString GetDisabledImage() const { return m_disabledImage; }
    void SetDisabledImage(LPCTSTR s);
    CDuiString GetHotForeImage() const { return m_hotForeImage; }
    void SetHotForeImage(LPCTSTR s);
    // Drawn in place of the fore image while the button is disabled ("disabledforeimage").
    CDuiString GetDisabledForeImage() const { return m_disabledForeImage; }
    void SetDisabledForeImage(LPCTSTR s);
    void SetHotBkColor(DWORD c);
    DWORD GetHotBkColor() const { return m_hotBkColor; }
    void SetHotTextColor(DWORD c);
    DWORD GetHotTextColor() const { return m_hotTextColor; }
    void SetPushedTextColor(DWORD c);
    DWORD GetPushedTextColor() const { return m_pushedTextColor; }
    void SetFocusedTextColor(DWORD c);
    DWORD GetFocusedTextColor() const { return m_focusedTextColor; }
    UINT GetButtonState() const { return m_buttonState; }

    void PaintText(HDC hdc) override;
    void PaintStatusImage(HDC hdc) override;
    void PaintForeImage(HDC hdc) override;
    void PaintBkColor(HDC hdc) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

protected:
    UINT m_buttonState = 0;
    DWORD m_hotBkColor = 0;
    DWORD m_hotTextColor = 0;
    DWORD m_pushedTextColor = 0;
    DWORD m_focusedTextColor = 0;
    CDuiString m_normalImage, m_hotImage, m_hotForeImage, m_pushedImage, m_focusedImage,
        m_disabledImage, m_disabledForeImage;
};

// A selectable button; options with the same group are exclusive.
class COptionUI : public CButtonUI {
public:
    ~COptionUI() override;
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    bool Activate() override;
    void SetEnabled(bool enable = true) override;

    CDuiString GetGroup() const { return m_group; }
    void SetGroup(LPCTSTR group);
    bool IsSelected() const { return m_selected; }
    // Selects or clears; with triggerEvent a "selectchanged" notification follows. Selecting
    // a grouped option clears the other members of the group. No change: nothing happens.
    virtual void Selected(bool selected, bool triggerEvent = true);

    CDuiString GetSelectedImage() const { return m_selectedImage; }
    void SetSelectedImage(LPCTSTR s);
    CDuiString GetSelectedHotImage() const { return m_selectedHotImage; }
    void SetSelectedHotImage(LPCTSTR s);
    CDuiString GetSelectedForeImage() const { return m_selectedForeImage; }
    void SetSelectedForedImage(LPCTSTR s);
    void SetSelectedTextColor(DWORD c);
    DWORD GetSelectedTextColor() const;
    void SetSelectedBkColor(DWORD c);
    DWORD GetSelectBkColor() const { return m_selectedBkColor; }

    SIZE EstimateSize(SIZE available) override;
    void PaintStatusImage(HDC hdc) override;
    void PaintText(HDC hdc) override;
    void PaintBkColor(HDC hdc) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    // A radio or an icon option places its marker beside its text: right to left the two are
    // mirrored together. An option whose images fill it keeps its text padding.
    bool MirrorsInRightToLeft() const override;

protected:
    void ClearOthersInGroup(bool triggerEvent);

    bool m_selected = false;
    CDuiString m_group;
    DWORD m_selectedBkColor = 0;
    DWORD m_selectedTextColor = 0;
    CDuiString m_selectedImage, m_selectedHotImage, m_selectedForeImage;
};

// An option without a group that toggles on every click; it sends "click" before it toggles.
class CCheckBoxUI : public COptionUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void SetCheck(bool check, bool triggerEvent = true) { Selected(check, triggerEvent); }
    bool GetCheck() const { return IsSelected(); }
    bool Activate() override;
    bool MirrorsInRightToLeft() const override { return true; }
};

// A one-line text entry. While it has focus it hosts a native line edit.
class CEditUI : public CLabelUI {
public:
    CEditUI();
    ~CEditUI() override;
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    UINT GetControlFlags() const override;

    void SetText(LPCTSTR text) override;
    void SetEnabled(bool enable = true) override;
    void SetMaxChar(UINT max);
    UINT GetMaxChar() const { return m_maxChar; }
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return m_readOnly; }
    void SetPasswordMode(bool pw);
    bool IsPasswordMode() const { return m_password; }
    void SetNumberOnly(bool number);
    bool IsNumberOnly() const { return m_numberOnly; }
    void SetNativeEditBkColor(DWORD c) { m_nativeBkColor = c; }
    void SetSel(long start, long end);
    void SetSelAll();
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(HDC hdc) override;
    void PaintText(HDC hdc) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

    // Used by the hosted line edit.
    void OnNativeTextChanged(const CDuiString& text);
    void OnNativeReturn();
    void OnNativeFocusLost();
    void OnNativeEscape();

    struct Host;

protected:
    void OpenHost();
    void CloseHost();

    UINT m_maxChar = 255;
    bool m_readOnly = false;
    bool m_password = false;
    bool m_numberOnly = false;
    // 0: the field as the skin paints it shows through the native edit.
    DWORD m_nativeBkColor = 0;
    UINT m_buttonState = 0;
    CDuiString m_normalImage, m_hotImage, m_focusedImage, m_disabledImage;
    Host* m_host = nullptr;
};

class CProgressUI : public CLabelUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    bool IsHorizontal() const { return m_horizontal; }
    void SetHorizontal(bool h = true);
    int GetMinValue() const { return m_min; }
    void SetMinValue(int v);
    int GetMaxValue() const { return m_max; }
    void SetMaxValue(int v);
    int GetValue() const { return m_value; }
    virtual void SetValue(int v);
    // Colour of the filled part (drawn under a fore image).
    DWORD GetForeColor() const { return m_foreColor; }
    void SetForeColor(DWORD c);
    void PaintStatusImage(HDC hdc) override;
    // The fore image is drawn as the filled part, not over the whole control.
    void PaintForeImage(HDC) override {}
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

protected:
    bool m_horizontal = true;
    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    DWORD m_foreColor = 0;
    // Right to left, the filled part starts at the right end (sliders).
    bool m_rightToLeftFill = false;
};

// "movevaluechanged" while the thumb is dragged, "valuechanged" when it is released.
class CSliderUI : public CProgressUI {
public:
    CSliderUI() { m_rightToLeftFill = true; }
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    UINT GetControlFlags() const override;
    void SetEnabled(bool enable = true) override;
    int GetChangeStep() const { return m_step; }
    void SetChangeStep(int step);
    void SetThumbSize(SIZE s) { m_thumbSize = s; }
    RECT GetThumbRect() const;
    CDuiString GetThumbImage() const { return m_thumbImage; }
    void SetThumbImage(LPCTSTR s);
    void SetThumbHotImage(LPCTSTR s);
    void SetThumbPushedImage(LPCTSTR s);
    void SetValue(int v) override;
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(HDC hdc) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    // The value for a point on the track.
    int ValueAtPoint(POINT pt) const;

protected:
    int m_step = 1;
    int m_pressValue = 0;  // the value before the press that started a drag
    SIZE m_thumbSize{10, 10};
    UINT m_buttonState = 0;
    CDuiString m_thumbImage, m_thumbHotImage, m_thumbPushedImage;
};

class CScrollBarUI : public CControlUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    CContainerUI* GetOwner() const { return m_owner; }
    void SetOwner(CContainerUI* owner) { m_owner = owner; }
    bool IsHorizontal() const { return m_horizontal; }
    void SetHorizontal(bool h = true);
    int GetScrollRange() const { return m_range; }
    void SetScrollRange(int range);
    int GetScrollPos() const { return m_pos; }
    void SetScrollPos(int pos);
    int GetLineSize() const { return m_lineSize; }
    void SetLineSize(int size) { m_lineSize = size > 0 ? size : m_lineSize; }
    RECT GetThumbRect() const;
    void DoEvent(TEventUI& event) override;
    void PaintBkColor(HDC hdc) override;
    void PaintStatusImage(HDC hdc) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

protected:
    CContainerUI* m_owner = nullptr;
    bool m_horizontal = false;
    int m_range = 100;
    int m_pos = 0;
    int m_lineSize = 8;
    bool m_dragging = false;
    POINT m_dragStart;
    int m_dragStartPos = 0;
    DWORD m_thumbColor = 0xFF888888;
    CDuiString m_thumbImage;
};

// A hue/saturation field with a brightness bar; "colorchanged" when the user picks.
class CColorPaletteUI : public CControlUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    UINT GetControlFlags() const override { return 1; }
    // 0xAARRGGBB with alpha FF.
    DWORD GetSelectColor() const;
    void SetSelectColor(DWORD color);
    void SetPalletHeight(int h);
    int GetPalletHeight() const { return m_palletHeight; }
    void SetBarHeight(int h);
    int GetBarHeight() const { return m_barHeight; }
    void DoEvent(TEventUI& event) override;
    void PaintBkImage(HDC hdc) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

protected:
    void PickAt(POINT pt, bool notify);
    int m_palletHeight = 0;
    int m_barHeight = 10;
    // Hue 0..359, saturation and brightness 0..255.
    int m_hue = 0, m_sat = 255, m_val = 255;
    bool m_dragField = false, m_dragBar = false;
};

// Plays an animated GIF ("bkimage") with the toolkit's movie player.
class CGifAnimUI : public CControlUI {
public:
    CGifAnimUI();
    ~CGifAnimUI() override;
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void SetBkImage(LPCTSTR image);
    void SetAutoPlay(bool v) { m_autoPlay = v; }
    bool IsAutoPlay() const { return m_autoPlay; }
    void PlayGif();
    void PauseGif();
    void StopGif();
    bool IsPlaying() const;
    int GetFrameCount() const;
    // Paints the coloured parts of the animation in this colour (0xAARRGGBB) with their own
    // brightness; grey parts keep theirs. 0 shows the animation's own colours.
    void SetTintColor(DWORD colour);
    DWORD GetTintColor() const { return m_tint; }
    void SetVisible(bool visible = true) override;
    void PaintBkImage(HDC hdc) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void DoInit() override;

    struct Movie;

protected:
    void LoadMovie();
    bool m_autoPlay = true;
    DWORD m_tint = 0;
    Movie* m_movie = nullptr;
};
