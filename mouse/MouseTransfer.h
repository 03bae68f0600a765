#pragma once
// Export and import of a mouse's configuration as "*.Mouse.Config": the configuration file
// plus "MouseName", the UTF-16 code units of the mouse's name. The dialogs and messages
// around them belong to the page; these functions only take paths and report what happened.
#include <string>

#include "platform/DuiString.h"

enum class MouseExportStatus {
    Exported,
    NoTarget,          // no file chosen
    ConfigUnreadable,  // the configuration file cannot be read
    ConfigInvalid,     // the configuration file is not a JSON object
    WriteFailed,       // the target could not be written (nothing was left behind)
};

// Writes the configuration file at configPath, with mouseName added, to targetPath.
MouseExportStatus ExportMouseConfigFile(const CDuiString& configPath, const CDuiString& mouseName,
                                        const CDuiString& targetPath);

enum class MouseImportStatus {
    Imported,     // the chosen file replaced the configuration file
    NotOpened,    // no file chosen, or it cannot be read: no message
    Refused,      // not a mouse configuration, or one of another mouse: refusal message
    WriteFailed,  // the configuration file could not be replaced; it is unchanged
};

// Why a file was refused.
enum class MouseRefusal { None, NotJson, NoMouseName, OtherMouse, Incomplete };

struct MouseImportResult {
    MouseImportStatus status = MouseImportStatus::NotOpened;
    MouseRefusal refusal = MouseRefusal::None;
    // The name the file carries when it was refused for another mouse's name.
    CDuiString fileMouseName;
    bool hasFileMouseName = false;
    // Why the file was refused or not written (for the log, not the user).
    std::string reason;
    bool Imported() const { return status == MouseImportStatus::Imported; }
};

// Checks the chosen file fully before it replaces the configuration file at configPath;
// a file that is refused changes nothing.
MouseImportResult ImportMouseConfigFile(const CDuiString& mouseName, const CDuiString& chosenPath,
                                        const CDuiString& configPath);

// The page's Reset: the factory copy "ResetMouseConfig.json" replaces "MouseConfig.json" of the
// device folder. False, with the configuration unchanged, when the factory copy is missing or
// not a configuration, or the file cannot be written; writeFailed, when given, tells the last
// (LastWriteError gives its error).
bool ResetMouseConfigFile(const CDuiString& deviceFolder, bool* writeFailed = nullptr);
