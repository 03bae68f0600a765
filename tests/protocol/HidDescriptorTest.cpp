// Top-level collections from report descriptors, as the hidraw backend lists them.
#include "platform/HidDescriptor.h"
#include "platform/Hid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Two vendor collections in one interface: input report 5 (31 bytes) and feature report 6.
const Bytes kVendor = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,              // FF00:1
    0x85, 0x05, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,  // ID 5, 8-bit fields
    0x95, 0x1F, 0x09, 0x01, 0x81, 0x02, 0xC0,              // 31 input bytes
    0x06, 0x01, 0xFF, 0x09, 0x01, 0xA1, 0x01,              // FF01:1
    0x85, 0x06, 0x95, 0x28, 0x09, 0x01, 0xB1, 0x02, 0xC0,  // ID 6, 40 feature bytes
};

// A boot keyboard: no report IDs, 8 input bytes, a nested collection.
const Bytes kKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15,
    0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08,
    0x81, 0x01, 0xA1, 0x00, 0x95, 0x06, 0x75, 0x08, 0x81, 0x00, 0xC0, 0xC0,
};

}  // namespace

TEST(HidDescriptor, TopLevelCollections) {
    struct Expect {
        std::uint16_t page, usage, input, feature;
        std::set<std::uint8_t> inputIds;
    };
    const struct {
        const char* name;
        Bytes descriptor;
        bool reportIds;
        std::vector<Expect> collections;
    } cases[] = {
        {"vendor input and feature collections",
         kVendor,
         true,
         {{0xFF00, 1, 32, 0, {5}}, {0xFF01, 1, 0, 41, {}}}},
        {"keyboard without report IDs, nested collection",
         kKeyboard,
         false,
         {{0x0001, 6, 9, 0, {0}}}},
        {"four-byte usage names its own page",
         {0x05, 0x01, 0x0B, 0x01, 0x00, 0x0C, 0x00, 0xA1, 0x01, 0xC0},
         false,
         {{0x000C, 1, 0, 0, {}}}},
        {"push and pop restore the usage page",
         {0x05, 0x01, 0xA4, 0x05, 0x0C, 0xB4, 0x09, 0x02, 0xA1, 0x01, 0xC0},
         false,
         {{0x0001, 2, 0, 0, {}}}},
        {"long item skipped",
         {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xC0},
         false,
         {{0x0001, 2, 0, 0, {}}}},
        {"items outside a collection count nowhere",
         {0x75, 0x08, 0x95, 0x04, 0x81, 0x02, 0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xC0},
         false,
         {{0x0001, 2, 0, 0, {}}}},
        {"empty", {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HidDescriptorInfo info =
            ParseReportDescriptor(c.descriptor.data(), c.descriptor.size());
        EXPECT_EQ(info.usesReportIds, c.reportIds);
        ASSERT_EQ(info.collections.size(), c.collections.size());
        for (std::size_t i = 0; i < c.collections.size(); ++i) {
            const HidTopCollection& got = info.collections[i];
            const Expect& want = c.collections[i];
            EXPECT_EQ(got.usagePage, want.page);
            EXPECT_EQ(got.usage, want.usage);
            EXPECT_EQ(got.inputReportLength, want.input);
            EXPECT_EQ(got.featureReportLength, want.feature);
            EXPECT_EQ(got.inputReportIds, want.inputIds);
        }
    }
}

TEST(HidDescriptor, CutDescriptorsKeepWhatWasRead) {
    // Every cut of a real descriptor parses without reading past its end.
    for (std::size_t n = 0; n <= kVendor.size(); ++n) {
        SCOPED_TRACE(n);
        const Bytes cut(kVendor.begin(), kVendor.begin() + n);
        const HidDescriptorInfo info = ParseReportDescriptor(cut.data(), cut.size());
        EXPECT_LE(info.collections.size(), 2u);
        if (n >= 23) {
            ASSERT_GE(info.collections.size(), 1u);
            EXPECT_EQ(info.collections[0].inputReportLength, 32);
        }
    }
    const Bytes longItemCut = {0xFE, 0x40, 0x10, 0x01};
    EXPECT_TRUE(ParseReportDescriptor(longItemCut.data(), longItemCut.size()).collections.empty());
}

TEST(HidrawBackend, OpensOnlyHidrawNodes) {
    auto backend = MakeHidrawBackend();
    const char* paths[] = {"/etc/passwd",           "/etc/passwd#col01",    "/dev/hidraw",
                           "/dev/hidraw0#colxy",    "/dev/hidraw0#col0001", "",
                           "/dev/hidraw99999#col00"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(backend->Open(path, HidAccess::Read), kInvalidHidHandle);
    }
    std::uint8_t buffer[64] = {};
    EXPECT_EQ(backend->Read(12345, buffer, sizeof(buffer), 0), -1);
    EXPECT_FALSE(backend->SetFeature(12345, buffer, 41));
    EXPECT_FALSE(backend->GetFeature(12345, buffer, 41));
    for (const HidCollectionInfo& c : backend->Enumerate()) {
        EXPECT_NE(c.path.find("#col"), std::string::npos) << c.path;
    }
}
