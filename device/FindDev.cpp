/*
 * Builds the device records from the catalogue and ties them to the HID collections present.
 * LoadDeviceCatalog takes the catalogue from items already unpacked, from the archive in memory or
 * from a new unpack, then tries to open every record. A record counts as connected only with both
 * a read and a write handle, which OpenDevice gets as a pair and CloseRecord gives up together.
 * After loading, OnDeviceChange keeps the same records up to date as interfaces arrive and go.
 */
#include "device/FindDev.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <sstream>

#include "device/ZipItem.h"
#include "platform/Files.h"
#include "platform/Hex.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserFiles.h"

namespace {

// OpenDevice and IsPresent both stop after this many collections, so they look at the same part of
// the list.
constexpr size_t kMaxCollections = 100;
// Input reports are read from the first page, and the link writes to the second; a device needs a
// collection on each.
constexpr std::uint16_t kInputUsagePage = 0xFF00;
constexpr std::uint16_t kFeatureUsagePage = 0xFF01;

// Vendor and product ID must match, and the product name too when the record asks for it, which
// tells apart devices that share their IDs.
bool BelongsTo(const DeviceRecord& r, const HidCollectionInfo& c) {
    return r.HasVendor(c.vendorId) && c.productId == r.Pid &&
           r.ProductNameMatches(CDuiString(c.productString));
}

namespace fs = std::filesystem;

// Only forward slashes split a path on every platform; with "cache\icons" left as it is, a POSIX
// system would see one single name.
fs::path Folder(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return fs::path(text);
}

// Compares whole path components, so "/a/icons2" is not inside "/a/icons" although the text begins
// alike. The folder itself counts as inside. The test looks at the names only, so callers resolve
// or normalise ".." beforehand. A trailing slash on the folder gives an empty last component,
// where the comparison stops.
bool IsInside(const fs::path& folder, const fs::path& path) {
    auto f = folder.begin(), p = path.begin();
    for (; f != folder.end() && !f->empty(); ++f, ++p)
        if (p == path.end() || *f != *p) return false;
    return true;
}

// Removes what an earlier archive left at an item's place, a file or a whole folder, so that
// one bad archive does not spoil every later start. Only a place inside the icons folder is
// touched; a link there is removed itself, never followed.
void ClearItemPlace(const fs::path& icons, const fs::path& place) {
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(icons, ec);
    // An empty name, "." or ".." would stand for a folder on the way rather than for an item in
    // it, and the removal below takes whole folders.
    if (ec || place.filename().empty() || place.filename() == "." || place.filename() == "..")
        return;
    // Only the parent is resolved. Links on the way are followed before the inside test, while the
    // last name stays unresolved, so a link there is still seen as a link.
    const fs::path parent = fs::weakly_canonical(place.parent_path(), ec);
    if (ec || !IsInside(root, parent)) return;
    const fs::path target = parent / place.filename();
    const fs::file_status st = fs::symlink_status(target, ec);
    if (ec || !fs::exists(st)) return;
    if (fs::is_directory(st))
        fs::remove_all(target, ec);
    else
        fs::remove(target, ec);
}

// The whole extracted item; nothing when it is not a file that reads to its end.
std::optional<std::string> ReadExtractedItem(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return ReadFileBytes(path);
}

// What the last complete unpack of the archive left, kept beside the items: the archive's size
// and a hash of its bytes, then each file item's size and name. While the archive and every
// item are unchanged, a start reads the catalogue from the items instead of unpacking again
// (which loads the zip and crypto libraries and rewrites every item).
constexpr char kUnpackedStamp[] = ".unpacked";
// The archive's item that holds the catalogue.
constexpr char kCatalogItem[] = "Ndevice.json";

// Gives the size and the hash in decimal with a space between, the first line of the stamp; an
// archive of zero bytes would give "0 14695981039346656037".
std::optional<std::string> ArchiveIdentity(const std::string& archive) {
    const std::optional<std::string> bytes = ReadFileBytes(archive);
    if (!bytes) return std::nullopt;
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    // The bytes must be unsigned: a negative char would be sign-extended in the XOR and change the
    // upper bits of the hash.
    for (unsigned char c : *bytes) hash = (hash ^ c) * 1099511628211ull;
    return std::to_string(bytes->size()) + " " + std::to_string(hash);
}

// The stamp's first line must equal the archive's identity, and each further line must describe a
// file still in place with the same size. Contents are not compared. A stamp without item lines
// does not count as current.
bool UnpackedItemsCurrent(const fs::path& icons, const std::string& stamp,
                          const std::string& identity) {
    std::istringstream in(stamp);
    std::string line;
    if (!std::getline(in, line) || line != identity) return false;
    bool any = false;
    while (std::getline(in, line)) {
        // Only the first space separates, so "1204 my icon.png" is size 1204 and the name "my
        // icon.png".
        const size_t space = line.find(' ');
        if (space == std::string::npos) return false;
        const std::string name = line.substr(space + 1);
        std::error_code ec;
        const fs::path item = icons / name;
        // The name comes from a file on disk, so one that leads out of the folder, such as "../x",
        // is refused. A link does not pass for a file either. The error code is tested last
        // because file_size sets it.
        if (name.empty() || !IsInside(icons, item.lexically_normal()) ||
            !fs::is_regular_file(fs::symlink_status(item, ec)) ||
            std::to_string(fs::file_size(item, ec)) != line.substr(0, space) || ec)
            return false;
        any = true;
    }
    return any;
}

// The catalogue loader's log: written from the start of an existing file, never created.
class CatalogLog {
public:
    // This mode does not shorten the file, so older text beyond the new lines stays. Without a
    // file the pointer is null and Line does nothing.
    explicit CatalogLog(const std::string& path) : f_(std::fopen(path.c_str(), "r+b")) {}
    ~CatalogLog() {
        if (f_) std::fclose(f_);
    }
    void Line(const std::string& text) {
        if (f_) std::fprintf(f_, "%s\n", text.c_str());
    }

private:
    std::FILE* f_;
};

}  // namespace

// The head is 26 characters long, which fits the buffer with its terminator. Masking to 16 bits
// keeps each ID at four digits, which the fixed positions in ParseDeviceInterfaceName depend on.
std::wstring DeviceInterfaceName(int vendorId, int productId, const std::string& node) {
    wchar_t head[40];
    std::swprintf(head, 40, L"\\\\?\\HID#VID_%04X&PID_%04X#", vendorId & 0xFFFF,
                  productId & 0xFFFF);
    return head + std::wstring(node.begin(), node.end());
}

bool ParseDeviceInterfaceName(const std::wstring& name, int& vendorId, int& productId) {
    // The IDs sit at fixed positions; a shorter name is not read past its end.
    if (name.size() < 25) return false;
    // These 17 characters are like "VID_1234&PID_ABCD": the vendor digits start at 4, the
    // ampersand is at 8 and the product digits start at 13.
    const std::wstring piece = name.substr(8, 17);
    if (piece.compare(0, 4, L"VID_") != 0 || piece[8] != L'&' || piece.compare(9, 4, L"PID_") != 0)
        return false;
    const std::wstring_view ids(piece);
    const auto vid = ParseHex(ids.substr(4, 4));
    const auto pid = ParseHex(ids.substr(13, 4));
    if (!vid || !pid) return false;
    // Both outputs are written only after both IDs have parsed; on failure the caller's values
    // stay as they were.
    vendorId = static_cast<int>(*vid);
    productId = static_cast<int>(*pid);
    return true;
}

FindDev::FindDev() : FindDev(FindDevPaths{}) {}

FindDev::FindDev(FindDevPaths paths) : paths_(std::move(paths)) {
    // The log path is settled once here, whereas SettingsFile looks up its default at each call.
    if (paths_.logFile.empty()) paths_.logFile = userfiles::ErrorLogFile();
}

FindDev::~FindDev() = default;

std::string FindDev::SettingsFile() const {
    return paths_.settingsFile.empty() ? userfiles::SettingsFile() : paths_.settingsFile;
}

bool FindDev::HasBleNameList() const {
    struct stat st;
    return ::stat(paths_.nameList.c_str(), &st) == 0;
}

// The return value carries no outcome; it is 0 whatever the list held.
int FindDev::LoadBleNames() {
    LoadBleNameList(Decryptor, paths_.nameList,
                    IniReadString(SettingsFile(), "Device", "NameListPassphrase"), BleNames);
    return 0;
}

// There are three ways to the catalogue, tried in this order: items whose stamp is current, the
// archive read in memory when there is no icons folder, and a full unpack. Each of them ends by
// trying to open every record's device.
void FindDev::LoadDeviceCatalog() {
    const fs::path icons = Folder(paths_.iconsFolder);
    const std::optional<std::string> identity = ArchiveIdentity(paths_.archive);
    const fs::path stampPath = icons / kUnpackedStamp;
    if (!paths_.iconsFolder.empty() && identity) {
        const std::optional<std::string> stamp = ReadFileBytes(stampPath.string());
        if (stamp && UnpackedItemsCurrent(icons, *stamp, *identity)) {
            if (const std::optional<std::string> bytes = ReadExtractedItem(paths_.extracted)) {
                std::istringstream in(*bytes);
                std::string error;
                // Parsed into locals first, so that a catalogue that fails here leaves the members
                // alone and the code goes on to the archive.
                std::vector<DeviceRecord> records;
                std::vector<CDuiString> typeNames;
                if (ReadCatalogJson(in, records, typeNames, &error)) {
                    TALQ_LOG(LogCat::Files, "device catalogue: unchanged since its last unpack");
                    Records = std::move(records);
                    TypeNames = std::move(typeNames);
                    for (DeviceRecord& r : Records) r.Connected = OpenDevice(r) ? 1 : 0;
                    return;
                }
            }
        }
    }
    std::error_code gone;
    // The stamp goes before any item is touched. If the unpack is cut short, no stamp vouches for
    // a half-written folder and the next start unpacks again.
    fs::remove(stampPath, gone);
    std::string unpacked;  // the stamp's item lines
    bool complete = true;
    const std::string password = IniReadString(SettingsFile(), "Device", "CatalogPassword");
    HZIP hz = OpenZip(paths_.archive, password);
    // Taken right after opening: when the archive did not open, nothing below sets the result
    // again, and this is the error that gets logged.
    int result = ZipLastResult();
    ZIPENTRY count;
    // Without a folder to unpack in (a user without a cache folder), the catalogue is read
    // from the archive itself: nothing is written.
    const bool inMemory = paths_.iconsFolder.empty();
    if (hz && inMemory) {
        // Index -1 asks about the archive as a whole; the entry's index field then holds the
        // number of entries.
        result = GetZipItem(hz, -1, count);
        const std::string wanted =
            fs::path(paths_.extracted.empty() ? kCatalogItem : paths_.extracted)
                .filename()
                .string();
        for (int i = 0; result == ZR_OK && i < count.index; ++i) {
            ZIPENTRY e;
            std::string bytes;
            if (GetZipItem(hz, i, e) != ZR_OK || fs::path(e.name).filename() != wanted ||
                ReadZipItem(hz, i, bytes) != ZR_OK)
                continue;
            std::istringstream in(bytes);
            std::string error;
            if (!ReadCatalogJson(in, Records, TypeNames, &error))
                TALQ_LOG(LogCat::Files, "device catalogue: " << error);
        }
        if (result != ZR_OK)
            TALQ_LOG(LogCat::Files, "device catalogue: cannot read, error " << result);
        CloseZip(hz);
        for (DeviceRecord& r : Records) r.Connected = OpenDevice(r) ? 1 : 0;
        return;
    }
    if (hz) {
        std::error_code made;
        fs::create_directories(Folder(paths_.iconsFolder), made);
        std::string base = paths_.iconsFolder;
        if (base.empty() || (base.back() != '\\' && base.back() != '/')) base += '\\';
        SetUnzipBaseDir(hz, base);
        result = GetZipItem(hz, -1, count);
    }
    CatalogLog log(paths_.logFile);
    if (result != ZR_OK) {
        TALQ_LOG(LogCat::Files, "device catalogue: cannot unpack, error " << result);
        log.Line("[1] ERROR:" + std::to_string(result));
    } else {
        TALQ_LOG(LogCat::Files, "device catalogue: unpacking, entries: " << count.index);
        for (int i = 0; i < count.index; ++i) {
            ZIPENTRY e;
            GetZipItem(hz, i, e);
            ClearItemPlace(icons, Folder(paths_.extracted));
            // A file item cannot land where a folder stands.
            std::error_code ec;
            if (!(e.attr & ZIP_ATTR_DIRECTORY) && !e.name.empty() && e.name.back() != '/' &&
                fs::is_directory(fs::symlink_status(icons / e.name, ec))) {
                ClearItemPlace(icons, icons / e.name);
            }
            // Cleared so that the number logged below does not come from some earlier call.
            errno = 0;
            const int zr = UnzipItem(hz, i, e.name);
            // Written for each item before its result is looked at, so this line alone is no sign
            // of a failure.
            log.Line("[2.1]ERROR:GetLastError:" + std::to_string(errno));
            if (zr != ZR_OK) {
                log.Line("[2.2] ERROR:zrt:" + std::to_string(zr));
                // A failed item costs the stamp but does not end the loop; the remaining entries
                // are still unpacked.
                complete = false;
                continue;
            }
            // Folder entries are left out because UnpackedItemsCurrent accepts regular files only.
            // Each line brings its own leading line break, as in "\n1204 Ndevice.json", so the
            // list can follow the identity directly.
            if (!(e.attr & ZIP_ATTR_DIRECTORY) && !e.name.empty() && e.name.back() != '/')
                unpacked += "\n" + std::to_string(e.unc_size) + " " + e.name;
            const std::optional<std::string> bytes = ReadExtractedItem(paths_.extracted);
            if (!bytes) {
                log.Line("[3] ERROR");
                complete = false;
                continue;
            }
            std::istringstream in(*bytes);
            std::string error;
            if (!ReadCatalogJson(in, Records, TypeNames, &error)) {
                TALQ_LOG(LogCat::Files, "device catalogue: " << error);
                complete = false;
            }
        }
        if (complete && identity && !unpacked.empty() && !paths_.iconsFolder.empty())
            WriteFileAtomic(stampPath.string(), *identity + unpacked + "\n");
    }
    if (hz) CloseZip(hz);
    for (DeviceRecord& r : Records) r.Connected = OpenDevice(r) ? 1 : 0;
}

// A link is made once and stays with its record through removal and reconnection. Keyboard records
// share one link; a record of another type gets its own.
void FindDev::AttachLink(DeviceRecord& record) {
    if (record.Link) return;
    record.Link = record.DevType == kDeviceTypeKeyboard
                      ? KeyboardLink
                      : std::make_shared<DeviceLink>(KeyBank::Mouse);
}

// Takes the first collection of each page that opens; a failed open lets the search go on to the
// next match. The record's handles and paths change only once both are open.
bool FindDev::OpenDevice(DeviceRecord& record) {
    AttachLink(record);
    const std::vector<HidCollectionInfo> all = HidEnumerate();
    HidHandle readHandle = kNoHidHandle, writeHandle = kNoHidHandle;
    const HidCollectionInfo* input = nullptr;
    const HidCollectionInfo* feature = nullptr;
    bool denied = false;
    for (size_t i = 0; i < all.size() && i < kMaxCollections; ++i) {
        const HidCollectionInfo& c = all[i];
        if (!BelongsTo(record, c) || c.usage != 1) continue;
        HidOpenError error = HidOpenError::None;
        if (c.usagePage == kInputUsagePage && !IsHidHandleOpen(readHandle)) {
            HidHandle h = HidTryOpen(c.path, HidAccess::Read, error);
            if (IsHidHandleOpen(h)) {
                readHandle = h;
                input = &c;
            }
        } else if (c.usagePage == kFeatureUsagePage && !IsHidHandleOpen(writeHandle)) {
            HidHandle h = HidTryOpen(c.path, HidAccess::Write, error);
            if (IsHidHandleOpen(h)) {
                writeHandle = h;
                feature = &c;
            }
        }
        // Remembers a refusal from any collection tried; it counts only if the pair is not
        // completed.
        denied = denied || error == HidOpenError::Denied;
        if (IsHidHandleOpen(readHandle) && IsHidHandleOpen(writeHandle)) {
            record.AccessDenied = 0;
            // Only the displayed device path is put in upper case. InputPath and FeaturePath keep
            // the enumerated spelling, because IsPresent compares them exactly.
            std::wstring path(c.path.begin(), c.path.end());
            for (wchar_t& ch : path) ch = static_cast<wchar_t>(std::towupper(ch));
            record.Connected = 1;
            record.DevicePath = CDuiString(path);
            record.ReadHandle = readHandle;
            record.WriteHandle = writeHandle;
            // The pointers refer into the local list, so what is needed later is copied into the
            // record here.
            record.InputCaps = *input;
            record.InputPath = input->path;
            record.FeaturePath = feature->path;
            // A mouse's link writes to its own collection; the keyboard's is pointed by the
            // shell, at the keyboard record it makes active.
            if (record.DevType != kDeviceTypeKeyboard) record.Link->UseHid(writeHandle);
            return true;
        }
    }
    record.AccessDenied = denied ? 1 : 0;
    // One collection alone is of no use; do not keep it open.
    if (IsHidHandleOpen(readHandle)) HidClose(readHandle);
    if (IsHidHandleOpen(writeHandle)) HidClose(writeHandle);
    return false;
}

// Enumerates afresh and needs both stored paths; a device that has lost one of its two collections
// counts as gone.
bool FindDev::IsPresent(const DeviceRecord& record) const {
    bool input = false, feature = false;
    const std::vector<HidCollectionInfo> all = HidEnumerate();
    for (size_t i = 0; i < all.size() && i < kMaxCollections; ++i) {
        if (!BelongsTo(record, all[i])) continue;
        input = input || all[i].path == record.InputPath;
        feature = feature || all[i].path == record.FeaturePath;
    }
    return input && feature;
}

void FindDev::CloseRecord(DeviceRecord& record) {
    record.Connected = 0;
    record.DevicePath.Empty();
    record.RemovalMarker = kRemovalMarkerRemoved;
    if (IsHidHandleOpen(record.ReadHandle)) HidClose(record.ReadHandle);
    // The link lets go before the handle is closed, so it does not keep a closed one. The
    // comparison matters for keyboards: their shared link may by now point at another record's
    // handle, which must stay.
    if (record.Link && record.Link->WriteHandle() == record.WriteHandle)
        record.Link->UseHid(kNoHidHandle);
    if (IsHidHandleOpen(record.WriteHandle)) HidClose(record.WriteHandle);
    record.ReadHandle = kNoHidHandle;
    record.WriteHandle = kNoHidHandle;
}

// Returns 1 only when a record was opened or closed. ChangeFlag is then 0 for an arrival and 1 for
// a removal; otherwise it keeps its value.
int FindDev::OnDeviceChange(WPARAM event, const DEV_BROADCAST_DEVICEINTERFACE* broadcast) {
    if (!broadcast) return 0;
    if (event == 0x8000 && OnDeviceArrival(*broadcast)) {
        ChangeFlag = 0;
        return 1;
    }
    if (event == 0x8004 && OnDeviceRemoval(*broadcast)) {
        ChangeFlag = 1;
        return 1;
    }
    return 0;
}

bool FindDev::OnDeviceArrival(const DEV_BROADCAST_DEVICEINTERFACE& b) {
    int vid = 0, pid = 0;
    if (b.dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        !ParseDeviceInterfaceName(b.dbcc_name, vid, pid))
        return false;
    for (DeviceRecord& r : Records) {
        // Connected records are passed over, so a second device with the same IDs can go to
        // another matching record.
        if (!r.HasVendor(vid) || r.Pid != pid || r.Connected) continue;
        // One message connects at most one record. If only one of the two collections is there
        // yet, opening fails and a later arrival message can try again.
        if (OpenDevice(r)) return true;
    }
    return false;
}

bool FindDev::OnDeviceRemoval(const DEV_BROADCAST_DEVICEINTERFACE& b) {
    int vid = 0, pid = 0;
    if (b.dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        !ParseDeviceInterfaceName(b.dbcc_name, vid, pid))
        return false;
    // A refused device that went is no longer there to be told about.
    for (DeviceRecord& r : Records) {
        if (!r.AccessDenied || !r.HasVendor(vid) || r.Pid != pid) continue;
        const std::vector<HidCollectionInfo> all = HidEnumerate();
        // The flag stays while a matching collection is still listed. Clearing it does not by
        // itself make the method return true.
        if (std::none_of(all.begin(), all.end(),
                         [&](const HidCollectionInfo& c) { return BelongsTo(r, c); }))
            r.AccessDenied = 0;
    }
    for (DeviceRecord& r : Records) {
        if (r.DevNames.empty() || !r.HasVendor(vid) || r.Pid != pid || r.Connected != 1) continue;
        if (IsPresent(r)) continue;  // another of its interfaces went away
        CloseRecord(r);
        return true;
    }
    return false;
}
