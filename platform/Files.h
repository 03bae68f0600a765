#pragma once
// Whole-file reads and atomic writes.
#include <functional>
#include <optional>
#include <string>

// The whole file; nothing when it cannot be opened or read to its end (a folder in its place,
// a read error). Never throws.
std::optional<std::string> ReadFileBytes(const std::string& path);
// Writes a temporary file beside path, flushes it and renames it over path, so a crash never
// leaves a half-written file. False when any step fails; path is then unchanged.
bool WriteFileAtomic(const std::string& path, const std::string& bytes);
// While set (empty: never), nothing below folder is written: WriteFileAtomic leaves such a file
// as it is and answers true. The program's folder stands in for the user's folders a user
// without a home folder has none of; the start says once that changes are not kept.
void SetUnwrittenFolder(const std::string& folder);
// WriteFileAtomic, unless path holds exactly bytes already: then nothing is written (the file
// keeps its time and a folder that cannot be written is no failure) and the result is true.
bool WriteFileIfChanged(const std::string& path, const std::string& bytes);
// Why this thread's last WriteFileAtomic failed: the errno value of the step that failed
// (ENOSPC for a full disk, ...); 0 when it worked. The files log names every write and its
// result.
int LastWriteError();

// Temporary files that interrupted atomic writes left behind: "<name>.tmp.XXXXXX", where the
// six X are letters or digits. Only regular files of exactly that form are removed; symbolic
// links are neither followed nor removed. Each returns how many it removed.
bool IsAtomicWriteTemp(const std::string& fileName);
// Every such file in folder and its subfolders; folder may be a link to a folder.
int RemoveAtomicWriteTemps(const std::string& folder);
// Those of the one file path, beside it.
int RemoveAtomicWriteTempsOf(const std::string& path);

// Test hook: called after the temporary file is complete and before the rename; returning
// false abandons the write there, as a crash at that point would. An errno value the hook sets
// is the write's error (EIO when it sets none).
void SetAtomicWriteHookForTests(std::function<bool(const std::string& tempPath)> hook);
