#pragma once
// Whole-file reads and atomic writes.
#include <functional>
#include <optional>
#include <string>

std::optional<std::string> ReadFileBytes(const std::string& path);
// Writes a temporary file beside path, flushes it and renames it over path, so a crash never
// leaves a half-written file. False when any step fails; path is then unchanged.
bool WriteFileAtomic(const std::string& path, const std::string& bytes);

// Test hook: called after the temporary file is complete and before the rename; returning
// false abandons the write there, as a crash at that point would.
void SetAtomicWriteHookForTests(std::function<bool(const std::string& tempPath)> hook);
