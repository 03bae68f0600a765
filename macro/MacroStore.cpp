#include "macro/MacroStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <set>

#include <malloc.h>

#include "macro/KeyCodes.h"
#include "macro/MacroFileText.h"
#include "platform/Files.h"
#include "platform/Guid.h"
#include "platform/Log.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"

using nlohmann::json;

namespace {

void LogError(const std::string& what) {
    TALQ_LOG(LogCat::Macro, "macro library: " << what);
}

// How a name counts for the unique-name search: -1 for the bare base, the leading integer
// of a rest that reads wholly as a decimal number, nothing otherwise.
std::optional<std::int32_t> NameCount(const std::wstring& name, const std::wstring& base) {
    if (name.compare(0, base.size(), base) != 0) return std::nullopt;
    const std::wstring rest = name.substr(base.size());
    if (rest.empty()) return -1;
    std::size_t i = 0;
    while (i < rest.size() && std::iswspace(static_cast<wint_t>(rest[i]))) ++i;
    bool neg = false;
    if (i < rest.size() && (rest[i] == L'+' || rest[i] == L'-')) neg = rest[i++] == L'-';
    const std::size_t intStart = i;
    while (i < rest.size() && rest[i] >= L'0' && rest[i] <= L'9') ++i;
    const std::size_t intDigits = i - intStart;
    std::size_t fracDigits = 0;
    if (i < rest.size() && rest[i] == L'.') {
        ++i;
        const std::size_t f = i;
        while (i < rest.size() && rest[i] >= L'0' && rest[i] <= L'9') ++i;
        fracDigits = i - f;
    }
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (i < rest.size() && (rest[i] == L'e' || rest[i] == L'E')) {
        std::size_t j = i + 1;
        if (j < rest.size() && (rest[j] == L'+' || rest[j] == L'-')) ++j;
        const std::size_t e = j;
        while (j < rest.size() && rest[j] >= L'0' && rest[j] <= L'9') ++j;
        if (j > e) i = j;
    }
    if (i != rest.size() || intDigits == 0) return std::nullopt;
    std::int64_t v = 0;
    for (std::size_t k = intStart; k < intStart + intDigits; ++k) {
        v = v * 10 + (rest[k] - L'0');
        if (v > 2147483648LL) return std::nullopt;
    }
    if (neg) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

CDuiString UniqueName(const std::vector<const CDuiString*>& names, const CDuiString& base) {
    std::set<std::int64_t> counted;
    for (const CDuiString* n : names) {
        if (auto c = NameCount(n->str(), base.str())) counted.insert(*c);
    }
    if (counted.empty()) return base;
    std::int64_t k = -1;
    while (counted.count(k)) ++k;
    if (k == -1) return base;
    return base + CDuiString(std::to_wstring(k));
}

// A group that comes in under a name the library already has is told apart by a number in
// brackets: "Gaming (2)", then "Gaming (3)".
CDuiString ImportedName(const std::vector<const CDuiString*>& names, const CDuiString& base) {
    auto taken = [&names](const CDuiString& name) {
        return std::any_of(names.begin(), names.end(), [&name](const CDuiString* n) { return *n == name; });
    };
    if (!taken(base)) return base;
    for (int k = 2;; ++k) {
        const CDuiString candidate = base + L" (" + CDuiString(std::to_wstring(k)) + L")";
        if (!taken(candidate)) return candidate;
    }
}

// Pauses between recorded keys come from a clock that neither jumps with the system time
// nor wraps at midnight.
std::int64_t SteadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr std::uint8_t kMaxHeldKeys = 9;

// From this size on a library gets the machinery that keeps its edits cheap on the UI thread
// whatever its size (the fast parser's groups kept for the snapshots, the saver's spare
// buffers); below it, copying the whole library at its first edit costs about a millisecond
// and the machinery only memory.
constexpr std::uintmax_t kLargeLibrary = 4u << 20;

}  // namespace

CMacroStore::CMacroStore() : CMacroStore(userfiles::MacroFolder()) {}

CMacroStore::CMacroStore(std::string baseFolder)
    : baseFolder_(std::move(baseFolder)),
      reader_(std::make_unique<MacroFileReader>()),
      freezer_(std::make_unique<MacroDocFreezer>()),
      clock_(SteadyMilliseconds) {
    configPath = Utf8ToDui(LibraryPath());
    reader_->SetFastParseFrom(kLargeLibrary);
}

CMacroStore::~CMacroStore() = default;

std::string CMacroStore::LibraryPath() const {
    return baseFolder_ + "/MacroData/macroConfig.json";
}
std::string CMacroStore::BackupPath() const {
    return LibraryPath() + ".bak";
}
std::string CMacroStore::BadCopyPath() const {
    return LibraryPath() + ".bad";
}
std::string CMacroStore::FactoryPath() const {
    // Below the user's folder the factory copy is the program's.
    return userfiles::FactoryCopyOf(baseFolder_ + "/MacroDataReset/macroConfigReset.json");
}

// ---------------------------------------------------------------- file

MacroResult CMacroStore::LoadMacroConfig() {
    FlushSaves();  // read what the last edit wrote
    configPath = Utf8ToDui(LibraryPath());
    loadFailed_ = true;  // until the whole file is read
    if (!reader_->ReadFile(LibraryPath())) return MacroResult::Fail("cannot open " + LibraryPath());
    json parsed;
    // The groups of the library read last go back to the reader, their parser reused.
    freezer_->Forget();
    try {
        reader_->Parse(parsed);
    } catch (const std::exception& e) {
        // Nothing usable: the library in memory stays, the file is kept aside before the
        // next save replaces it.
        keepBadCopy_ = true;
        LogError(e.what());
        return MacroResult::Fail(e.what());
    }
    std::vector<MacroGroupRecord> read;
    try {
        ParseMacroLibrary(parsed, read);
    } catch (const std::exception& e) {
        // Keep what was read whole, with a document that matches it; the rest of the file
        // survives in the ".bad" copy.
        keepBadCopy_ = true;
        LogError(e.what());
        if (parsed.is_object() && parsed.contains("MacroGrpInfo") &&
            parsed["MacroGrpInfo"].is_array()) {
            parsed["MacroGrpInfo"].erase(parsed["MacroGrpInfo"].begin() + read.size(),
                                         parsed["MacroGrpInfo"].end());
            if (read.empty()) parsed.erase("MacroGrpInfo");
            freezer_->Forget();
            doc = std::move(parsed);
        } else {
            groups = read;
            RebuildMacroJson();
        }
        groups = std::move(read);
        return MacroResult::Fail(e.what());
    }
    groups = std::move(read);
    const bool hadLibrary = !doc.is_null();
    DisposeJson(doc);
    // The previous library leaves millions of small blocks free; the allocator would merge
    // them at some later allocation, an edit's (about 20 ms for 1000 macros). They are
    // merged here, as part of the load, and what is free goes back to the system.
    if (hadLibrary) malloc_trim(0);
    doc = std::move(parsed);
    // The snapshots of the edits to come take the groups they leave alone from the parsed
    // file, their values made on the saver's thread: no edit copies the whole library. A small
    // library (read by the JSON library alone) is cheap to copy at its first edit: its text
    // goes now instead of staying resident for the whole run.
    freezer_->Loaded(reader_->ParsedGroups());
    if (!reader_->ParsedGroups()) reader_->Release();
    keepBadCopy_ = false;  // the file is whole again
    loadFailed_ = false;
    if (saver_) saver_->TakeOwedKeepAside(LibraryPath());
    return MacroResult::Ok();
}

std::string CMacroStore::SerializedDoc() const {
    return JsonText(doc);
}

MacroResult CMacroStore::SaveMacroConfig() {
    FlushSaves();  // an older text waiting in the background must not land after this one
    freezer_->Forget();  // doc may have been changed from outside
    // A copy of an unreadable library that the background could not make is made here.
    if (saver_ && !saver_->TakeOwedKeepAside(LibraryPath()).empty()) keepBadCopy_ = true;
    configPath = Utf8ToDui(LibraryPath());
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(LibraryPath()).parent_path(), ec);
    if (keepBadCopy_) {
        if (auto old = ReadFileBytes(LibraryPath())) {
            if (!WriteFileAtomic(BadCopyPath(), *old)) {
                return MacroResult::Fail("cannot keep the unreadable library as " + BadCopyPath());
            }
        }
        keepBadCopy_ = false;
    }
    WriteJsonText(doc, saveText_);
    if (!WriteFileAtomic(LibraryPath(), saveText_)) {
        LogError("cannot write " + LibraryPath());
        return MacroResult::Fail("cannot write " + LibraryPath());
    }
    return MacroResult::Ok();
}

MacroResult CMacroStore::SaveMacroConfigInBackground() {
    if (!saver_) return SaveMacroConfig();
    // doc may have been changed from outside, anywhere: the snapshots of its groups are
    // forgotten, and its text is made here at once (cheaper than a copy of all of it).
    freezer_->Forget();
    configPath = Utf8ToDui(LibraryPath());
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(LibraryPath()).parent_path(), ec);
    std::string text = saver_->TakeBuffer(LibraryPath());
    WriteJsonText(doc, text);
    std::string keepAside = keepBadCopy_ ? BadCopyPath() : std::string();
    keepBadCopy_ = false;  // the saver keeps the unreadable file before it replaces it
    saver_->Save(LibraryPath(), std::move(text), std::move(keepAside));
    return MacroResult::Ok();
}

MacroResult CMacroStore::SaveEdit() {
    if (!saver_) return SaveMacroConfig();
    configPath = Utf8ToDui(LibraryPath());
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(LibraryPath()).parent_path(), ec);
    // The snapshot shares every group the edit left alone with the snapshots before it; the
    // text is made from it on the saver's thread.
    auto snapshot = std::make_shared<const MacroDocSnapshot>(freezer_->Freeze(doc));
    std::string keepAside = keepBadCopy_ ? BadCopyPath() : std::string();
    keepBadCopy_ = false;  // the saver keeps the unreadable file before it replaces it
    saver_->SaveBuiltText(
        LibraryPath(), [snapshot](std::string& out) { WriteJsonText(*snapshot, out); },
        std::move(keepAside));
    return MacroResult::Ok();
}

void CMacroStore::StartBackgroundSaves(MacroSaver::FailureHandler onFailure) {
    StartBackgroundSaves(std::make_unique<MacroSaver>(std::move(onFailure)));
}

void CMacroStore::StartBackgroundSaves(std::unique_ptr<MacroSaver> saver) {
    FlushSaves();
    saver_ = std::move(saver);
    // Room for the texts of a large library, made on the saver's thread. A small library's
    // first save faults its few pages quickly on the caller's thread; readying two buffers for
    // it would keep twice its size resident for the whole run, saved or not.
    std::error_code ec;
    const auto size = std::filesystem::file_size(LibraryPath(), ec);
    if (saver_ && !ec && size >= kLargeLibrary)
        saver_->Prepare(static_cast<std::size_t>(size + size / 8));
}

void CMacroStore::FlushSaves() {
    if (saver_) saver_->Flush();
}

void CMacroStore::RebuildMacroJson() {
    freezer_->Forget();
    doc = json::object();
    if (groups.empty()) return;
    json arr = json::array();
    for (const auto& g : groups) arr.push_back(MacroGroupToJson(g));
    doc["MacroGrpInfo"] = std::move(arr);
}

bool CMacroStore::DocInStep() const {
    if (!doc.is_object()) return groups.empty() && doc.is_null();
    auto it = doc.find("MacroGrpInfo");
    if (it == doc.end()) return groups.empty();
    if (!it->is_array() || it->size() != groups.size()) return false;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const json& grp = (*it)[g];
        if (!grp.is_object()) return false;
        auto mi = grp.find("MacroInfo");
        const std::size_t n = groups[g].MacroInfo.size();
        if (mi == grp.end()) {
            if (n != 0) return false;
        } else if (!mi->is_array() || mi->size() != n) {
            return false;
        }
    }
    return true;
}

void CMacroStore::EnsureDocInStep() {
    // The pages may change groups directly; a document that no longer matches is rebuilt so
    // that an edit never lands on another group's entry.
    if (!DocInStep()) RebuildMacroJson();
    if (!doc.is_object()) doc = json::object();
}

json& CMacroStore::DocGroups() {
    EnsureDocInStep();
    json& arr = doc["MacroGrpInfo"];
    if (!arr.is_array()) arr = json::array();
    return arr;
}

MacroResult CMacroStore::UpdateMacroJson(int g, int m) {
    if (!HasMacro(g, m)) return MacroResult::Fail("no macro at that place");
    json& entry = DocGroups()[g]["MacroInfo"][m];
    entry["MacroName"] = NameToJson(editBuffer.MacroName);
    entry["MacroGuid"] = AnsiToUtf8(DuiToUtf8(editBuffer.MacroGuid).c_str());
    entry["ForbidView"] = editBuffer.ForbidView != 0;
    entry["macData"] = MacDataToJson(editBuffer.macData);
    freezer_->ChangedMacro(g, m);
    return SaveEdit();
}

// ---------------------------------------------------------------- lookups

bool CMacroStore::HasMacro(int g, int m) const {
    return HasGroup(g) && m >= 0 && m < static_cast<int>(groups[g].MacroInfo.size());
}

int CMacroStore::FindGroupByGuid(const CDuiString& guid) const {
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].GrpGuid == guid) return static_cast<int>(g);
    }
    return -1;
}

namespace {

// The steps and repeat rule a macro carries from one library to another.
bool SameSteps(const MacroDataBlock& a, const MacroDataBlock& b) {
    return a.rptType == b.rptType && a.macRpt == b.macRpt && a.num == b.num &&
           std::equal(std::begin(a.macSta), std::end(a.macSta), std::begin(b.macSta)) &&
           std::equal(std::begin(a.macVal), std::end(a.macVal), std::begin(b.macVal)) &&
           std::equal(std::begin(a.macDly), std::end(a.macDly), std::begin(b.macDly)) &&
           std::memcmp(a.extVal, b.extVal, sizeof a.extVal) == 0;
}

}  // namespace

int CMacroStore::FindSameGroup(const MacroGroupRecord& g) const {
    const int found = FindGroupByGuid(g.GrpGuid);
    if (found < 0 || g.GrpGuid.IsEmpty()) return -1;
    const auto& mine = groups[found].MacroInfo;
    if (mine.size() != g.MacroInfo.size()) return -1;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const MacroRecord &a = mine[i], &b = g.MacroInfo[i];
        if (a.MacroGuid != b.MacroGuid || a.MacroName != b.MacroName ||
            !SameSteps(a.macData, b.macData))
            return -1;
    }
    return found;
}

int CMacroStore::FindMacroByGuid(int g, const CDuiString& guid) const {
    if (!HasGroup(g)) return -1;
    const auto& list = groups[g].MacroInfo;
    for (std::size_t m = 0; m < list.size(); ++m) {
        if (list[m].MacroGuid == guid) return static_cast<int>(m);
    }
    return -1;
}

int CMacroStore::FindGroupByName(const CDuiString& name) const {
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].GrpName == name) return static_cast<int>(g);
    }
    return -1;
}

int CMacroStore::FindMacroByName(int g, const CDuiString& name) const {
    if (!HasGroup(g)) return -1;
    const auto& list = groups[g].MacroInfo;
    for (std::size_t m = 0; m < list.size(); ++m) {
        if (list[m].MacroName == name) return static_cast<int>(m);
    }
    return -1;
}

bool CMacroStore::LoadEditBuffer(int g, int m) {
    if (!HasMacro(g, m)) return false;
    editBuffer = groups[g].MacroInfo[m];
    return true;
}

MacroEventRow CMacroStore::MacroEventText(int i) const {
    MacroEventRow row;
    if (i < 0 || i >= kMacroMaxEvents) return row;
    const MacroDataBlock& b = editBuffer.macData;
    row.code = b.macVal[i];
    row.text = MacroEventRowText(b, i);
    row.state = b.macSta[i];
    row.delay = b.macDly[i];
    return row;
}

CDuiString CMacroStore::UniqueGroupName(const CDuiString& base) const {
    std::vector<const CDuiString*> names;
    for (const auto& g : groups) names.push_back(&g.GrpName);
    return UniqueName(names, base);
}

CDuiString CMacroStore::ImportedGroupName(const CDuiString& base) const {
    std::vector<const CDuiString*> names;
    for (const auto& g : groups) names.push_back(&g.GrpName);
    return ImportedName(names, base);
}

CDuiString CMacroStore::UniqueMacroName(int g, const CDuiString& base) const {
    std::vector<const CDuiString*> names;
    if (HasGroup(g)) {
        for (const auto& m : groups[g].MacroInfo) names.push_back(&m.MacroName);
    }
    return UniqueName(names, base);
}

CDuiString CMacroStore::NewGuidString() {
    return Utf8ToDui(::NewGuidString());
}

// ---------------------------------------------------------------- edits

MacroResult CMacroStore::AddGroup(const CDuiString& name, int after) {
    MacroGroupRecord grp;
    grp.GrpGuid = NewGuidString();
    grp.GrpName = name;
    json& arr = DocGroups();
    const int size = static_cast<int>(groups.size());
    const int at = groups.empty() ? 0 : std::clamp(after + 1, 0, size);
    json form = {{"GrpName", NameToJson(name)},
                 {"GrpGuid", AnsiToUtf8(DuiToUtf8(grp.GrpGuid).c_str())},
                 {"ForbidView", false}};
    groups.insert(groups.begin() + at, std::move(grp));
    arr.insert(arr.begin() + at, std::move(form));
    freezer_->Inserted(at);
    return SaveEdit();
}

MacroResult CMacroStore::AddMacro(int g, int after, const CDuiString& name) {
    if (!HasGroup(g)) return MacroResult::Fail("no group at that place");
    editBuffer = MacroRecord{};
    editBuffer.MacroGuid = NewGuidString();
    editBuffer.MacroName = name;
    json& grp = DocGroups()[g];
    auto& list = groups[g].MacroInfo;
    const int size = static_cast<int>(list.size());
    const int at = list.empty() ? 0 : std::clamp(after + 1, 0, size);
    list.insert(list.begin() + at, editBuffer);
    json& arr = grp["MacroInfo"];
    if (!arr.is_array()) arr = json::array();
    json form = {{"MacroName", NameToJson(name)},
                 {"MacroGuid", AnsiToUtf8(DuiToUtf8(editBuffer.MacroGuid).c_str())},
                 {"BindKeys", 0},
                 {"ForbidView", false},
                 {"macData", MacDataToJson(editBuffer.macData)}};
    arr.insert(arr.begin() + at, std::move(form));
    freezer_->InsertedMacro(g, at);
    return SaveEdit();
}

MacroResult CMacroStore::RenameGroup(int g, const CDuiString& name) {
    if (!HasGroup(g)) return MacroResult::Fail("no group at that place");
    json& arr = DocGroups();
    groups[g].GrpName = name;
    arr[g]["GrpName"] = NameToJson(name);
    freezer_->ChangedMembers(g);
    return SaveEdit();
}

MacroResult CMacroStore::RenameMacro(int g, int m, const CDuiString& name) {
    if (!HasMacro(g, m)) return MacroResult::Fail("no macro at that place");
    MacroRecord& macro = groups[g].MacroInfo[m];
    macro.MacroName = name;
    if (editBuffer.MacroGuid == macro.MacroGuid) {
        editBuffer.MacroName = name;
        macro = editBuffer;
    } else {
        // The buffer shows another macro: write this one's entry without disturbing it.
        MacroRecord shown = std::move(editBuffer);
        editBuffer = macro;
        MacroResult r = UpdateMacroJson(g, m);
        editBuffer = std::move(shown);
        return r;
    }
    return UpdateMacroJson(g, m);
}

MacroResult CMacroStore::DeleteGroup(int g) {
    if (!HasGroup(g)) return MacroResult::Fail("no group at that place");
    json& arr = DocGroups();
    arr.erase(arr.begin() + g);
    groups.erase(groups.begin() + g);
    freezer_->Erased(g);
    if (groups.empty()) doc.erase("MacroGrpInfo");
    return SaveEdit();
}

MacroResult CMacroStore::DeleteMacro(int g, int m) {
    if (!HasGroup(g)) return MacroResult::Fail("no group at that place");
    if (groups[g].MacroInfo.empty())
        return MacroResult::Fail("the group holds no macro", MacroError::GroupEmpty);
    if (!HasMacro(g, m)) return MacroResult::Fail("no macro at that place");
    json& arr = DocGroups()[g]["MacroInfo"];
    arr.erase(arr.begin() + m);
    groups[g].MacroInfo.erase(groups[g].MacroInfo.begin() + m);
    freezer_->ErasedMacro(g, m);
    return SaveEdit();
}

namespace {
// Edits of steps and repeat rule work on the edit buffer; make sure it holds macro (g, m).
void TakeMacroIntoBuffer(MacroRecord& buffer, const MacroRecord& macro) {
    if (buffer.MacroGuid != macro.MacroGuid) buffer = macro;
}
}  // namespace

MacroResult CMacroStore::SetLoopMode(int g, int m, MacroLoopMode mode, int count) {
    if (!HasMacro(g, m)) return MacroResult::Fail("no macro at that place");
    MacroRecord& macro = groups[g].MacroInfo[m];
    TakeMacroIntoBuffer(editBuffer, macro);
    std::uint8_t t = editBuffer.macData.rptType;
    if (mode == MacroLoopMode::UntilRelease) {
        t = static_cast<std::uint8_t>((t & ~0x07u) + kMacRptWhileHeld);
    } else if (mode == MacroLoopMode::UntilClick) {
        t = static_cast<std::uint8_t>((t & ~0x07u) + kMacRptUntilClick);
    } else {
        t = static_cast<std::uint8_t>(t & ~0x0Bu);
    }
    editBuffer.macData.rptType = t;
    editBuffer.macData.macRpt = static_cast<std::uint16_t>(count);
    macro = editBuffer;
    return UpdateMacroJson(g, m);
}

MacroResult CMacroStore::InsertMacroEvent(int g, int m, int pos, const MacroEventRow& row) {
    if (!HasMacro(g, m)) return MacroResult::Fail("no macro at that place");
    MacroRecord& macro = groups[g].MacroInfo[m];
    TakeMacroIntoBuffer(editBuffer, macro);
    MacroDataBlock& b = editBuffer.macData;
    const int n = b.num;
    if (n >= kMacroMaxEvents)
        return MacroResult::Fail("the macro holds the most steps it can", MacroError::TooManySteps);
    if (pos < 0 || pos > n) return MacroResult::Fail("step position out of range");
    const std::size_t tail = static_cast<std::size_t>(n - pos);
    std::memmove(&b.macSta[pos + 1], &b.macSta[pos], tail * sizeof b.macSta[0]);
    std::memmove(&b.macVal[pos + 1], &b.macVal[pos], tail * sizeof b.macVal[0]);
    std::memmove(&b.extVal[pos + 1], &b.extVal[pos], tail * sizeof b.extVal[0]);
    std::memmove(&b.macDly[pos + 1], &b.macDly[pos], tail * sizeof b.macDly[0]);
    b.macVal[pos] = static_cast<std::uint8_t>(row.code);
    b.macSta[pos] = static_cast<std::uint8_t>(row.state);
    b.macDly[pos] = row.delay;
    b.extVal[pos][0] = 0;
    b.extVal[pos][1] = 0;
    b.num = static_cast<std::uint16_t>(n + 1);
    if (b.macVal[pos] == kMacEvMove) {
        ParseMoveText(row.text, b.extVal[pos][0], b.extVal[pos][1]);
        ++b.numXY;
    }
    macro = editBuffer;
    return UpdateMacroJson(g, m);
}

namespace {
// Removes the parameter block of a deleted lighting or data event: the later events of that
// kind name blocks one place lower, their blocks move down, and the last one in use is
// cleared. Indices outside the block table are left as they are.
template <std::size_t Count, std::size_t Size>
void DropEventBlock(MacroDataBlock& b, std::uint8_t (&blocks)[Count][Size], std::uint8_t& counter,
                    std::uint8_t code, int pos, int n) {
    const int inUse = counter;
    if (counter > 0) --counter;
    for (int j = pos + 1; j < n; ++j) {
        if (b.macVal[j] != code) continue;
        const unsigned k = b.extVal[j][0];
        if (k < 1 || k >= Count) continue;
        std::memcpy(blocks[k - 1], blocks[k], Size);
        b.extVal[j][0] = static_cast<std::uint16_t>(k - 1);
    }
    if (inUse > 0) {
        const std::size_t last =
            std::min<std::size_t>(static_cast<std::size_t>(inUse - 1), Count - 1);
        std::memset(blocks[last], 0, Size);
    }
}

void Decrement(std::uint16_t& counter) {
    if (counter > 0) --counter;
}
}  // namespace

MacroResult CMacroStore::DeleteMacroEvent(int g, int m, int pos) {
    if (!HasMacro(g, m)) return MacroResult::Fail("no macro at that place");
    MacroRecord& macro = groups[g].MacroInfo[m];
    TakeMacroIntoBuffer(editBuffer, macro);
    MacroDataBlock& b = editBuffer.macData;
    const int n = std::min<int>(b.num, kMacroMaxEvents);
    if (n > 0) {
        if (pos < 0 || pos >= n) return MacroResult::Fail("step position out of range");
        b.num = static_cast<std::uint16_t>(n - 1);
        switch (b.macVal[pos]) {
            case kMacEvMove:
                Decrement(b.numXY);
                break;
            case kMacEvWheel:
                Decrement(b.numWhl);
                break;
            case kMacEvDpi:
                Decrement(b.numCpi);
                break;
            case kMacEvMedia:
                Decrement(b.numMedia);
                break;
            case kMacEvLed:
                DropEventBlock(b, b.ledBlocks, b.numLed, kMacEvLed, pos, n);
                break;
            case kMacEvDataBlock:
                DropEventBlock(b, b.dataBlocks, b.numBlk, kMacEvDataBlock, pos, n);
                break;
            default:
                break;
        }
        const std::size_t tail = static_cast<std::size_t>(n - 1 - pos);
        std::memmove(&b.macSta[pos], &b.macSta[pos + 1], tail * sizeof b.macSta[0]);
        std::memmove(&b.macVal[pos], &b.macVal[pos + 1], tail * sizeof b.macVal[0]);
        std::memmove(&b.extVal[pos], &b.extVal[pos + 1], tail * sizeof b.extVal[0]);
        std::memmove(&b.macDly[pos], &b.macDly[pos + 1], tail * sizeof b.macDly[0]);
        b.macSta[n - 1] = 0;
        b.macVal[n - 1] = 0;
        b.extVal[n - 1][0] = 0;
        b.extVal[n - 1][1] = 0;
        b.macDly[n - 1] = 0;
    }
    macro = editBuffer;
    return UpdateMacroJson(g, m);
}

MacroResult CMacroStore::ChangeMacroEvent(int g, int m, int pos, const MacroEventRow& row) {
    if (!HasMacro(g, m)) return MacroResult::Fail("no macro at that place");
    MacroRecord& macro = groups[g].MacroInfo[m];
    TakeMacroIntoBuffer(editBuffer, macro);
    MacroDataBlock& b = editBuffer.macData;
    if (pos < 0 || pos >= std::min<int>(b.num, kMacroMaxEvents)) {
        return MacroResult::Fail("step position out of range");
    }
    const bool wasMove = b.macVal[pos] == kMacEvMove;
    b.macVal[pos] = static_cast<std::uint8_t>(row.code);
    b.macSta[pos] = static_cast<std::uint8_t>(row.state);
    b.macDly[pos] = row.delay;
    b.extVal[pos][0] = 0;
    b.extVal[pos][1] = 0;
    const bool isMove = b.macVal[pos] == kMacEvMove;
    if (isMove) ParseMoveText(row.text, b.extVal[pos][0], b.extVal[pos][1]);
    if (wasMove && !isMove) Decrement(b.numXY);
    if (isMove && !wasMove) ++b.numXY;
    macro = editBuffer;
    return UpdateMacroJson(g, m);
}

// ---------------------------------------------------------------- import, export, reset

MacroResult CMacroStore::ExportMacroGroup(int g, const std::string& path) const {
    if (!HasGroup(g)) return MacroResult::Fail("no group at that place");
    if (path.empty()) return MacroResult::Fail("no file chosen");
    json copy;
    if (DocInStep() && doc.is_object() && doc.contains("MacroGrpInfo")) {
        copy = doc["MacroGrpInfo"][g];
    } else {
        copy = MacroGroupToJson(groups[g]);
    }
    if (auto it = copy.find("MacroInfo"); it != copy.end() && it->is_array()) {
        for (auto& macro : *it) {
            if (!macro.is_object()) continue;
            macro["BindKeys"] = 0;
            macro.erase("BindKeysInfo");
        }
    }
    if (!WriteFileAtomic(path, JsonText(copy))) {
        return MacroResult::Fail("cannot write " + path);
    }
    return MacroResult::Ok();
}

// The import saves at once: the groups are taken only once the file holds them.
MacroResult CMacroStore::ImportMacroGroup(int position, const std::vector<std::string>& paths) {
    if (paths.empty()) return MacroResult::Fail("no file chosen");
    EnsureDocInStep();
    json next = doc;
    json& arr = next["MacroGrpInfo"];
    if (!arr.is_array()) arr = json::array();
    // Names already taken, the groups of this import included, so that two files of one
    // choice never give two groups of the same name.
    std::vector<CDuiString> added;
    int count = 0;
    for (const std::string& path : paths) {
        if (!reader_->ReadFile(path)) {
            LogError("cannot open " + path + ", skipped");
            continue;
        }
        try {
            json group;
            reader_->Parse(group);
            if (!group.is_object() || !group.contains("GrpName")) continue;
            std::vector<const CDuiString*> names;
            for (const auto& g : groups) names.push_back(&g.GrpName);
            for (const auto& n : added) names.push_back(&n);
            CDuiString name = ImportedName(names, ReadJsonName(group["GrpName"]));
            group["GrpName"] = NameToJson(name);
            group["GrpGuid"] = AnsiToUtf8(DuiToUtf8(NewGuidString()).c_str());
            if (!group.contains("ForbidView")) group["ForbidView"] = 0;
            group["bEncrypt"] = 0;
            ParseMacroGroup(group);  // the whole group must read back before it is added
            const int size = static_cast<int>(arr.size());
            const int at = std::clamp(position, 0, size);
            arr.insert(arr.begin() + at, std::move(group));
            added.push_back(name);
            ++count;
        } catch (const std::exception& e) {
            LogError(path + ": " + e.what());
            return MacroResult::Fail(path + ": " + e.what());
        }
    }
    if (count == 0) return MacroResult::Ok();
    std::vector<MacroGroupRecord> read;
    try {
        ParseMacroLibrary(next, read);
    } catch (const std::exception& e) {
        return MacroResult::Fail(e.what());
    }
    std::swap(doc, next);
    MacroResult saved = SaveMacroConfig();
    if (!saved) {
        std::swap(doc, next);
        return saved;
    }
    groups = std::move(read);
    return MacroResult::Ok();
}

MacroResult CMacroStore::ResetMacroConfig() {
    FlushSaves();  // the backup takes the library as the last edit left it
    if (auto factory = ReadFileBytes(FactoryPath())) {
        if (auto current = ReadFileBytes(LibraryPath())) {
            if (!WriteFileAtomic(BackupPath(), *current)) {
                return MacroResult::Fail("cannot write " + BackupPath());
            }
            keepBadCopy_ = false;  // the backup holds it now
            if (saver_) saver_->TakeOwedKeepAside(LibraryPath());
        }
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(LibraryPath()).parent_path(), ec);
        if (!WriteFileAtomic(LibraryPath(), *factory)) {
            return MacroResult::Fail("cannot write " + LibraryPath());
        }
    } else {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(LibraryPath()).parent_path(), ec);
        if (!WriteFileAtomic(BackupPath(), SerializedDoc())) {
            return MacroResult::Fail("cannot write " + BackupPath());
        }
        json before = doc;
        if (doc.is_object()) doc.erase("MacroGrpInfo");
        MacroResult saved = SaveMacroConfig();
        if (!saved) {
            doc = std::move(before);
            return saved;
        }
    }
    return LoadMacroConfig();
}

// ---------------------------------------------------------------- recording

void CMacroStore::SetClockForTests(std::function<std::int64_t()> clock) {
    clock_ = clock ? std::move(clock) : std::function<std::int64_t()>(SteadyMilliseconds);
}

void CMacroStore::BeginRecording() {
    editBuffer.macData = MacroDataBlock{};
    keyState.heldCount = 0;
    std::fill(std::begin(keyState.heldScan), std::end(keyState.heldScan), 0);
    recordCursor = 0;
    // A new recording owes nothing to the last one: its first key is never taken for the
    // repeat of the key that ended the last recording, and pauses count from now.
    lastScan_ = 0;
    lastMessage_ = 0;
    lastKeyTime_ = clock_();
    lastDelay_ = 0;
}

CDuiString CMacroStore::RecordKeyEvent(unsigned message, std::uint32_t scanCode) {
    if (scanCode == lastScan_ && message == lastMessage_) return CDuiString(L"Error");
    const int c = recordCursor;
    // A macro of only events that cost the device nothing could otherwise run off the arrays.
    if (c < 0 || c >= kMacroMaxEvents) return CDuiString(L"Over");
    MacroDataBlock& b = editBuffer.macData;
    const bool down = message == kMsgKeyDown || message == kMsgSysKeyDown;
    const bool up = message == kMsgKeyUp || message == kMsgSysKeyUp;
    if (!down && !up) return CDuiString(L"Error");
    const std::int32_t scan = static_cast<std::int32_t>(scanCode);
    int& held = keyState.heldCount;
    held = std::clamp(held, 0, static_cast<int>(kMaxHeldKeys));
    if (down) {
        // A tenth key held at once is not recorded, so its release is not expected either.
        if (held >= kMaxHeldKeys) return CDuiString(L"Error");
        keyState.heldScan[held++] = scan;
        b.macSta[c] = kMacStaPress;
    } else {
        int at = -1;
        for (int i = 0; i < held; ++i) {
            if (keyState.heldScan[i] == scan) {
                at = i;
                break;
            }
        }
        if (at < 0) return CDuiString(L"Error");
        for (int i = at; i + 1 < held; ++i) keyState.heldScan[i] = keyState.heldScan[i + 1];
        keyState.heldScan[--held] = 0;
        b.macSta[c] = kMacStaRelease;
    }
    b.macVal[c] = ScanCodeToHidUsage(scanCode);

    const std::int64_t now = clock_();
    std::int64_t delay = now - lastKeyTime_;
    if (delay < 0) delay += 86'400'000LL;  // a clock of the day that passed midnight
    delay = std::clamp<std::int64_t>(delay, 0, 50'000);
    lastKeyTime_ = now;
    lastDelay_ = static_cast<std::int32_t>(delay);

    if (c == 0) {
        b.macDly[0] = 20;
    } else {
        b.macDly[c - 1] = lastDelay_;
        b.macDly[c] = 20;
    }
    b.extVal[c][0] = 0;
    b.extVal[c][1] = 0;
    b.num = static_cast<std::uint16_t>(c);
    recordCursor = c + 1;
    if (::MacroExceedsDeviceMemory(b)) return CDuiString(L"Over");
    lastScan_ = scanCode;
    lastMessage_ = message;
    return ScanCodeToKeyName(scanCode);
}

MacroResult CMacroStore::FinishRecording(int g, int m) {
    recordHook = 0;
    if (!HasMacro(g, m)) return MacroResult::Fail("no macro at that place");
    MacroDataBlock& b = editBuffer.macData;
    b.num = static_cast<std::uint16_t>(std::clamp(recordCursor, 0, kMacroMaxEvents));
    b.numXY = b.numWhl = b.numCpi = b.numMedia = 0;
    b.macRpt = 1;
    MacroRecord& macro = groups[g].MacroInfo[m];
    if (editBuffer.MacroGuid != macro.MacroGuid) {
        // The recording belongs to macro (g, m) even when the buffer was loaded from another.
        MacroDataBlock recorded = b;
        editBuffer = macro;
        editBuffer.macData = recorded;
    }
    macro = editBuffer;
    const unsigned mode = editBuffer.macData.rptType;
    const MacroLoopMode loop = mode == 0   ? MacroLoopMode::UntilRelease
                               : mode == 1 ? MacroLoopMode::UntilClick
                                           : MacroLoopMode::Times;
    return SetLoopMode(g, m, loop, 1);
}
