#pragma once
// The macro-step editor: a small modal window in which the user composes one step (a pointer
// button, a keyboard key captured by pressing it, or a pointer move) with its press or release
// state and its delay. The macro page opens it with a step and a mode; Apply sends the step to
// the owner as message 2027 (wParam the mode, lParam the step, valid while it is handled),
// Cancel sends 2035. Steps of a kind the editor cannot show (DPI, lighting, wheel, data blocks,
// unknown codes) keep their code, state and parameters unless the user picks another kind.
#include <vector>

#include "macro/MacroData.h"
#include "toolkit/UIlib.h"
#include "ui/TextPair.h"

class CMacroStore;

class CPopMacroSetWnd : public WindowImplBase {
public:
    CPopMacroSetWnd() = default;
    ~CPopMacroSetWnd() override;

    LPCTSTR GetWindowClassName() const override { return L"CPopMacroSetWnd"; }
    CDuiString GetSkinFile() override { return L"popmacroset.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LPCTSTR QueryControlText(LPCTSTR id, LPCTSTR type) override;
    CControlUI* CreateControl(LPCTSTR className) override;
    void OnFinalMessage(HWND hwnd) override;

    // Fills the editor with row (mode kStepInsertBefore, kStepInsertAfter or kStepChange).
    void InitMacroStepWnd(const MacroEventRow& row, CMacroStore* store, int mode);
    // Builds the result and sends it to the owner, then closes.
    void ApplyMacroStep();
    // The step as the editor would send it now.
    MacroEventRow ComposeStep() const;
    bool IsCapturing() const { return m_capturing; }
    // Before Create: the texts the editor shows, and the window its result goes to.
    void SetTexts(std::vector<TextPair> texts) { m_texts = std::move(texts); }
    void SetOwner(HWND owner) { m_owner = owner; }

private:
    void ShowKind(int kind);
    void StartCapture();
    void StopCapture();
    void TakeKey(DWORD scanCode);
    void ShowDirection(int state);
    void ClampEdit(const wchar_t* name, int max);
    int SelectedIndex(const wchar_t* combo) const;
    CDuiString EditText(const wchar_t* name) const;

    std::vector<TextPair> m_texts;
    HWND m_owner = nullptr;
    MacroEventRow m_result;
    MacroEventRow m_original;
    CMacroStore* m_store = nullptr;
    int m_mode = 255;
    int m_lastScan = 30;
    bool m_capturing = false;
    int m_layoutChange = 0;
    bool m_sent = false;
    IQueryControlText* m_previousTexts = nullptr;
};
