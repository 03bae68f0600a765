// The example mouse shipped in res/: its feature file and configuration files agree with each
// other and are in the form the program writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mouse/MouseConfig.h"
#include "mouse/MouseFeature.h"
#include "mouse/MouseJson.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"

namespace {

std::string ExampleFolder() {
    const char* root = std::getenv("TALQ_SOURCE_DIR");
    return std::string(root ? root : ".") + "/res/MouseVorn/TalqM8";
}

}  // namespace

TEST(MouseExample, FeatureFileDescribesTheMouse) {
    for (int chip : {0, 6, 7}) {
        CMouseConfig config;
        config.ChipIndex = chip;
        config.LoadDeviceFeature(Utf8ToDui(ExampleFolder()));
        EXPECT_EQ(config.KeyNum, 8) << chip;
        EXPECT_EQ(config.WriteTimes, 4) << chip;
        EXPECT_EQ(config.UI_DPI_GEAR_NUM, 6) << chip;
        EXPECT_GT(config.DPI_GEAR_NUM, 100) << chip;
        EXPECT_EQ(static_cast<int>(config.GearTable.labels.size()), config.DPI_GEAR_NUM);
        EXPECT_EQ(config.LedEffectMask, 0x007F) << chip;  // seven effects; "off" has no bit
        for (int i = 0; i < config.KeyNum; ++i) {
            EXPECT_GE(config.DeviceKeyIndex[i], 1) << i;
            EXPECT_LE(config.DeviceKeyIndex[i], 16) << i;
        }
        // the factory DPI lists name gears of the table
        LoadChipResetDpi(config, Utf8ToDui(ExampleFolder()), L"profile_reset");
        for (const auto& prof : config.DpiProfiles) {
            for (const auto& st : prof.stages) {
                EXPECT_GE(st.gear, 1) << chip;
                EXPECT_LE(st.gear, config.DPI_GEAR_NUM) << chip;
            }
        }
    }
    LedModeTable table = LoadLedModeTable(Utf8ToDui(ExampleFolder()));
    for (int m = 0; m < 8; ++m) EXPECT_EQ(table[m].size(), 31u) << m;
}

TEST(MouseExample, ConfigurationFilesReadAndWriteBackUnchanged) {
    for (const char* name : {"MouseConfig.json", "ResetMouseConfig.json"}) {
        const std::string path = ExampleFolder() + "/Config/" + name;
        auto bytes = ReadFileBytes(path);
        ASSERT_TRUE(bytes) << path;
        CMouseConfig config;
        ASSERT_TRUE(config.ParseConfigJson(nlohmann::json::parse(*bytes))) << name;
        EXPECT_EQ(config.KeyMaps[0].at(L"btn_MouseKey_Click0").Code, 1);
        nlohmann::json doc;
        config.BuildConfigJson(doc);
        // what the program would write is what ships
        EXPECT_EQ(MouseJsonText(doc), *bytes) << name;
    }
}
