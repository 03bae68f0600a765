/*
 * Runs the file dialogs for exporting and importing settings and tells the user how it went. A
 * choice starts in the last used folder, gets the suffix of its kind when exporting, and has its
 * folder stored in the user settings file for next time. Messages are built from text ids: the
 * file's name goes into the text, and a failure adds a second line with the reason. An empty path
 * or list means that the user chose nothing, and then the stored folder is left as it was.
 */
#include "ui/FileExchange.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Ini.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "toolkit/UIlib.h"
#include "ui/MsgWnd.h"
#include "ui/Notice.h"

namespace {

struct KindInfo {
    const wchar_t* middle;    // ".KB"
    const wchar_t* filterId;  // the filter's text id
};

const wchar_t* const kLastSuffix = L".Config";

KindInfo Info(ExchangeKind kind) {
    switch (kind) {
        case ExchangeKind::Mouse:
            return {L".Mouse", L"FilterMouse"};
        case ExchangeKind::Macro:
            return {L".Macro", L"FilterMacro"};
        case ExchangeKind::Keyboard:
            break;
    }
    // Keyboard leaves the switch and lands here, so the function also returns something for a
    // value outside the enum.
    return {L".KB", L"FilterKeyboard"};
}

// An id without a text is returned as it is, so a gap in the language files shows up as the id
// instead of an empty message.
CDuiString Text(const wchar_t* id) {
    LPCTSTR text = CResourceManager::GetInstance()->GetText(id);
    return text ? CDuiString(text) : CDuiString(id);
}

bool EndsWithNoCase(const std::wstring& s, const std::wstring& tail) {
    if (s.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::towlower(s[s.size() - tail.size() + i]) != std::towlower(tail[i])) return false;
    return true;
}

const char* const kSection = "Dialogs";
const char* const kFolderKey = "LastFolder";

// A relative or unset HOME gives an empty string, as a relative one would depend on the current
// folder.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) : std::string();
}

// The file's name without its folder.
CDuiString NameOf(const CDuiString& path) {
    const int slash = path.ReverseFind(L'/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

CDuiString WithName(const wchar_t* textId, const CDuiString& path) {
    CDuiString text = Text(textId);
    // The name is put in by replacement, not by formatting, so a percent sign in a file name has
    // no effect.
    text.Replace(L"%s", NameOf(path).GetData());
    return text;
}

const wchar_t* ReasonId(ExchangeReason reason) {
    switch (reason) {
        case ExchangeReason::Unreadable:
            return L"ReasonUnreadable";
        case ExchangeReason::NotJson:
            return L"ReasonNotJson";
        case ExchangeReason::BadContent:
            return L"ReasonBadContent";
        case ExchangeReason::WrongKind:
            return L"ReasonWrongKind";
        case ExchangeReason::OtherMouse:
            return L"ReasonOtherMouse";
        case ExchangeReason::Unwritable:
            return L"ReasonUnwritable";
        case ExchangeReason::DiskFull:
            return L"ReasonDiskFull";
        case ExchangeReason::SourceMissing:
            break;
    }
    return L"ReasonSourceMissing";
}

}  // namespace

CDuiString ExchangeSuffix(ExchangeKind kind) {
    return CDuiString(Info(kind).middle) + kLastSuffix;
}

// Strips the suffix parts that are already there, in any case, and adds both in their standard
// spelling: "a", "a.config" and "a.kb.config" all become "a.KB.Config". A different kind's middle
// part stays: "a.KB.Config" exported as a macro becomes "a.KB.Macro.Config".
CDuiString WithExchangeSuffix(const CDuiString& path, ExchangeKind kind) {
    if (path.IsEmpty()) return path;
    std::wstring s = path.str();
    const std::wstring middle = Info(kind).middle;
    // The last part has to go first, since the middle one is only at the end of the name after
    // that.
    if (EndsWithNoCase(s, kLastSuffix)) s.resize(s.size() - std::wcslen(kLastSuffix));
    if (EndsWithNoCase(s, middle)) s.resize(s.size() - middle.size());
    return CDuiString((s + middle + kLastSuffix).c_str());
}

std::string UserSettingsFile() { return userfiles::ExchangeSettingsFile(); }

CDuiString LastExchangeFolder() {
    const std::string settings = UserSettingsFile();
    std::string folder = settings.empty() ? std::string()
                                          : IniReadString(settings, kSection, kFolderKey, "");
    std::error_code ec;
    // A remembered folder may have been deleted or unmounted since, so it is checked on each call;
    // the error code form keeps the check from throwing.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) folder = HomeFolder();
    return Utf8ToDui(folder);
}

void RememberExchangeFolder(const CDuiString& fileInFolder) {
    const std::string settings = UserSettingsFile();
    const std::string folder = std::filesystem::path(DuiToUtf8(fileInFolder)).parent_path().string();
    if (settings.empty() || folder.empty()) return;
    std::error_code ec;
    // On a first run the settings folder may not exist yet. A failure here is not looked at,
    // because the write below then fails and is logged.
    std::filesystem::create_directories(std::filesystem::path(settings).parent_path(), ec);
    if (!IniWriteString(settings, kSection, kFolderKey, folder))
        TALQ_LOG(LogCat::Files, "settings: " << settings << " not written");
}

CDuiString ChooseExportFile(HWND owner, ExchangeKind kind) {
    SetFileDialogFolder(LastExchangeFolder());
    const CDuiString suffix = ExchangeSuffix(kind);
    // The default extension is passed without its leading dot, for example "KB.Config".
    const CDuiString chosen = GetSystemDialogs()->SaveFile(owner, Text(Info(kind).filterId),
                                                           L"*" + suffix, suffix.Mid(1), true);
    if (chosen.IsEmpty()) return chosen;
    const CDuiString path = WithExchangeSuffix(chosen, kind);
    // The dialog asked about the name it showed; a file under the name written is asked for here.
    std::error_code ec;
    // A changed name was not covered by the dialog's own question: typing "a" may write
    // "a.KB.Config", which can already exist. With an unchanged name the user is not asked twice.
    if (path != chosen && std::filesystem::exists(DuiToUtf8(path), ec)) {
        const int answer = GetSystemDialogs()->MessageBox(
            owner, WithName(L"FileReplaceAsk", path), Text(L"AppName"), MB_YESNO | MB_ICONQUESTION);
        // Refusing to replace looks the same to the caller as cancelling the dialog, and the
        // folder is not remembered.
        if (answer != IDYES && answer != IDOK) return CDuiString();
    }
    RememberExchangeFolder(path);
    return path;
}

std::vector<CDuiString> ChooseImportFiles(HWND owner, ExchangeKind kind, bool multiSelect) {
    SetFileDialogFolder(LastExchangeFolder());
    std::vector<CDuiString> chosen = GetSystemDialogs()->OpenFile(
        owner, Text(Info(kind).filterId), L"*" + ExchangeSuffix(kind), multiSelect);
    // The first file stands for the whole selection when the folder is stored.
    if (!chosen.empty()) RememberExchangeFolder(chosen.front());
    return chosen;
}

CDuiString ExchangeReasonText(ExchangeReason reason) {
    return Text(ReasonId(reason));
}

// Takes an errno value; a full disk and a used-up quota are reported alike, everything else as
// unwritable.
ExchangeReason WriteFailureReason(int error) {
    return error == ENOSPC || error == EDQUOT ? ExchangeReason::DiskFull
                                              : ExchangeReason::Unwritable;
}

void ShowExchangeNotice(HWND owner, const wchar_t* textId, const CDuiString& path) {
    CPaintManagerUI* pm = nullptr;
    // Finds the paint manager that belongs to the owner window; with no owner or no match, pm
    // stays null.
    for (CPaintManagerUI* m : CPaintManagerUI::GetPaintManagers())
        if (owner && m->GetPaintWindow() == owner) pm = m;
    ShowNotice(pm, WithName(textId, path));
}

void ShowExchangeFailure(HWND owner, const wchar_t* textId, const CDuiString& path,
                         ExchangeReason reason) {
    ShowFileFailure(owner, textId, path, Text(ReasonId(reason)));
}

// Takes a finished reason text, so callers can give reasons that ExchangeReason does not cover.
// The same text goes to the log and the message box.
void ShowFileFailure(HWND owner, const wchar_t* textId, const CDuiString& path,
                     const CDuiString& reason) {
    const CDuiString text = WithName(textId, path) + L"\n" + reason;
    TALQ_LOG(LogCat::Files, DuiToUtf8(text));
    ShowMessageBox(owner, Text(L"FileErrorTitle"), text, CDuiString(), Text(L"OK"));
}

// Takes its reason from LastWriteError() instead of a parameter, so call it straight after the
// failed write, before another one can replace that error.
void ShowChangeNotSaved(HWND owner, const CDuiString& path) {
    const CDuiString text = WithName(kChangeNotSaved, path) + L"\n" +
                            Text(ReasonId(WriteFailureReason(LastWriteError())));
    TALQ_LOG(LogCat::Files, DuiToUtf8(text));
    ShowMessageBoxOnce(owner, Text(L"FileErrorTitle"), text, Text(L"OK"));
}
