#pragma once
// Starting outside programs: always from an absolute path with an argument list, never
// through a shell, detached (the child is reaped in the background).
#include <string>
#include <vector>

// The absolute path of a program name found in the directories of PATH (executable regular
// files only); empty when none is found or the name holds a '/'.
std::string FindProgramOnPath(const std::string& name);
// Starts program (an absolute path) with args (argv[1..]); false when it could not be started.
bool StartDetached(const std::string& program, const std::vector<std::string>& args);
