#pragma once
// The program's own message box, built from a skin: a title, a text, confirm, cancel and close
// buttons. It deletes itself when its window is gone.
#include "toolkit/UIlib.h"

class CMsgWnd : public WindowImplBase {
public:
    // style 1 "msg.xml", 2 "msg3.xml" (the wireless and no-device message), 3 "msg4.xml" (a
    // long text with commands: a device refused, a read-only folder), else "msg2.xml".
    explicit CMsgWnd(int style = 0) : m_style(style) {}
    ~CMsgWnd() override;

    LPCTSTR GetWindowClassName() const override { return L"MsgWnd"; }
    void OnFinalMessage(HWND hwnd) override;
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    CDuiString GetSkinFile() override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

    void SetTitle(const CDuiString& title);
    // Sets the text; the window's height then follows it (see FitToText).
    void SetMessageText(const CDuiString& text);
    // Sets the confirm or cancel caption; an empty text keeps the skin's.
    void SetButtonTexts(const CDuiString& confirm, const CDuiString& cancel);
    // A message that only informs: the cancel button goes and the confirm button, captioned
    // text (the skin's own when empty), is the one way to close it.
    void InformOnly(const CDuiString& text);

    // The pointer that an opener keeps of this window; it is cleared when the window goes, so
    // the opener never holds a deleted window.
    void SetOwnerSlot(CMsgWnd** slot) { m_slot = slot; }
    // The window that hears 2058 (style 2's close button).
    void SetOwner(HWND owner) { m_owner = owner; }

    int Kind = 0;  // 1 no device (confirm ends the program), 2 wireless device not linked
    int Quit = 0;  // confirm ends the program

private:
    void FitToText();
    int m_style;
    CControlUI* m_closeBtn = nullptr;
    CMsgWnd** m_slot = nullptr;
    HWND m_owner = nullptr;
};

// Modal: 1 when the user confirmed, 0 for cancel or close. A question names both buttons by what
// they do; with an empty cancel text the window only informs and has the confirm button alone.
int ShowMessageBoxModal(HWND parent, const CDuiString& title, const CDuiString& text, int style,
                        const CDuiString& confirm, const CDuiString& cancel);
// Modeless, and only informs: one button, captioned button (the skin's "OK" when empty). Returns
// at once; the window stays open until the user closes it.
void ShowMessageBox(HWND parent, const CDuiString& title, const CDuiString& text,
                    const CDuiString& unused, const CDuiString& button);
// Modeless, like ShowMessageBox, for a fault that may come again at every change (a file that
// cannot be saved): while such a window is open, no second one opens. A failure said then joins
// the open window's text: it names each thing not saved and each reason once.
void ShowMessageBoxOnce(HWND parent, const CDuiString& title, const CDuiString& text,
                        const CDuiString& button);
