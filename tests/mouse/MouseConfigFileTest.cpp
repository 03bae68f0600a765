// The mouse configuration file: what is written, in which form, and how reading copes with
// partial, mistyped and broken documents.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "mouse/MouseConfig.h"
#include "platform/Files.h"
#include "MouseTestUtil.h"

using nlohmann::json;

namespace {

// Checks the JSON form of the mouse configuration by building a document from a known model,
// changing it where needed, and reading it back. SampleModel() gives most fields values that vary
// by profile or index, so swapped entries show up, and ExpectSameSettings() compares two models.
// Marked() supplies a model with recognisable values, which reveals what a failed read left
// untouched. Parsing goes through buttons, DPI profiles, LED modes and main values in that order
// and stops at the first bad value, so a failed parse can leave a partly updated model.
CMouseConfig SampleModel() {
    CMouseConfig config;
    // The button maps have to be created before they are filled by index, one for each of the four
    // profiles. DPI and LED settings exist for three profiles only.
    config.KeyMaps.assign(4, CMouseConfig::MakeKeyTemplate());
    for (int i = 0; i < 4; ++i) {
        config.KeyMaps[i][L"btn_MouseKey_Click0"].Code = 1;
        config.KeyMaps[i][L"btn_MouseKey_Click3"].Code = 30 + i;
    }
    MouseKeyRecord& macro = config.KeyMaps[2][L"btn_MouseKey_Click7"];
    macro.Code = 120;
    macro.GrpGuid = L"0A1B2C3D-0000-4000-8000-000000000001";
    macro.MacGuid = L"0A1B2C3D-0000-4000-8000-000000000002";
    for (int p = 0; p < 3; ++p) {
        MouseAdvProfile& prof = config.DpiProfiles[p];
        prof.cruseldpi = p + 1;
        prof.firevalue = 10 * p + 2;
        prof.rateusbvalue = p;
        // Gears run from 2 to 9, avoiding 0, which would come back as 1. The colour carries the
        // stage number: stage 7 gets 0x00102037.
        for (int k = 0; k < 8; ++k) prof.stages[k] = DpiStage{k % 2, k + 2, 0x00102030u + k};
        for (int m = 0; m < 14; ++m) {
            MouseLedMode& mode = config.LedMode(p, m);
            // Entry 0 holds the profile's selected mode, here 3; the other entries hold their own
            // number.
            mode.curselmode = m == 0 ? 3 : m;
            mode.brightnessvalue = 1 + m % 5;
            mode.frequencyvalue = 2 + m % 4;
            mode.directionsel = m % 2;
            // Each colour repeats its index in all three channels: index 6 gives 0xFF060606.
            for (int c = 0; c < 7; ++c) mode.colours[c] = {c % 2, 0xFF000000u + 0x10101u * c};
        }
    }
    config.ver = 7;
    config.curporfile = 2;
    return config;
}

// Compares only what the file stores, so Text and DefaultCode are left out. A button missing from
// b makes at() throw and fails the test, while an extra button in b goes unnoticed.
void ExpectSameSettings(const CMouseConfig& a, const CMouseConfig& b) {
    // A failed ASSERT leaves only this helper; the calling test continues after it.
    ASSERT_EQ(a.KeyMaps.size(), b.KeyMaps.size());
    for (size_t i = 0; i < a.KeyMaps.size(); ++i) {
        for (const auto& [name, rec] : a.KeyMaps[i]) {
            const MouseKeyRecord& other = b.KeyMaps[i].at(name);
            EXPECT_EQ(rec.Code, other.Code) << i << name.str();
            EXPECT_EQ(rec.GrpGuid, other.GrpGuid) << i << name.str();
            EXPECT_EQ(rec.MacGuid, other.MacGuid) << i << name.str();
        }
    }
    for (int p = 0; p < 3; ++p) {
        const MouseAdvProfile& x = a.DpiProfiles[p];
        const MouseAdvProfile& y = b.DpiProfiles[p];
        EXPECT_EQ(x.cruseldpi, y.cruseldpi);
        EXPECT_EQ(x.firevalue, y.firevalue);
        EXPECT_EQ(x.rateusbvalue, y.rateusbvalue);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(x.stages[k].enabled, y.stages[k].enabled);
            // Gear 0 is written as 1, so the original's 0 has to be matched with 1.
            EXPECT_EQ(x.stages[k].gear == 0 ? 1 : x.stages[k].gear, y.stages[k].gear);
            EXPECT_EQ(x.stages[k].colour, y.stages[k].colour);
        }
    }
    // Three profiles of 14 modes each, taken as one flat list of 42.
    for (int i = 0; i < 42; ++i) {
        const MouseLedMode& x = a.LedModes[i];
        const MouseLedMode& y = b.LedModes[i];
        EXPECT_EQ(x.curselmode, y.curselmode) << i;
        EXPECT_EQ(x.brightnessvalue, y.brightnessvalue) << i;
        EXPECT_EQ(x.frequencyvalue, y.frequencyvalue) << i;
        EXPECT_EQ(x.directionsel, y.directionsel) << i;
        for (int c = 0; c < 7; ++c) {
            EXPECT_EQ(x.colours[c].enabled, y.colours[c].enabled);
            EXPECT_EQ(x.colours[c].colour, y.colours[c].colour);
        }
    }
    EXPECT_EQ(a.ver, b.ver);
    EXPECT_EQ(a.curporfile, b.curporfile);
}

// A model whose every value differs from what the documents below hold.
CMouseConfig Marked() {
    CMouseConfig config;
    config.ver = 99;
    config.curporfile = 1;
    for (auto& prof : config.DpiProfiles) {
        prof.firevalue = 77;
        for (auto& st : prof.stages) st = DpiStage{1, 9, 0xABCDEFu};
    }
    return config;
}

}  // namespace

TEST(MouseConfigFile, RoundTripThroughTheFile) {
    MouseFolder folder;
    CMouseConfig model = SampleModel();
    model.DpiProfiles[1].stages[4].gear = 0;  // stored as gear 1
    // With the top byte set, the value exceeds a signed 32-bit integer, so it survives only if it
    // is written and read as unsigned.
    model.DpiProfiles[0].stages[0].colour = 0xFF123456u;
    ASSERT_TRUE(model.SaveConfigFile(folder.DuiPath("Config/MouseConfig.json")));

    CMouseConfig loaded;
    ASSERT_TRUE(loaded.LoadConfigFile(folder.Folder()));
    ExpectSameSettings(model, loaded);
    EXPECT_EQ(loaded.DpiProfiles[1].stages[4].gear, 1);
    EXPECT_EQ(loaded.DpiProfiles[0].stages[0].colour, 0xFF123456u);
    for (const auto& keys : loaded.KeyMaps) {
        EXPECT_EQ(keys.size(), 13u);
        // Display texts are not stored; loading leaves them unresolved until ResolveKeyNames is
        // called.
        for (const auto& [name, rec] : keys) EXPECT_EQ(rec.Text, L"InitNull");
    }
}

TEST(MouseConfigFile, WrittenForm) {
    MouseFolder folder;
    CMouseConfig model = SampleModel();
    model.DpiProfiles[0].stages[0] = DpiStage{1, 0, 0xFF123456u};
    ASSERT_TRUE(model.SaveConfigFile(folder.DuiPath("Config/MouseConfig.json")));
    const std::string text = folder.Read("Config/MouseConfig.json");

    // CR LF everywhere, indentation four, nothing after the closing brace
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '}');
    for (size_t i = 0; i < text.size(); ++i) {
        // Finds an LF without a CR before it or a CR without an LF after it. The index checks keep
        // the first and last character from reading past the ends.
        const bool lone = (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ||
                          (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
        ASSERT_FALSE(lone) << i;
    }
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(text.rfind("{\r\n    \"mouseconfig\": {\r\n        \"mouseadv\": [", 0), 0u);

    // keys in byte order
    auto at = [&](const std::string& s, size_t from = 0) { return text.find(s, from); };
    EXPECT_LT(at("\"mouseadv\""), at("\"mousekey\""));
    // The closing quote is part of the search text, so "mousekey" does not match inside
    // "mousekeyMacro".
    EXPECT_LT(at("\"mousekey\""), at("\"mousekeyMacro\""));
    EXPECT_LT(at("\"mousekeyMacro\""), at("\"mouseled\""));
    EXPECT_LT(at("\"mouseled\""), at("\"mousemain\""));
    size_t pos = at("\"cruseldpi\"");
    for (int k = 0; k < 8; ++k) {
        // The search starts at the beginning each time, so the positions compared are those of the
        // first profile.
        const size_t next = at("\"ctrl_MouseAdv_Dpi" + std::to_string(k) + "\"");
        EXPECT_LT(pos, next) << k;
        pos = next;
    }
    EXPECT_LT(pos, at("\"firevalue\""));
    EXPECT_LT(at("\"firevalue\""), at("\"rateusbvalue\""));
    EXPECT_LT(at("\"curporfile\""), at("\"ver\""));

    // gear 0 as 1, colour as an unsigned number
    json doc = json::parse(text);
    // Enabled 1, gear 0 stored as 1, and 0xFF123456, which is 4279383126 in decimal.
    EXPECT_EQ(doc["mouseconfig"]["mouseadv"][0]["ctrl_MouseAdv_Dpi0"], json({1, 1, 4279383126u}));
    // The layout is by button first, then by profile: one array per button with one code for each
    // of the four profiles.
    EXPECT_EQ(doc["mouseconfig"]["mousekey"]["btn_MouseKey_Click3"], json({30, 31, 32, 33}));
    EXPECT_EQ(doc["mouseconfig"]["mousekeyMacro"]["btn_MouseKey_Click7"][2]["macGuid"],
              "0A1B2C3D-0000-4000-8000-000000000002");
    EXPECT_EQ(doc["mouseconfig"]["mouseled"].size(), 3u);
    EXPECT_EQ(doc["mouseconfig"]["mouseled"][1].size(), 14u);
}

TEST(MouseConfigFile, EmptyModelStillWritesAWholeDocument) {
    json doc;
    CMouseConfig().BuildConfigJson(doc);
    // Without any buttons the two members must still be objects and not null, the value an
    // untouched json element has.
    EXPECT_TRUE(doc["mouseconfig"]["mousekey"].is_object());
    EXPECT_TRUE(doc["mouseconfig"]["mousekeyMacro"].is_object());
    CMouseConfig back;
    EXPECT_TRUE(back.ParseConfigJson(doc));
    EXPECT_EQ(back.KeyMaps.size(), 4u);
}

TEST(MouseConfigFile, ButtonEntries) {
    json doc;
    SampleModel().BuildConfigJson(doc);
    json& cfg = doc["mouseconfig"];
    // Replaces the whole object, so the buttons not listed here are absent from the document and
    // must read as code 0.
    cfg["mousekey"] = {{"btn_MouseKey_Click3", {5, 6, 7, 8}}};
    cfg["mousekeyMacro"] = json::object();
    // More entries than there are profiles: the fifth and sixth are ignored.
    cfg["mousekey"]["btn_MouseKey_Click5"] = {11, 12, 13, 14, 15, 16};
    // Only two entries, so profiles 2 and 3 keep code 0.
    cfg["mousekey"]["btn_MouseKey_Click6"] = {21, 22};
    cfg["mousekey"]["btn_Unknown"] = {1, 1, 1, 1};

    MouseFolder folder;
    // The keys count from 1 and the buttons from 0: K1_DEF is the default of Click0 and K2_DEF
    // that of Click1.
    folder.WriteFeature("[KEYMAP]\nK1_DEF=1\nK2_DEF=3\n");
    CMouseConfig config;
    config.LoadDeviceFeature(folder.Folder());
    ASSERT_TRUE(config.ParseConfigJson(doc));
    config.ResolveKeyNames();
    for (int i = 0; i < 4; ++i) {
        const MouseKeyMap& keys = config.KeyMaps[i];
        // Still 13 buttons: the unknown name is skipped and adds no entry to the map.
        EXPECT_EQ(keys.size(), 13u);
        EXPECT_EQ(keys.at(L"btn_MouseKey_Click3").Code, 5 + i);
        EXPECT_EQ(keys.at(L"btn_MouseKey_Click5").Code, 11 + i);
        EXPECT_EQ(keys.at(L"btn_MouseKey_Click6").Code, i < 2 ? 21 + i : 0);
        EXPECT_EQ(keys.at(L"btn_MouseKey_Click0").Code, 0);
        EXPECT_EQ(keys.at(L"btn_MouseKey_Click0").DefaultCode, 1);
        EXPECT_EQ(keys.at(L"btn_MouseKey_Click1").DefaultCode, 3);
        EXPECT_TRUE(keys.at(L"btn_MouseKey_Click3").MacGuid.IsEmpty());
    }
}

TEST(MouseConfigFile, OutOfRangeIndicesReadAsZero) {
    json doc;
    SampleModel().BuildConfigJson(doc);
    json& cfg = doc["mouseconfig"];
    // Each value lies just outside or beyond its range: four profiles, eight DPI stages, 14 LED
    // modes. Unlike a mistyped value, such an index is replaced with 0 and parsing goes on to
    // succeed.
    cfg["mousemain"]["curporfile"] = 5;
    cfg["mouseadv"][1]["cruseldpi"] = 9;
    cfg["mouseadv"][2]["cruseldpi"] = -1;
    cfg["mouseled"][0][0]["curselmode"] = 14;
    CMouseConfig config;
    ASSERT_TRUE(config.ParseConfigJson(doc));
    EXPECT_EQ(config.curporfile, 0);
    EXPECT_EQ(config.DpiProfiles[0].cruseldpi, 1);
    EXPECT_EQ(config.DpiProfiles[1].cruseldpi, 0);
    EXPECT_EQ(config.DpiProfiles[2].cruseldpi, 0);
    EXPECT_EQ(config.SelectedLedMode(0), 0);
    EXPECT_EQ(config.SelectedLedMode(1), 3);
}

TEST(MouseConfigFile, ReadingStopsAtABadValue) {
    // Each document breaks at one place; what comes before it is read, the rest keeps the
    // marked values, and every profile keeps its eight stages.
    const struct {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*spoil)(json& cfg);
        bool stage0Read;
        bool stage7Read;
    } cases[] = {
        {"mousemain missing", [](json& c) { c.erase("mousemain"); }, true, true},
        {"ver mistyped", [](json& c) { c["mousemain"]["ver"] = "7"; }, true, true},
        {"stage 3 short",
         [](json& c) {
             c["mouseadv"][0]["ctrl_MouseAdv_Dpi3"] = {1, 2};
         },
         true, false},
        {"fire value missing", [](json& c) { c["mouseadv"][0].erase("firevalue"); }, false, false},
        {"colour too large", [](json& c) { c["mouseadv"][0]["ctrl_MouseAdv_Dpi3"][2] = 1e300; },
         true, false},
        {"led list short", [](json& c) { c["mouseled"][2].erase(13); }, true, true},
    };
    for (const auto& c : cases) {
        json doc;
        SampleModel().BuildConfigJson(doc);
        c.spoil(doc["mouseconfig"]);
        CMouseConfig config = Marked();
        EXPECT_FALSE(config.ParseConfigJson(doc)) << c.what;
        // buttons are read first in every case
        EXPECT_EQ(config.KeyMaps[1].at(L"btn_MouseKey_Click3").Code, 31) << c.what;
        const MouseAdvProfile& p0 = config.DpiProfiles[0];
        // Stage 0 is told apart by its gear, 2 or 9. Stage 7 needs its colour, because its gear is
        // 9 in both models.
        EXPECT_EQ(p0.stages[0].gear, c.stage0Read ? 2 : 9) << c.what;
        EXPECT_EQ(p0.stages[7].colour, c.stage7Read ? 0x00102037u : 0xABCDEFu) << c.what;
        EXPECT_EQ(config.ver, 99) << c.what;
        // Neither main value is taken over when the other is bad: the document's curporfile is 2,
        // but the marked 1 stays.
        EXPECT_EQ(config.curporfile, 1) << c.what;
    }
}

TEST(MouseConfigFile, UnreadableFilesLeaveTheModelAlone) {
    const struct {
        const char* what;
        const char* text;  // null: no file
    } cases[] = {{"no file", nullptr},
                 {"not JSON", "{\"mouseconfig\": "},
                 {"comment", "// x\n{}"},
                 {"empty", ""}};
    for (const auto& c : cases) {
        MouseFolder folder;
        if (c.text) folder.Write("Config/MouseConfig.json", c.text);
        CMouseConfig config = Marked();
        // Two maps instead of the usual four: a load that rebuilt the maps before failing would
        // change the count.
        config.KeyMaps.assign(2, CMouseConfig::MakeKeyTemplate());
        EXPECT_FALSE(config.LoadConfigFile(folder.Folder())) << c.what;
        EXPECT_EQ(config.KeyMaps.size(), 2u) << c.what;
        EXPECT_EQ(config.ver, 99) << c.what;
    }
}

TEST(MouseConfigFile, SaveReportsFailureAndKeepsTheOldFile) {
    MouseFolder folder;
    // Saving does not create the missing folder, so the write fails and the failure is returned.
    EXPECT_FALSE(SampleModel().SaveConfigFile(folder.DuiPath("missing/MouseConfig.json")));

    folder.Write("Config/MouseConfig.json", "old");
    // Makes the write fail at the hook, which stands in for a disk error.
    SetAtomicWriteHookForTests([](const std::string&) { return false; });
    const bool saved = SampleModel().SaveConfigFile(folder.DuiPath("Config/MouseConfig.json"));
    // The hook is shared by the whole process, so it is removed before the checks and later tests
    // can write again.
    SetAtomicWriteHookForTests(nullptr);
    EXPECT_FALSE(saved);
    EXPECT_EQ(folder.Read("Config/MouseConfig.json"), "old");
}
