#pragma once
// Handing addresses and documents to the desktop. Everything is started with an argument list,
// detached from this process (platform/Process.h); nothing goes through a shell.
#include <string>
#include <vector>

#include "platform/Process.h"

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
