#pragma once
// Start at login through an XDG autostart entry "<SoftName>.desktop" in
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart). Entries are written atomically.
#include <optional>
#include <string>

namespace talq {

// The autostart folder: $XDG_CONFIG_HOME/autostart when that is an absolute path, else
// $HOME/.config/autostart. Empty when neither variable helps.
std::string AutostartFolder();

// Full path of the entry for softName, or empty when softName cannot name a file safely
// (empty, ".", "..", or holding '/' or control characters).
std::string AutostartEntryPath(const std::string& softName);

// The Exec value: the executable path quoted as the desktop entry format wants it, followed
// by " -silent" when silent is set. nullopt for a path with control characters.
std::optional<std::string> AutostartExecLine(const std::string& exePath, bool silent);

// Writes (replaces) the entry. False when the name or path is unusable or the write fails.
bool WriteAutostart(const std::string& softName, const std::string& exePath, bool silent);

// Removes the entry; true when it is gone afterwards (also when there was none).
bool DeleteAutostart(const std::string& softName);

// True when the entry exists and is not switched off (Hidden=true or
// X-GNOME-Autostart-enabled=false). exec receives its Exec value when given.
bool QueryAutostart(const std::string& softName, std::string* exec = nullptr);

}  // namespace talq
