#pragma once
// The version window: whether the computer is online, the installed version (the local version
// file) beside the newest one (the server version file, fetched from the address the local file
// names), the upgrade program, a test download and a document. Downloads run on a worker thread;
// the window stays responsive. It takes its texts from the provider in force and deletes itself
// when its window is gone. UI thread only, apart from the downloads.
//
// Files below the program folder:
//   "Version/LocalVersion.json"  {"LocalVersion": {"CurVersion": "...", "SeverCenterURL": "..."}}
//   "SeverVersion.json"          {"SeverVersion": {"MaxVersion": "..."}}
//   "Upgrade"                    the upgrade program, outside this system
#include <memory>
#include <string>

#include "prefs/Http.h"
#include "toolkit/UIlib.h"

struct SoftVersionInfo {
    CDuiString SeverCenterURL = L"0";
    CDuiString CurVersion = L"0";
    CDuiString MaxVersion = L"0";
    // Each reads its keys in order; a file that cannot be opened changes nothing, a missing or
    // mistyped key stops the reading and keeps what was read.
    void ReadLocalVersion(const std::string& path);
    void ReadServerVersion(const std::string& path);
};

// "当前版本%s，最新版本：%s"-style text with its two "%s" replaced in order (no other
// conversion is interpreted).
CDuiString FormatVersionLine(const CDuiString& pattern, const CDuiString& current,
                             const CDuiString& newest);

// The file name of url (after its last "/"), or empty when that is no usable file name.
std::string DownloadFileName(const std::string& url);
// Downloads url into folder (made when missing, one level) under DownloadFileName(url).
// Returns the target path ("" when the url names no file); the download itself may fail.
std::string DownloadUrlToDir(const std::string& url, const std::string& folder,
                             const HttpLimits& limits = {},
                             const std::atomic<bool>* cancel = nullptr);

// Online unless the system's routing table says there is no default route; unknown counts as
// online.
bool IsNetworkOnline();

// What the window's modal run answers when the upgrade program started: the opener then ends
// the program the normal way (profile saved, tray icon and fonts removed).
inline constexpr UINT kVersionUpgradeStarted = 0x5550;

inline constexpr const char* kDefaultTestDownloadUrl = "http://localhost:8080/download/TalqTest.bin";

class SoftVersion : public WindowImplBase {
public:
    explicit SoftVersion(HWND mainWindow) : m_main(mainWindow) {}

    LPCTSTR GetWindowClassName() const override { return L"SoftVersion"; }
    CDuiString GetSkinFile() override { return L"SoftVersion.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage(HWND hwnd) override;

    void ShowVersions();
    void SetOwnerSlot(SoftVersion** slot) { m_slot = slot; }
    bool DownloadRunning() const { return m_download.Running(); }

    SoftVersionInfo Info;
    HttpLimits Limits;

private:
    std::string ProgramFolder() const;
    CDuiString Text(const wchar_t* id) const;
    void Tell(const wchar_t* id);
    // failedId: the text told when the download fails (none when null).
    void StartDownload(std::string url, std::string target, bool toFolder, const wchar_t* failedId);

    HWND m_main;
    SoftVersion** m_slot = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    CHttpTask m_download;
};
