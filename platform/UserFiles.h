#pragma once
// Where every file the program reads and writes lives. The program's "res" folder is the
// factory copy and is never written; what the user changes lives in the user's folders, in the
// same layout as below "res":
//   $XDG_CONFIG_HOME/talq/Set.ini                       the settings
//   $XDG_CONFIG_HOME/talq/talq.ini                      the file dialogs' last folder
//   $XDG_DATA_HOME/talq/KeyboardVorn/<device>/Config/   a keyboard's profiles and feature file
//   $XDG_DATA_HOME/talq/MouseVorn/<device>/Config/      a mouse's configuration and feature file
//   $XDG_DATA_HOME/talq/MacroVorn/MacroData/            the macro library and its backup
//   $XDG_CACHE_HOME/talq/                               what can be made again (catalogue, log)
// The factory copies of the resets ("Reset*" files, "MacroVorn/MacroDataReset") are always
// read from "res".
#include <string>
#include <vector>

namespace userfiles {

// The program's folder, whose "res" holds the factory files: the executable's folder unless a
// test set another one.
std::string ProgramFolder();
void SetProgramFolderForTests(const std::string& folder);
// "<program folder>/res".
std::string FactoryFolder();

std::string SettingsFile();          // Set.ini in the user's settings folder
std::string FactorySettingsFile();   // res/Set.ini
std::string ExchangeSettingsFile();  // talq.ini in the user's settings folder
std::string ErrorLogFile();          // the file error log, in the user's cache
// The version window's downloads, in the user's cache: the server's version file as fetched,
// the one to read (the one shipped beside the program until one was fetched), and the test
// download's folder.
std::string FetchedServerVersionFile();
std::string ServerVersionFile();
std::string TestDownloadFolder();

// A device's folder among the user's files ("<data>/KeyboardVorn/<device>"); its files are in
// its "Config" folder, as below "res".
std::string KeyboardFolder(const std::string& device);
std::string MouseFolder(const std::string& device);
// The macro library's folder ("<data>/MacroVorn").
std::string MacroFolder();
// Colour presets of the colour window: variant 2 the keyboard's, else the mouse's.
std::string ColourPresetFile(int variant);

// The factory copy of a path below the user's data folder: the same relative path below "res",
// looked up without regard to case. Any other path comes back unchanged (a folder a test made).
std::string FactoryCopyOf(const std::string& path);

// What PrepareUserFolders found and did.
struct Preparation {
    // Each user folder that cannot be created or written; saves to it will fail.
    std::vector<std::string> unwritable;
    // What was copied from the program's folder, relative to "res".
    std::vector<std::string> copied;
    // The user has no folder for settings or for profiles and macros (no HOME and no XDG
    // variable for it): the program's own files stand in, read only, and changes are not kept.
    bool noUserFolder = false;
};

// Where the user has no such folder, the program's own stand in: the settings file is the
// factory's, a device's or the macro library's folder is below "res"; nothing of the program's
// folder is written (SetUnwrittenFolder), and a file only the user's folders hold (the dialogs'
// last folder, the cache's) has no path. So do they for a device's or the macro library's folder
// the user does not have while the data folder cannot be written (a new user's read-only home):
// the pages show the factory's files, and changes are not kept.
//
// Makes the user's folders and gives them what they do not have yet: the settings file, and
// the files of each device folder and of the macro library, each copied whole from the
// program's "res" the first time (so that files an earlier version changed there are taken
// over). What the user's folders hold is never replaced. A copy cut short is finished at the
// next call. Safe to call more than once and from two processes at a time.
Preparation PrepareUserFolders();

// The user's folders that saves write into (the sweep of interrupted saves covers them).
std::vector<std::string> UserSaveFolders();

}  // namespace userfiles
