/*
 * Finds the mouse settings program that fits the running desktop and starts it. The desktop names
 * are lowered and tried from left to right against a fixed table, and the first candidate that is
 * installed wins. An empty result means none was found, and StartMouseSettingsProgram refuses it.
 */
#include "mouse/MouseSettingsProgram.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/Process.h"

namespace {

struct DesktopProgram {
    const char* desktop;  // a name of XDG_CURRENT_DESKTOP, lower case
    const char* program;
    std::vector<std::string> args;
};

// Per desktop, the candidates in order of preference.
const std::vector<DesktopProgram>& Table() {
    // Names must be lower case, as the input is lowered before comparing. Rows with the same
    // desktop are tried in order, so systemsettings comes before systemsettings5.
    static const std::vector<DesktopProgram> table = {
        {"gnome", "gnome-control-center", {"mouse"}},
        {"unity", "gnome-control-center", {"mouse"}},
        {"budgie", "gnome-control-center", {"mouse"}},
        {"kde", "systemsettings", {"kcm_mouse"}},
        {"kde", "systemsettings5", {"kcm_mouse"}},
        {"xfce", "xfce4-mouse-settings", {}},
        {"mate", "mate-mouse-properties", {}},
        {"x-cinnamon", "cinnamon-settings", {"mouse"}},
        {"cinnamon", "cinnamon-settings", {"mouse"}},
        {"lxqt", "lxqt-config-input", {}},
        {"lxde", "lxinput", {}},
    };
    return table;
}

std::string Lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

MouseSettingsProgram FindMouseSettingsProgram(
    const std::string& desktops, const std::function<std::string(const std::string&)>& findOnPath) {
    std::string rest = Lower(desktops);
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        // "ubuntu:GNOME" first gives "ubuntu", which has no row, then "gnome".
        const std::string name = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        for (const DesktopProgram& entry : Table()) {
            if (name != entry.desktop) continue;
            const std::string path = findOnPath ? findOnPath(entry.program) : std::string();
            // A candidate without an absolute path is passed over and the search goes on.
            if (!path.empty() && path[0] == '/') return MouseSettingsProgram{path, entry.args};
        }
    }
    return {};
}

MouseSettingsProgram FindMouseSettingsProgram() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    // getenv gives null for an unset variable, which must not reach std::string.
    return FindMouseSettingsProgram(desktops ? desktops : "", FindProgramOnPath);
}

bool StartMouseSettingsProgram(const MouseSettingsProgram& program) {
    return program.Found() && StartDetached(program.path, program.args);
}
