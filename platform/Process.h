#pragma once
// Starting outside programs: always from an absolute path with an argument list, never
// through a shell, detached (a session of its own, reaped in the background).
#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The absolute path of a program name found in the directories of PATH (executable regular
// files only); empty when none is found or the name holds a '/'.
std::string FindProgramOnPath(const std::string& name);
// Starts program (an absolute path, no search) with args (argv[1..]). False when the path is
// not absolute, holds control characters, or the start failed.
// running, when given, is set to a flag that stays true until the program has ended: a caller
// that must not start a second copy asks it, because a program just started can show an empty
// command line in /proc for a moment after its start (IsProgramRunning misses it then).
bool StartDetached(const std::string& program, const std::vector<std::string>& args = {},
                   std::shared_ptr<const std::atomic<bool>>* running = nullptr);

// True for a regular file that its owner may run.
bool IsExecutableFile(const std::string& path);

// True when a process runs the program at the absolute path program: its executable, or its
// script (the first argument after an interpreter). False also when /proc cannot be read.
bool IsProgramRunning(const std::string& program);
