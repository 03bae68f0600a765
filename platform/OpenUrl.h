#pragma once
// Opening a web address with the desktop's URL handler (xdg-open with an argument list; never
// through a shell).
#include <string>

// True for an absolute http:// or https:// address with a host and no blanks or control
// characters.
bool IsWebAddress(const std::string& url);
// Hands a web address to the desktop; anything else is refused. False when refused or failed.
bool OpenWebAddress(const std::string& url);
