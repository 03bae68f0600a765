/*
 * Copies whole mouse configurations between files: export adds the mouse's name to the current
 * one, while import and reset put another file in its place. Both replacements first parse the
 * file into a throwaway CMouseConfig, so one that fails to parse never reaches the current file.
 * They then write the bytes exactly as read. No configuration already loaded is touched, so the
 * caller has to load the file again to see the change.
 */
#include "mouse/MouseTransfer.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "mouse/MouseConfig.h"
#include "mouse/MouseJson.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

using nlohmann::json;

namespace {

std::string FilePath(const CDuiString& path) {
    return ResolvePathNoCase(DuiToUtf8(path));
}

MouseImportResult Refuse(MouseRefusal why, std::string reason) {
    MouseImportResult r;
    r.status = MouseImportStatus::Refused;
    r.refusal = why;
    r.reason = std::move(reason);
    return r;
}

// "MouseName" as code units; false when it is missing or holds something other than numbers
// that fit a code unit (fractions are cut to their integer part).
bool ReadMouseName(const json& doc, std::vector<std::uint16_t>& units) {
    auto it = doc.find("MouseName");
    if (it == doc.end() || !it->is_array()) return false;
    for (const json& elem : *it) {
        if (!elem.is_number()) return false;
        const double d = elem.get<double>();
        // The range is checked before the cast because converting a double that does not fit is
        // undefined. 65535.9 passes and becomes 65535; -0.5 is refused.
        if (!std::isfinite(d) || d < 0 || d >= 65536.0) return false;
        units.push_back(static_cast<std::uint16_t>(d));
    }
    return true;
}

}  // namespace

MouseExportStatus ExportMouseConfigFile(const CDuiString& configPath, const CDuiString& mouseName,
                                        const CDuiString& targetPath) {
    if (targetPath.IsEmpty()) return MouseExportStatus::NoTarget;
    auto bytes = ReadFileBytes(FilePath(configPath));
    if (!bytes) return MouseExportStatus::ConfigUnreadable;
    // With exceptions switched off, a syntax error comes back as a discarded value, which the next
    // line tests.
    json doc = json::parse(*bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return MouseExportStatus::ConfigInvalid;

    json name = json::array();
    // Stored as numbers, one per UTF-16 unit ("A" is 65), the form ReadMouseName expects on
    // import.
    for (std::uint16_t unit : WideToUtf16Units(mouseName.str())) name.push_back(unit);
    // Replaces a MouseName the configuration may already hold, for instance from an earlier
    // import, which copies the file with its name.
    doc["MouseName"] = std::move(name);
    if (!WriteFileAtomic(FilePath(targetPath), MouseJsonText(doc))) {
        return MouseExportStatus::WriteFailed;
    }
    return MouseExportStatus::Exported;
}

MouseImportResult ImportMouseConfigFile(const CDuiString& mouseName, const CDuiString& chosenPath,
                                        const CDuiString& configPath) {
    MouseImportResult result;
    // No file chosen is not a refusal: the result goes back with its default status and no reason.
    if (chosenPath.IsEmpty()) return result;
    auto bytes = ReadFileBytes(FilePath(chosenPath));
    if (!bytes) {
        result.reason = "cannot read the chosen file";
        return result;
    }

    json doc = json::parse(*bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return Refuse(MouseRefusal::NotJson, "not a JSON object");
    std::vector<std::uint16_t> units;
    if (!ReadMouseName(doc, units)) return Refuse(MouseRefusal::NoMouseName, "no usable MouseName");
    const CDuiString fileName(Utf16UnitsToWide(units));
    // Names that differ only in case count as the same mouse.
    if (fileName.CompareNoCase(mouseName.GetData()) != 0) {
        MouseImportResult r = Refuse(MouseRefusal::OtherMouse, "made for another mouse");
        r.fileMouseName = fileName;
        r.hasFileMouseName = true;
        return r;
    }

    // The file must read as a whole configuration before it may replace the current one.
    CMouseConfig probe;
    auto config = doc.find("mouseconfig");
    // The order matters: mouseconfig must be known to be an object before the trial parse runs.
    if (config == doc.end() || !config->is_object() || !probe.ParseConfigJson(doc)) {
        return Refuse(MouseRefusal::Incomplete, "not a complete mouse configuration");
    }

    if (!WriteFileAtomic(FilePath(configPath), *bytes)) {
        result.status = MouseImportStatus::WriteFailed;
        result.reason = "cannot write the configuration file";
        return result;
    }
    result.status = MouseImportStatus::Imported;
    return result;
}

// False alone does not tell the cause: writeFailed is set only when the reset file was good but
// could not be written over the current one. The pointer may be null.
bool ResetMouseConfigFile(const CDuiString& deviceFolder, bool* writeFailed) {
    if (writeFailed) *writeFailed = false;
    auto bytes = ReadFileBytes(FilePath(MouseResetConfigFile(deviceFolder)));
    if (!bytes) return false;
    json doc = json::parse(*bytes, nullptr, false);
    CMouseConfig probe;
    if (doc.is_discarded() || !doc.is_object() || !probe.ParseConfigJson(doc)) return false;
    const bool written = WriteFileAtomic(FilePath(MouseConfigFile(deviceFolder)), *bytes);
    if (writeFailed) *writeFailed = !written;
    return written;
}
