#include "platform/UserFiles.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstddef>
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
// The data folder could not be written when the folders were last prepared: a device's or the
// macro library's folder the user does not have is read from the program's own.
std::atomic<bool> g_factoryStandsIn{false};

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

// A copy being made, as GiveUserFolder names it: the unit's name, kCopyingInfix and mkdtemp's
// six letters or digits.
bool IsCopyOf(const std::string& name, const std::string& unit) {
    const std::string prefix = unit + kCopyingInfix;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Removes the copies of unit that an earlier start left unfinished in folder: folders of
// exactly that name, never a link or a file.
void RemoveUnfinishedCopiesIn(const fs::path& folder, const std::string& unit) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code st;
        if (!IsCopyOf(it->path().filename().string(), unit) ||
            !fs::is_directory(it->symlink_status(st)))
            continue;
        std::error_code gone;
        fs::remove_all(it->path(), gone);
        TALQ_LOG(LogCat::Files, it->path().string() << ": an unfinished copy, removed");
    }
}

// Every unfinished copy of the user's data folder: beside each device's folder of files (a
// device the program no longer has included) and beside the macro library's.
void RemoveUnfinishedCopies(const fs::path& data) {
    std::error_code ec;
    for (const char* kind : {"KeyboardVorn", "MouseVorn"})
        for (fs::directory_iterator it(data / kind, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code st;
            if (fs::is_directory(it->symlink_status(st)))
                RemoveUnfinishedCopiesIn(it->path(), "Config");
        }
    RemoveUnfinishedCopiesIn(data / "MacroVorn", "MacroData");
}

// The folder rel below "res" becomes the user's own, whole, unless the user has it already.
// Staged beside its place and renamed into it, so a start cut short leaves no half folder.
bool GiveUserFolder(const std::string& data, const std::string& rel) {
    const fs::path target = fs::path(data) / rel;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) return false;
    fs::create_directories(target.parent_path(), ec);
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
    if (folder.empty()) {
        out.noUserFolder = true;
        return false;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!IsFolderWritable(folder)) {
        out.unwritable.push_back(folder);
        TALQ_LOG(LogCat::Files, folder << ": cannot be written");
        return false;
    }
    return true;
}

std::string InData(const std::string& rel) {
    const std::string data = UserDataFolder();
    if (data.empty()) return PathJoin(FactoryFolder(), rel);
    std::string user = PathJoin(data, rel);
    std::error_code ec;
    if (g_factoryStandsIn.load() && !fs::exists(fs::symlink_status(user, ec)))
        return PathJoin(FactoryFolder(), rel);
    return user;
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
    return config.empty() ? FactorySettingsFile() : PathJoin(config, "Set.ini");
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
    const bool dataWritable = MakeWritable(data, out);
    g_factoryStandsIn = !data.empty() && !dataWritable;
    if (dataWritable) {
        RemoveUnfinishedCopies(data);
        for (const std::string& rel : UserUnits()) {
            if (GiveUserFolder(data, rel)) out.copied.push_back(rel);
            // Something else in a unit's place (a file, a link to nowhere) keeps every save of
            // it from being made.
            const std::string unit = PathJoin(data, rel);
            std::error_code ec;
            if (!fs::is_directory(fs::status(unit, ec))) {
                out.unwritable.push_back(unit);
                TALQ_LOG(LogCat::Files, unit << ": not a folder, cannot be written");
            } else if (!IsFolderWritable(unit)) {
                // Its files show, but none of their saves can be made.
                out.unwritable.push_back(unit);
                TALQ_LOG(LogCat::Files, unit << ": cannot be written");
            }
        }
    }
    if (out.noUserFolder) TALQ_LOG(LogCat::Files, "no folder of the user's: changes are not kept");
    SetUnwrittenFolder(out.noUserFolder      ? ProgramFolder()
                       : g_factoryStandsIn ? FactoryFolder()
                                           : std::string());
    return out;
}

std::vector<std::string> UserSaveFolders() {
    std::vector<std::string> folders;
    for (const std::string& f : {UserConfigFolder(), UserDataFolder()})
        if (!f.empty()) folders.push_back(f);
    return folders;
}

}  // namespace userfiles
