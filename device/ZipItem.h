#pragma once
// Extracting items of a password-protected archive to files, with small integer results.
// Items never land outside the base folder, whatever their names hold.
#include <ctime>
#include <string>

#include "platform/WinTypes.h"

constexpr int ZR_OK = 0;
constexpr int ZR_NOFILE = 0x200;      // the target (or the archive) cannot be created or opened
constexpr int ZR_WRITE = 0x400;       // write error
constexpr int ZR_CORRUPT = 0x700;     // corrupt item header or archive
constexpr int ZR_READ = 0x800;        // read error
constexpr int ZR_PASSWORD = 0x1000;   // wrong password
constexpr int ZR_ARGS = 0x10000;      // no handle, bad index
constexpr int ZR_NOTUNZIP = 0x80000;  // the handle is not a live unzip handle
constexpr int ZR_FLATE = 0x5000000;   // inflate error

// Windows attribute bits derived from an item's external attributes.
constexpr DWORD ZIP_ATTR_READONLY = 0x01;
constexpr DWORD ZIP_ATTR_HIDDEN = 0x02;
constexpr DWORD ZIP_ATTR_SYSTEM = 0x04;
constexpr DWORD ZIP_ATTR_DIRECTORY = 0x10;
constexpr DWORD ZIP_ATTR_ARCHIVE = 0x20;

struct ZipHandle;
using HZIP = ZipHandle*;

struct ZIPENTRY {
    int index = 0;
    std::string name;  // already made safe (see SanitizeZipItemName)
    DWORD attr = 0;
    std::time_t atime = 0;
    std::time_t ctime = 0;
    std::time_t mtime = 0;
    long long comp_size = 0;
    long long unc_size = 0;
};

// Opens the archive for reading with password; the base folder starts as the current
// directory. Null on failure (ZipLastResult tells why).
HZIP OpenZip(const std::string& path, const std::string& password);
// Folder that UnzipItem writes below; a "/" is appended when missing.
int SetUnzipBaseDir(HZIP hz, const std::string& dir);
// index -1: the item count goes into entry.index.
int GetZipItem(HZIP hz, int index, ZIPENTRY& entry);
// A folder item creates its folders; a file item creates its folders and the file below the
// base folder, replacing what was there only once the whole item read back correctly.
int UnzipItem(HZIP hz, int index, const std::string& name);
// A file item's bytes, inflated into memory; nothing is written. A folder item gives none.
int ReadZipItem(HZIP hz, int index, std::string& bytes);
int CloseZip(HZIP hz);
// The result of the last call above, process-wide.
int ZipLastResult();

// Drops a drive prefix, leading separators and everything up to the last ".." step, then any
// "." and empty steps; backslashes become "/". The result never climbs out of its folder.
std::string SanitizeZipItemName(const std::string& name);
