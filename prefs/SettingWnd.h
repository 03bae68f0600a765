#pragma once
// The settings window: start at login and hidden, what the close button does, the language,
// the DPI popup and the overall light control, the mouse's power and sensor options, the charge
// count, the web links and the updater. Every change is written at once to the user's "Set.ini"
// (section Set) and, where another part acts on it, sent to the main window as a message.
// Modal; it deletes itself when its window is gone. UI thread only.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/UIlib.h"
#include "ui/TextPair.h"

class Setting : public WindowImplBase {
public:
    // othersUI: a copy of the main window's "OthersUI" texts, this window's text provider.
    // mouseWaits: the mouse cannot take a feature value now (a profile chosen on the mouse
    // page waits to be made the mouse's); a slider drag's end sends nothing meanwhile. The
    // keyboard's state plays no part: these are the mouse's settings.
    Setting(std::vector<TextPair> othersUI, int closeOption, int remind,
            std::function<bool()> mouseWaits);

    LPCTSTR GetWindowClassName() const override { return L"setting"; }
    CDuiString GetSkinFile() override { return L"setting.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage(HWND hwnd) override;
    LPCTSTR QueryControlText(LPCTSTR id, LPCTSTR type) override;

    // Writes (enable) or removes the start-at-login entry named softName, with " -silent"
    // when the hide flag is set. 1 done, 0 failed, -1 there was nothing to remove.
    int SetAutoRun(bool enable, const std::string& softName);

    // Set by the creator before the window is made.
    // False on a desktop without a system tray: the close choice offers the task bar.
    bool TrayAvailable = true;
    // The charge count as the device answers it; nullopt when it cannot be read. Unset: the
    // label stays empty.
    std::function<std::optional<int>()> ReadChargeCount;
    // The program that the start-at-login entry starts (the running executable by default).
    std::string ExecutablePath;
    // False when the updater is not installed: the update button says so and is disabled.
    bool UpdaterPresent = true;
    // The main window, which hears the messages.
    HWND MainWindow = nullptr;
    // Cleared when the window goes, so the creator never holds a deleted window.
    void SetOwnerSlot(Setting** slot) { m_slot = slot; }

    // Values as the window holds them.
    int CloseOption;
    int Remind;
    int LanguageIndex = 0;
    int DpiPopEn = 0;
    int AutoOpen = 0;
    int AutoHide = 0;
    int SavePowerSelect = 0;
    int StraightLineCorrectEn = 0;
    int RippleCtrlEn = 0;
    int LODHeight = 0;
    int SleepTime = 1;
    int PDTime = 1;
    int ChargeCount = 0;
    int LightControlEn = 0;

private:
    std::string SettingsFile() const;
    void WriteSet(const char* key, int value);
    void BringToFront();
    void SelectCheck(const wchar_t* name, bool on, bool notify);
    void FillLanguages();
    void ShowMouseSettings(const std::string& file);
    int ShowTime(const wchar_t* what, int value);
    void OnSlider(const CDuiString& name, bool dragEnded);
    void OnEdit(const CDuiString& name);
    void OnClickNamed(const CDuiString& name);
    void OnSelectChanged(const CDuiString& name);
    void ShowPage(int index);

    std::vector<TextPair> m_texts;
    bool m_initialising = false;
    std::function<bool()> m_mouseWaits;
    Setting** m_slot = nullptr;
    // The provider in force before this window (the main window): asked for the ids that the
    // copied list lacks, so the windows behind keep their texts while this one is open.
    IQueryControlText* m_previousProvider = nullptr;
};

// The running executable's path (/proc/self/exe).
std::string RunningExecutablePath();
