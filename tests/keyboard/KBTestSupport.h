#pragma once
// A keyboard folder in a temporary directory, filled per test, and the example keyboard's
// folder in the source tree.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "keyboard/KBConfig.h"
#include "platform/TextCodec.h"
#include "tests/platform/TempDir.h"

class KBFolder {
public:
    KBFolder() { std::filesystem::create_directories(dir_.path() + "/Config"); }
    CDuiString Folder() const { return Utf8ToDui(dir_.path()); }
    std::string Path(const std::string& name) const { return dir_.path() + "/Config/" + name; }
    CDuiString DuiPath(const std::string& name) const { return Utf8ToDui(Path(name)); }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    void WriteJson(const std::string& name, const nlohmann::json& doc) const {
        Write(name, doc.dump(4));
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

private:
    TempDir dir_;
};

// Removes element i of an array.
// A 41-byte command report as the keyboard sees it, sequence number blank: command, sub-command,
// address, then the length (the payload's own unless given) and the payload.
inline std::vector<std::uint8_t> CommandReport(int command, int sub, int address,
                                               const std::vector<std::uint8_t>& payload,
                                               int length = -1) {
    std::vector<std::uint8_t> r(41, 0);
    r[0] = 6;
    r[2] = 1;
    r[3] = static_cast<std::uint8_t>(command);
    r[5] = static_cast<std::uint8_t>(sub);
    r[6] = static_cast<std::uint8_t>(address & 0xFF);
    r[7] = static_cast<std::uint8_t>(address >> 8);
    r[8] = static_cast<std::uint8_t>(length < 0 ? payload.size() : length);
    std::copy(payload.begin(), payload.end(), r.begin() + 9);
    return r;
}

inline void EraseAt(nlohmann::json& array, size_t i) {
    array.erase(array.begin() + static_cast<std::ptrdiff_t>(i));
}

// Readable failure output for the model's records.
inline void PrintTo(const KBKeyRecord& r, std::ostream* os) {
    *os << "{own " << r.ownCode << ", key " << r.KBKey << " " << DuiToUtf8(r.grpGuid) << "/"
        << DuiToUtf8(r.macGuid) << " #" << r.MemMacId << ", fn " << r.FnKey << " "
        << DuiToUtf8(r.FnGrpGuid) << "/" << DuiToUtf8(r.FnMacGuid) << " #" << r.FnMemMacId
        << ", pos " << DuiToUtf8(r.matrixPos) << "}";
}
inline void PrintTo(const KBLedMode& m, std::ostream* os) {
    *os << "{sel " << m.curselmode << ", bright " << m.brightnessvalue << ", speed "
        << m.frequencyvalue << ", dir " << m.directionsel << ", colours";
    for (const auto& c : m.colours)
        *os << " " << c.enabled << ":" << std::hex << c.colour << std::dec;
    *os << "}";
}
inline void PrintTo(const CDuiString& s, std::ostream* os) {
    *os << '"' << DuiToUtf8(s) << '"';
}

inline CDuiString ExampleKeyboardFolder() {
    const char* root = std::getenv("TALQ_SOURCE_DIR");
    return Utf8ToDui(std::string(root ? root : ".") + "/res/KeyboardVorn/TalqK104");
}

// A model loaded as the page loads a keyboard, from the feature file to the positions.
inline void LoadKeyboard(CKBConfig& kb, const CDuiString& folder) {
    EXPECT_TRUE(std::filesystem::exists(DuiToUtf8(folder) + "/Config/KBConfig.json"))
        << "keyboard folder not found (TALQ_SOURCE_DIR unset?)";
    kb.LoadDeviceFeature(folder);
    kb.LoadMatrixIni(folder);
    kb.InitKeyTemplate();
    kb.LoadConfigFile(folder, 1);
    kb.LoadConfigFile(folder, 0);
    kb.RefreshMatrixPositions(0);
    kb.RefreshMatrixPositions(1);
}

// A lighting-mode object with every member, colour entry j = [1, base + j].
inline nlohmann::json LedModeJson(int sel, int bright, std::uint32_t base = 0xFF000000u) {
    nlohmann::json o = {{"curselmode", sel},
                        {"brightnessvalue", bright},
                        {"frequencyvalue", 2},
                        {"directionsel", 1}};
    for (int j = 0; j < 7; ++j) o["ctrl_KBLed_Col" + std::to_string(j)] = {1, base + j};
    return o;
}

inline nlohmann::json LedProfileJson(int sel, int bright, std::uint32_t base = 0xFF000000u) {
    nlohmann::json a = nlohmann::json::array();
    for (int m = 0; m < 14; ++m) a.push_back(LedModeJson(m == 0 ? sel : 0, bright, base));
    return a;
}
