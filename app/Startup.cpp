#include "app/Startup.h"

#include "platform/Autostart.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

StartSettings ReadStartSettings(const std::string& settingsFile) {
    StartSettings s;
    // An empty name cannot name a window class; the program's own name stands in.
    const std::string lock = IniReadString(settingsFile, "Init", "MutexName");
    s.lockName = Utf8ToDui(lock.empty() ? std::string("talq") : lock);
    s.resPath = Utf8ToDui(IniReadString(settingsFile, "Init", "ResPath"));
    return s;
}

CDuiString JoinCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return Utf8ToDui(line);
}

void RemoveInterruptedSaves(const std::vector<std::string>& saveFolders,
                            const std::string& softName) {
    for (const std::string& folder : saveFolders) RemoveAtomicWriteTemps(folder);
    // The autostart folder is shared with other programs: only our own entry's are ours.
    const std::string entry = talq::AutostartEntryPath(softName);
    if (!entry.empty()) RemoveAtomicWriteTempsOf(entry);
}

bool ClaimSingleInstance(talq::SingleInstance& instance) {
    if (instance.Acquire() != talq::SingleInstance::Result::Second) return true;
    instance.NotifyRunning();
    return false;
}
