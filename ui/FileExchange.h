#pragma once
// What the export and import commands of the pages share: the file kinds with their suffixes
// and filter texts, the file dialogs opened in the folder last used (kept in the user's
// settings file), and how an outcome is shown: a short notice in the main window for success,
// the message window with the file and the reason for a failure. UI thread only.
#include <string>
#include <vector>

#include "platform/DuiString.h"
#include "platform/WinTypes.h"

class CPaintManagerUI;

// The kinds of exchange file, each with its own suffix.
enum class ExchangeKind { Keyboard, Mouse, Macro };

// ".KB.Config", ".Mouse.Config" or ".Macro.Config".
CDuiString ExchangeSuffix(ExchangeKind kind);
// The path with the kind's suffix whatever the user typed: "a", "a.KB", "a.Config" and
// "a.KB.Config" all give "a.KB.Config" (likewise for the other kinds). Empty stays empty.
CDuiString WithExchangeSuffix(const CDuiString& path, ExchangeKind kind);

// The user's settings file: $XDG_CONFIG_HOME/talq/talq.ini, else ~/.config/talq/talq.ini.
std::string UserSettingsFile();
// The folder the file dialogs last opened a file in; the home folder before the first one.
CDuiString LastExchangeFolder();
void RememberExchangeFolder(const CDuiString& fileInFolder);

// The save dialog for an export in the folder last used. The result carries the kind's
// suffix; when that names another file than the dialog showed and the file exists, the user
// is asked first. Empty: cancelled.
CDuiString ChooseExportFile(HWND owner, ExchangeKind kind);
// The open dialog for an import, showing the files the kind's export writes. Empty: cancelled.
std::vector<CDuiString> ChooseImportFiles(HWND owner, ExchangeKind kind, bool multiSelect);

// Why an operation failed; each has its own text.
enum class ExchangeReason {
    Unreadable,    // the file cannot be read
    NotJson,       // the file is not a settings file at all
    BadContent,    // a value inside is missing or wrong
    WrongKind,     // valid, but no settings of this kind
    OtherMouse,    // the settings of another mouse
    Unwritable,    // the file cannot be written
    DiskFull,      // the file cannot be written: no room left on its disk
    SourceMissing, // what was to be written or restored cannot be read
};

// The reason's text in the language in use.
CDuiString ExchangeReasonText(ExchangeReason reason);
// Why a write failed, from its error (LastWriteError): DiskFull or Unwritable.
ExchangeReason WriteFailureReason(int error);

// Text ids of the outcomes (section MainUI of the language files).
inline constexpr const wchar_t* kNoticeExported = L"NoticeExported";
inline constexpr const wchar_t* kNoticeImported = L"NoticeImported";
inline constexpr const wchar_t* kNoticeReset = L"NoticeReset";
inline constexpr const wchar_t* kExportFailed = L"ExportFailed";
inline constexpr const wchar_t* kImportFailed = L"ImportFailed";
inline constexpr const wchar_t* kResetFailed = L"ResetFailed";
inline constexpr const wchar_t* kSaveFailed = L"SaveFailed";
inline constexpr const wchar_t* kChangeNotSaved = L"ChangeNotSaved";

// The notice in owner's window for a success: textId's text with "%s" replaced by the
// file's name (no folder).
void ShowExchangeNotice(HWND owner, const wchar_t* textId,
                        const CDuiString& path = CDuiString());
// The message window for a failure: textId's text with the file's name, then the reason.
void ShowExchangeFailure(HWND owner, const wchar_t* textId, const CDuiString& path,
                         ExchangeReason reason);
// The message window for a change that cannot be saved in path, with the reason of its last
// write (LastWriteError on the calling thread). However many changes fail while it is open, it
// stays the one window for that file and reason.
void ShowChangeNotSaved(HWND owner, const CDuiString& path);
// The same with a reason of the caller's own words.
void ShowFileFailure(HWND owner, const wchar_t* textId, const CDuiString& path,
                     const CDuiString& reason);
