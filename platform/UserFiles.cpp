#include "platform/UserFiles.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace userfiles {

namespace {

std::mutex g_programMutex;
std::string g_programFolder;  // empty: the executable's folder

// A copy being made: "<folder>.copying.XXXXXX" beside the folder it becomes.
constexpr const char* kCopyingInfix = ".copying.";

bool IsFactoryOnly(const fs::path& file) {
    // The resets always read the factory copy; a copy of them would only mislead.
    return file.filename().string().rfind("Reset", 0) == 0;
}

// Copies the files of from into to (made by the caller), folders and all, saving each
// atomically. False when a file could not be read or written.
bool CopyTree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    bool ok = true;
    for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path rel = fs::relative(it->path(), from, ec);
        if (ec) return false;
        if (it->is_directory(ec)) {
            fs::create_directories(to / rel, ec);
            ok = ok && !ec;
        } else if (it->is_regular_file(ec) && !IsFactoryOnly(rel)) {
            const auto bytes = ReadFileBytes(it->path().string());
            ok = bytes && WriteFileAtomic((to / rel).string(), *bytes) && ok;
        }
    }
    return ok && !ec;
}

// Removes copies an earlier start did not finish.
void RemoveUnfinishedCopies(const fs::path& target) {
    const std::string prefix = target.filename().string() + kCopyingInfix;
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + 6) {
            std::error_code gone;
            fs::remove_all(it->path(), gone);
        }
    }
}

// The folder rel below "res" becomes the user's own, whole, unless the user has it already.
// Staged beside its place and renamed into it, so a start cut short leaves no half folder.
bool GiveUserFolder(const std::string& data, const std::string& rel) {
    const fs::path target = fs::path(data) / rel;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) return false;
    fs::create_directories(target.parent_path(), ec);
    RemoveUnfinishedCopies(target);
    std::string stage = (target.parent_path() / (target.filename().string() + kCopyingInfix))
                            .string() +
                        "XXXXXX";
    if (!::mkdtemp(stage.data())) {
        TALQ_LOG(LogCat::Files, target.string() << ": cannot be made");
        return false;
    }
    if (!CopyTree(fs::path(FactoryFolder()) / rel, stage)) {
        TALQ_LOG(LogCat::Files, target.string() << ": cannot be copied from the program's folder");
        fs::remove_all(stage, ec);
        return false;
    }
    fs::rename(stage, target, ec);
    if (ec) {
        // Another start was quicker: its copy stands.
        std::error_code gone;
        fs::remove_all(stage, gone);
        return false;
    }
    TALQ_LOG(LogCat::Files, target.string() << ": copied from " << FactoryFolder() << "/" << rel);
    return true;
}

// The folders below "res" that hold what the user changes: each device's "Config" and the
// macro library's "MacroData".
std::vector<std::string> UserUnits() {
    std::vector<std::string> units;
    std::error_code ec;
    for (const char* kind : {"KeyboardVorn", "MouseVorn"}) {
        std::vector<std::string> devices;
        for (fs::directory_iterator it(fs::path(FactoryFolder()) / kind, ec), end;
             !ec && it != end; it.increment(ec)) {
            std::error_code isDir;
            if (fs::is_directory(it->path() / "Config", isDir))
                devices.push_back(it->path().filename().string());
        }
        std::sort(devices.begin(), devices.end());
        for (const auto& d : devices) units.push_back(std::string(kind) + "/" + d + "/Config");
    }
    units.push_back("MacroVorn/MacroData");
    return units;
}

bool MakeWritable(const std::string& folder, Preparation& out) {
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (folder.empty() || !IsFolderWritable(folder)) {
        out.unwritable.push_back(folder);
        TALQ_LOG(LogCat::Files, folder << ": cannot be written");
        return false;
    }
    return true;
}

std::string InData(const std::string& rel) {
    const std::string data = UserDataFolder();
    return data.empty() ? std::string() : PathJoin(data, rel);
}

}  // namespace

std::string ProgramFolder() {
    {
        std::lock_guard lock(g_programMutex);
        if (!g_programFolder.empty()) return g_programFolder;
    }
    return ExecutableFolder();
}

void SetProgramFolderForTests(const std::string& folder) {
    std::lock_guard lock(g_programMutex);
    g_programFolder = folder;
}

std::string FactoryFolder() { return PathJoin(ProgramFolder(), "res"); }

std::string SettingsFile() {
    const std::string config = UserConfigFolder();
    return config.empty() ? std::string() : PathJoin(config, "Set.ini");
}
std::string FactorySettingsFile() { return PathJoin(FactoryFolder(), "Set.ini"); }
std::string ExchangeSettingsFile() {
    const std::string config = UserConfigFolder();
    return config.empty() ? std::string() : PathJoin(config, "talq.ini");
}
std::string ErrorLogFile() {
    const std::string cache = UserCacheFolder();
    return cache.empty() ? std::string() : PathJoin(cache, "file_error.txt");
}

std::string FetchedServerVersionFile() {
    const std::string cache = UserCacheFolder();
    return cache.empty() ? std::string() : PathJoin(cache, "SeverVersion.json");
}
std::string ServerVersionFile() {
    const std::string fetched = FetchedServerVersionFile();
    std::error_code ec;
    return fetched.empty() || !fs::exists(fs::symlink_status(fetched, ec))
               ? PathJoin(ProgramFolder(), "SeverVersion.json")
               : fetched;
}
std::string TestDownloadFolder() {
    const std::string cache = UserCacheFolder();
    return cache.empty() ? std::string() : PathJoin(cache, "123") + "/";
}

std::string KeyboardFolder(const std::string& device) { return InData("KeyboardVorn/" + device); }
std::string MouseFolder(const std::string& device) { return InData("MouseVorn/" + device); }
std::string MacroFolder() { return InData("MacroVorn"); }
std::string ColourPresetFile(int variant) {
    return PathJoin(variant == 2 ? KeyboardFolder("KeyboardA") : MouseFolder("MouseA"),
                    "Config/PopColor.ini");
}

std::string FactoryCopyOf(const std::string& path) {
    const std::string data = UserDataFolder();
    const std::string p = NormalizeSlashes(path);
    if (data.empty() || p.size() <= data.size() + 1 || p.compare(0, data.size(), data) != 0 ||
        p[data.size()] != '/')
        return path;
    return ResolvePathNoCase(PathJoin(FactoryFolder(), p.substr(data.size() + 1)));
}

Preparation PrepareUserFolders() {
    Preparation out;
    if (MakeWritable(UserConfigFolder(), out)) {
        const std::string settings = SettingsFile();
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(settings, ec))) {
            const auto bytes = ReadFileBytes(FactorySettingsFile());
            if (bytes && WriteFileAtomic(settings, *bytes)) {
                out.copied.push_back("Set.ini");
                TALQ_LOG(LogCat::Files, settings << ": copied from " << FactorySettingsFile());
            }
        }
    }
    const std::string data = UserDataFolder();
    if (MakeWritable(data, out))
        for (const std::string& rel : UserUnits())
            if (GiveUserFolder(data, rel)) out.copied.push_back(rel);
    return out;
}

std::vector<std::string> UserSaveFolders() {
    std::vector<std::string> folders;
    for (const std::string& f : {UserConfigFolder(), UserDataFolder()})
        if (!f.empty()) folders.push_back(f);
    return folders;
}

}  // namespace userfiles
