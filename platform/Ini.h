#pragma once
// INI files with the private-profile semantics: section and key names compared without regard
// to case, values trimmed of surrounding blanks and one pair of matching quotes, every write
// replaces the file atomically. Every read opens the file and sees its current content: a parsed
// copy is kept for files that have not changed for a couple of seconds and is used only while
// the file's inode, size and times are unchanged, so a key-by-key load reads a file once. Files are UTF-8; a
// UTF-8 BOM and UTF-16LE with BOM are read too, and a write keeps the file's encoding and line
// ends.
#include <string>
#include <vector>

#include "DuiString.h"
#include "WinTypes.h"

// Value of key, or def when the file, section or key is missing; cut to maxChars - 1
// characters as a buffer of maxChars would hold it.
std::string IniReadString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def = "", size_t maxChars = 260);
// The value read as text, converted as a decimal integer: missing or non-digit text reads 0.
int IniReadInt(const std::string& file, const std::string& section, const std::string& key);
// The section's lines ("key=value"), in file order, as a buffer of maxChars holds them: each
// line costs its length plus one, and the list ends where the next line would not fit.
std::vector<std::string> IniReadSection(const std::string& file, const std::string& section,
                                        size_t maxChars = 4096);
std::vector<std::string> IniSectionNames(const std::string& file);
std::vector<std::string> IniKeyNames(const std::string& file, const std::string& section);
// Creates the file and the section when missing. False when the file cannot be written.
bool IniWriteString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value);
bool IniWriteInt(const std::string& file, const std::string& section, const std::string& key, int value);
bool IniDeleteKey(const std::string& file, const std::string& section, const std::string& key);
bool IniDeleteSection(const std::string& file, const std::string& section);

// Decimal conversion as the settings code uses it: leading blanks, a sign, then digits.
int TextToInt(const std::string& text);
int TextToInt(const wchar_t* text);

// The same calls with wide strings, in the shape the page code uses them.
DWORD GetPrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR def, wchar_t* buf, DWORD size,
                              LPCTSTR file);
UINT GetPrivateProfileInt(LPCTSTR section, LPCTSTR key, int def, LPCTSTR file);
// The section as "key=value\0...\0\0"; returns the characters copied without the final NUL.
DWORD GetPrivateProfileSection(LPCTSTR section, wchar_t* buf, DWORD size, LPCTSTR file);
// key == nullptr deletes the section, value == nullptr deletes the key.
BOOL WritePrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value, LPCTSTR file);

// Convenience forms on CDuiString.
CDuiString IniReadDui(const CDuiString& file, const CDuiString& section, const CDuiString& key,
                      const CDuiString& def = CDuiString(), size_t maxChars = 260);
int IniReadIntDui(const CDuiString& file, const CDuiString& section, const CDuiString& key);
bool IniWriteDui(const CDuiString& file, const CDuiString& section, const CDuiString& key,
                 const CDuiString& value);
