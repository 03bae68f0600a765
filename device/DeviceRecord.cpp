#include "device/DeviceRecord.h"

#include <algorithm>
#include <cstdint>
#include <ios>
#include <istream>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/Hex.h"
#include "platform/JsonNumber.h"
#include "platform/StringHelpers.h"
#include "platform/TextCodec.h"

bool DeviceRecord::HasVendor(int vid) const {
    return std::find(Vids.begin(), Vids.end(), vid) != Vids.end();
}

bool DeviceRecord::ProductNameMatches(const CDuiString& product) const {
    if (DevCmpStr != 1) return true;
    return std::find(DevNames.begin(), DevNames.end(), product) != DevNames.end();
}

int ParseHexId(const std::string& text) {
    // Blanks around a piece of a list are not part of the ID.
    const size_t from = text.find_first_not_of(" \t");
    if (from == std::string::npos) return 0;
    const size_t to = text.find_last_not_of(" \t");
    // Out-of-range text matches nothing rather than wrapping.
    return static_cast<int>(
        ParseHex(std::string_view(text).substr(from, to - from + 1), 0x7FFFFFFF,
                 HexPrefix::Optional)
            .value_or(0));
}

namespace {

// Numbers are read by the macro library's rule (booleans 0 or 1, fractions cut); a value
// beyond an int is held at the nearest limit instead of wrapping.
int CatalogInt(const nlohmann::json& v) {
    // The rule's 64-bit result would wrap an unsigned number above its range.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    const std::int64_t x = ReadJsonNumber(v);
    return static_cast<int>(std::clamp<std::int64_t>(x, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

CDuiString TextField(const nlohmann::json& v) {
    return Utf8ToDui(Utf8ToAnsi(v.get<std::string>().c_str()));
}

std::vector<CDuiString> ListField(const nlohmann::json& v) {
    return SplitString(Utf8ToDui(v.get<std::string>()), L",");
}

DeviceRecord RecordFromJson(const nlohmann::json& e) {
    DeviceRecord r;
    if (!e.is_object())
        throw nlohmann::json::type_error::create(305, "a device entry is not an object", &e);
    auto has = [&](const char* key) { return e.contains(key); };
    if (has("DevType")) r.DevType = CatalogInt(e["DevType"]);
    if (has("Pid")) r.Pid = ParseHexId(e["Pid"].get<std::string>());
    if (has("Vid")) {
        for (const CDuiString& piece : ListField(e["Vid"]))
            r.Vids.push_back(ParseHexId(DuiToUtf8(piece)));
    }
    if (has("isUSB")) r.isUSB = CatalogInt(e["isUSB"]);
    if (has("DevName")) r.DevNames = ListField(e["DevName"]);
    if (has("UITextName")) r.UITextName = TextField(e["UITextName"]);
    if (has("NormalImage")) r.NormalImage = TextField(e["NormalImage"]);
    if (has("HotImage")) r.HotImage = TextField(e["HotImage"]);
    if (has("PushedImage")) r.PushedImage = TextField(e["PushedImage"]);
    if (has("DevFolder")) r.DevFolder = TextField(e["DevFolder"]);
    if (has("DevTypeString")) r.DevTypeString = TextField(e["DevTypeString"]);
    if (has("Width")) r.Width = CatalogInt(e["Width"]);
    if (has("Height")) r.Height = CatalogInt(e["Height"]);
    if (has("Padding")) {
        const nlohmann::json& p = e["Padding"];
        if (!p.is_array())
            throw nlohmann::json::type_error::create(302, "Padding is not an array", &p);
        // A short array leaves the missing sides at 0; extra numbers are ignored.
        for (size_t i = 0; i < r.Padding.size() && i < p.size(); ++i)
            r.Padding[i] = CatalogInt(p[i]);
    }
    if (has("DevCmpStr")) r.DevCmpStr = CatalogInt(e["DevCmpStr"]);
    if (has("DevNO")) r.DevNO = CatalogInt(e["DevNO"]);
    return r;
}

}  // namespace

bool ReadCatalogJson(std::istream& in, std::vector<DeviceRecord>& records,
                     std::vector<CDuiString>& typeNames, std::string* error) {
    try {
        nlohmann::json doc;
        in >> doc;
        records.clear();
        typeNames.clear();
        const nlohmann::json& list = doc.at("NDevice");
        if (!list.is_array())
            throw nlohmann::json::type_error::create(302, "NDevice is not an array", &list);
        for (const nlohmann::json& e : list) {
            DeviceRecord r = RecordFromJson(e);
            if (std::find(typeNames.begin(), typeNames.end(), r.DevTypeString) == typeNames.end())
                typeNames.push_back(r.DevTypeString);
            records.push_back(std::move(r));
        }
        return true;
    } catch (const nlohmann::json::exception& ex) {
        if (error) *error = ex.what();
        return false;
    } catch (const std::ios_base::failure& ex) {
        // The stream library reports some read errors by throwing; a failed read, not a crash.
        if (error) *error = ex.what();
        return false;
    }
}
