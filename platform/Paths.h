#pragma once
// The executable's folder, path joining and case-blind file lookup. Paths use "/".
#include <optional>
#include <string>

// Folder of the running executable, without a trailing "/".
std::string ExecutableFolder();
// Makes the executable's folder the current directory.
bool SetCurrentToExecutableFolder();
// Joins with exactly one "/" between the parts; backslashes in either part become "/".
std::string PathJoin(const std::string& a, const std::string& b);
// Backslashes become "/".
std::string NormalizeSlashes(std::string path);
// The existing path whose components match path's without regard to case (the exact
// spelling wins), or nullopt when there is none.
std::optional<std::string> FindPathNoCase(const std::string& path);
// FindPathNoCase(path) when it finds one, else path itself (for a file about to be created).
std::string ResolvePathNoCase(const std::string& path);

// The user's folders for what the program writes (the program's own folder is never written):
// $XDG_CACHE_HOME/talq (default ~/.cache/talq) for what can be made again, such as the unpacked
// device catalogue; $XDG_CONFIG_HOME/talq (default ~/.config/talq) for the settings;
// $XDG_DATA_HOME/talq (default ~/.local/share/talq) for profiles, device files and the macro
// library. An XDG variable that is not an absolute path is ignored; empty when neither it nor
// HOME is an absolute path. Not created here. Which file lives where: platform/UserFiles.h.
std::string UserCacheFolder();
std::string UserConfigFolder();
std::string UserDataFolder();
// True when a file can be created in folder (tried with a temporary file that is removed again).
bool IsFolderWritable(const std::string& folder);
