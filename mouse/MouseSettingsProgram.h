#pragma once
// The desktop's own mouse settings: which program a desktop names for them and how to start
// it. Only the running desktop's program counts; where none is known the page hides its
// button.
#include <functional>
#include <string>
#include <vector>

struct MouseSettingsProgram {
    std::string path;               // absolute
    std::vector<std::string> args;  // after the program
    bool Found() const { return !path.empty(); }
};

// desktops: the value of XDG_CURRENT_DESKTOP (names separated by ':'), compared without
// regard to case; findOnPath turns a program name into an absolute path (empty: not there).
MouseSettingsProgram FindMouseSettingsProgram(
    const std::string& desktops, const std::function<std::string(const std::string&)>& findOnPath);
// The same for this session (XDG_CURRENT_DESKTOP, PATH).
MouseSettingsProgram FindMouseSettingsProgram();
bool StartMouseSettingsProgram(const MouseSettingsProgram& program);
