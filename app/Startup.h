#pragma once
// The parts of start-up that need no window: the settings it reads, the command line it keeps
// and the single-instance claim.
#include <string>
#include <vector>

#include "platform/DuiString.h"
#include "platform/SingleInstance.h"

struct StartSettings {
    CDuiString lockName;  // Init/MutexName; "talq" when the file has none
    CDuiString resPath;   // Init/ResPath, may be empty
};
StartSettings ReadStartSettings(const std::string& settingsFile);

// The arguments after the program name, joined by single blanks ("-silent" exactly for a
// silent start).
CDuiString JoinCommandLine(int argc, const char* const* argv);

// Removes the temporary files that saves cut short (a crash, a kill) left beside the files the
// program saves: below each of the user's folders saveFolders, and beside the start-at-login
// entry of softName. Only names of the atomic write's form "<name>.tmp.XXXXXX" go.
void RemoveInterruptedSaves(const std::vector<std::string>& saveFolders,
                            const std::string& softName);

// True when this process goes on as the program (it holds the lock, or the lock cannot be
// used at all); false when another instance runs: it has been asked to show its window and
// this process should end with 0.
bool ClaimSingleInstance(talq::SingleInstance& instance);
