#include "device/DeviceRecord.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <istream>

#include <nlohmann/json.hpp>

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
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 16);
    // An ID never fits only in a long; out-of-range text matches nothing rather than wrapping.
    if (errno == ERANGE || v < 0 || v > 0x7FFFFFFF) return 0;
    return static_cast<int>(v);
}

namespace {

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
    if (has("DevType")) r.DevType = e["DevType"].get<int>();
    if (has("Pid")) r.Pid = ParseHexId(e["Pid"].get<std::string>());
    if (has("Vid")) {
        for (const CDuiString& piece : ListField(e["Vid"]))
            r.Vids.push_back(ParseHexId(DuiToUtf8(piece)));
    }
    if (has("isUSB")) r.isUSB = e["isUSB"].get<int>();
    if (has("DevName")) r.DevNames = ListField(e["DevName"]);
    if (has("UITextName")) r.UITextName = TextField(e["UITextName"]);
    if (has("NormalImage")) r.NormalImage = TextField(e["NormalImage"]);
    if (has("HotImage")) r.HotImage = TextField(e["HotImage"]);
    if (has("PushedImage")) r.PushedImage = TextField(e["PushedImage"]);
    if (has("DevFolder")) r.DevFolder = TextField(e["DevFolder"]);
    if (has("DevTypeString")) r.DevTypeString = TextField(e["DevTypeString"]);
    if (has("Width")) r.Width = e["Width"].get<int>();
    if (has("Height")) r.Height = e["Height"].get<int>();
    if (has("Padding")) {
        const nlohmann::json& p = e["Padding"];
        if (!p.is_array())
            throw nlohmann::json::type_error::create(302, "Padding is not an array", &p);
        // A short array leaves the missing sides at 0; extra numbers are ignored.
        for (size_t i = 0; i < r.Padding.size() && i < p.size(); ++i)
            r.Padding[i] = p[i].get<int>();
    }
    if (has("DevCmpStr")) r.DevCmpStr = e["DevCmpStr"].get<int>();
    if (has("DevNO")) r.DevNO = e["DevNO"].get<int>();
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
    }
}
