#pragma once
// Handing addresses and documents to the desktop, and starting outside programs. Everything is
// started with an argument list, detached from this process; nothing goes through a shell.
#include <string>
#include <vector>

// True for an absolute http:// or https:// address with a host and no blanks or control
// characters.
bool IsWebAddress(const std::string& url);
// Hands a web address to the desktop; anything else is refused. False when refused or failed.
bool OpenWebAddress(const std::string& url);

// True for an existing regular file that is a document: no execute bit for anyone and not a
// desktop entry (the desktop's handler would run either).
bool IsOpenableDocument(const std::string& path);
// Hands an existing document to the desktop's handler (as a file name argument). False when
// refused or failed.
bool OpenDocument(const std::string& path);
// A "link" value: a web address opens as one; any other text is a document, relative paths
// below baseFolder. False when it is neither.
bool OpenLinkTarget(const std::string& value, const std::string& baseFolder);

// Starts program (an absolute path, no search) with args, detached: its own session, its exit
// reaped in the background. False when the path is not absolute or the start failed.
bool StartDetached(const std::string& program, const std::vector<std::string>& args = {});

// True for a regular file that its owner may run.
bool IsExecutableFile(const std::string& path);

// True when a process runs the program at the absolute path program: its executable, or its
// script (the first argument after an interpreter). False also when /proc cannot be read.
bool IsProgramRunning(const std::string& program);
