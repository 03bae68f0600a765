/*
 * Drives the version window: button clicks arrive in Notify by control name and read version
 * files, start downloads, launch the upgrade program or open a document. Info gathers the version
 * texts across clicks, since the local file supplies the download address and the current version,
 * and the server file the newest one. Downloads run on a worker that must not touch the window, so
 * a failure goes back as a UI task guarded by the shared m_alive flag. The free functions hold the
 * parts that need no window.
 */
#include "prefs/VersionWnd.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/OpenUrl.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "ui/MsgWnd.h"

namespace {

// Reads obj[outer][key] for each key in order into its target; stops at the first failure.
void ReadKeys(const std::string& path, const char* outer,
              std::initializer_list<std::pair<const char*, CDuiString*>> keys) {
    const auto bytes = ReadFileBytes(path);
    if (!bytes) {
        // A missing file is no message; one that is there and cannot be read is said.
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) TALQ_LOG(LogCat::Files, path << ": cannot be read");
        return;
    }
    try {
        std::istringstream in(*bytes);
        nlohmann::json doc;
        in >> doc;
        // Targets are assigned one by one, so a key that throws leaves the earlier ones set and
        // its own target as it was.
        for (const auto& [key, target] : keys)
            *target = Utf8ToDui(doc.at(outer).at(key).get<std::string>());
    } catch (const nlohmann::json::exception& e) {
        TALQ_LOG(LogCat::Files, "version window: " << path << ": " << e.what());
    }
}

bool ReadsAsRoute(const std::string& line) {
    // /proc/net/route: Iface Destination Gateway ...; a default route has destination 0.
    std::istringstream in(line);
    std::string iface, dest;
    in >> iface >> dest;
    // The heading line of the table has "Destination" in the second column and so never matches.
    return iface != "lo" && dest == "00000000";
}

bool ReadsAsRoute6(const std::string& line) {
    // /proc/net/ipv6_route: dest prefixlen ... iface; the default route is ::/0.
    std::istringstream in(line);
    // The columns between the prefix and the interface do not matter: the loop keeps overwriting
    // iface, and the last word of the line remains.
    std::string dest, prefix, rest, iface;
    in >> dest >> prefix;
    while (in >> rest) iface = rest;
    // Address and prefix length are printed in hex without colons, so ::/0 reads as 32 zeros and
    // "00". Entries on lo lead nowhere outside and do not count.
    return dest == std::string(32, '0') && prefix == "00" && iface != "lo";
}

}  // namespace

void SoftVersionInfo::ReadLocalVersion(const std::string& path) {
    ReadKeys(path, "LocalVersion", {{"CurVersion", &CurVersion}, {"SeverCenterURL", &SeverCenterURL}});
}

void SoftVersionInfo::ReadServerVersion(const std::string& path) {
    ReadKeys(path, "SeverVersion", {{"MaxVersion", &MaxVersion}});
}

CDuiString FormatVersionLine(const CDuiString& pattern, const CDuiString& current,
                             const CDuiString& newest) {
    // With "%s / %s", "1.0" and "1.2" the result is "1.0 / 1.2". A third "%s" stays as it is, and
    // a pattern with fewer simply leaves a value out.
    std::wstring out = pattern.str();
    int used = 0;
    for (size_t at = out.find(L"%s"); at != std::wstring::npos && used < 2;
         at = out.find(L"%s", at)) {
        const std::wstring value = (used++ == 0 ? current : newest).str();
        out.replace(at, 2, value);
        // Goes on behind the inserted text, so a "%s" inside a version is not taken for the next
        // placeholder.
        at += value.size();
    }
    return CDuiString(out.c_str());
}

std::string DownloadFileName(const std::string& url) {
    // "a/b/c.bin" gives "c.bin", a text without a slash is taken whole, and "a/b/" gives nothing.
    // "." and ".." are refused because they name directories.
    const size_t slash = url.rfind('/');
    std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return {};
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\') return {};
    return name;
}

std::string DownloadUrlToDir(const std::string& url, const std::string& folder,
                             const HttpLimits& limits, const std::atomic<bool>* cancel) {
    const std::string name = DownloadFileName(url);
    if (name.empty()) return {};
    ::mkdir(folder.c_str(), 0755);
    // Folder and name are joined as they are, so folder has to end with "/".
    const std::string target = folder + name;
    HttpDownloadToFile(url, target, limits, cancel);
    return target;
}

bool IsNetworkOnline() {
    std::ifstream v4("/proc/net/route");
    std::ifstream v6("/proc/net/ipv6_route");
    if (!v4 && !v6) return true;  // nothing to ask: unknown counts as online
    std::string line;
    while (std::getline(v4, line))
        if (ReadsAsRoute(line)) return true;
    // Reached when IPv4 has no default route. A table that could not be opened yields no lines, so
    // the other one decides alone.
    while (std::getline(v6, line))
        if (ReadsAsRoute6(line)) return true;
    return false;
}

std::string SoftVersion::ProgramFolder() const {
    return DuiToUtf8(CPaintManagerUI::GetInstancePath());
}

CDuiString SoftVersion::Text(const wchar_t* id) const {
    LPCTSTR text = CResourceManager::GetInstance()->GetText(id);
    // An id without a text is shown itself, so a message is never blank for lack of a translation.
    return text ? CDuiString(text) : CDuiString(id);
}

void SoftVersion::Tell(const wchar_t* id) {
    // The program's own message window: it informs, one button.
    ShowMessageBoxModal(m_hwnd, Text(L"VersionTipCaption"), Text(id), 0, Text(L"OK"), CDuiString());
}

void SoftVersion::InitWindow() {
    // Without the upgrade program there is nothing to start.
    if (CControlUI* start = m_pm.FindControl(L"btn_StartUpdata"))
        start->SetEnabled(IsExecutableFile(ProgramFolder() + "Upgrade"));
}

void SoftVersion::StartDownload(std::string url, std::string target, bool toFolder,
                                const wchar_t* failedId) {
    // The task holds its own share of the flag, so *alive can still be read after the window is
    // deleted. It is set and tested on the UI thread, which is why a plain bool is enough.
    std::shared_ptr<bool> alive = m_alive;
    m_download.Start([this, alive, url, target, toFolder, failedId,
                      limits = Limits](const std::atomic<bool>& cancel) {
        // In folder mode this stays true, so a failed folder download is not told. There target is
        // the folder; otherwise it is the full file path.
        bool done = true;
        if (toFolder)
            DownloadUrlToDir(url, target, limits, &cancel);
        else
            done = HttpDownloadToFile(url, target, limits, &cancel);
        // A failure is told on the UI thread, while the window is still there.
        if (!done && failedId && !cancel.load())
            PostUiTask([this, alive, failedId] {
                if (*alive) Tell(failedId);
            });
    });
}

void SoftVersion::ShowVersions() {
    const std::string server = userfiles::ServerVersionFile();
    std::error_code ec;
    if (!std::filesystem::exists(server, ec))
        Tell(L"VersionFileMissing");
    else
        Info.ReadServerVersion(server);
    // The label is refreshed even when the server file is missing. Fields not read so far show
    // their initial "0".
    if (auto* label = m_pm.FindControl(L"lab_IndexVersion"))
        label->SetText(
            FormatVersionLine(Text(L"VersionLine"), Info.CurVersion, Info.MaxVersion).GetData());
}

void SoftVersion::Notify(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    const std::string folder = ProgramFolder();
    if (name == L"closebtn") {
        Close(IDOK);
    } else if (name == L"btn_Online") {
        Tell(IsNetworkOnline() ? L"NetworkOnline" : L"NetworkOffline");
    } else if (name == L"btn_DownVersion") {
        // Has to come before the download, because SeverCenterURL is taken from this file.
        Info.ReadLocalVersion(folder + "Version/LocalVersion.json");
        // Fetched into the user's cache: the program's folder is never written.
        const std::string target = userfiles::FetchedServerVersionFile();
        // Without a cache folder there is nowhere to keep it.
        if (target.empty()) return Tell(L"VersionFetchFailed");
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
        StartDownload(DuiToUtf8(Info.SeverCenterURL), target, false, L"VersionFetchFailed");
    } else if (name == L"btn_IndexVersion") {
        ShowVersions();
    } else if (name == L"btn_StartUpdata") {
        const std::string upgrade = folder + "Upgrade";
        if (IsExecutableFile(upgrade) && StartDetached(upgrade)) {
            // The opener ends the program once this window is gone.
            Close(kVersionUpgradeStarted);
        } else {
            Tell(L"UpgradeMissing");
        }
    } else if (name == L"btn_TempBtn") {
        const std::string url =
            IniReadString(userfiles::SettingsFile(), "Set", "TestDownloadUrl", kDefaultTestDownloadUrl);
        // The null id makes a failure of the test download silent.
        if (const std::string folder = userfiles::TestDownloadFolder(); !folder.empty())
            StartDownload(url, folder, true, nullptr);
    } else if (name == L"btn_OpenPdf") {
        // The button's own text is the target to open.
        OpenLinkTarget(DuiToUtf8(msg.pSender->GetText()), folder);
    }
}

// The flag drops first, so a failure task that is still queued does nothing. Deleting comes last
// because the slot test still reads members.
void SoftVersion::OnFinalMessage(HWND hwnd) {
    *m_alive = false;
    WindowImplBase::OnFinalMessage(hwnd);
    if (m_slot && *m_slot == this) *m_slot = nullptr;
    // A download still running is cancelled and waited for here.
    delete this;
}
