#pragma once
// The colour picker of the lighting panels: a palette, eight default and eight custom colours
// (kept in "PopColor.ini"), a hexadecimal field and red, green and blue fields. Confirming sends
// 2025 (variant, colour) to the opener. It deletes itself when its window is gone.
#include <string>
#include <vector>

#include "toolkit/UIlib.h"

class CPopColorWnd : public WindowImplBase {
public:
    // variant 2 keyboard, else mouse; owner hears 2025.
    CPopColorWnd(int variant, HWND owner) : Variant(variant), m_owner(owner) {}

    LPCTSTR GetWindowClassName() const override { return L"PopColorWnd"; }
    CDuiString GetSkinFile() override { return L"popcolor.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage(HWND hwnd) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

    // Opens the picker for one edit of colour, as both lighting panels do: the fields, the
    // palette and the colour reported on OK start from it; placed over the owner's settings
    // and shown modally. The window deletes itself when it closes.
    static void Open(int variant, HWND owner, DWORD colour);
    // Selects the colour in the palette (the opener does this before the modal loop).
    void SelectInPalette(DWORD colour);
    // The presets file of a variant, below the instance path.
    static std::string PresetFile(int variant);

    std::vector<DWORD> DefaultColours;
    std::vector<DWORD> CustomColours;
    int SelectedCustom = -1;
    int SelectedDefault = -1;
    DWORD PaletteColour = 0;
    DWORD ChosenColour = 0;
    int Variant;

private:
    void ShowColour(DWORD colour);
    void TakeColour(DWORD colour);
    void SetButtonColour(const wchar_t* prefix, int index, DWORD colour);
    HWND m_owner;
};

// A stored preset: unsigned decimal; missing, unreadable or beyond 32 bits reads as 0.
DWORD ParseStoredColour(const std::string& text);
