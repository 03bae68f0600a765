// Top-level collections from report descriptors, as the hidraw backend lists them.
#include "platform/HidDescriptor.h"
#include "platform/Hid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "platform/Hex.h"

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

// Compares the collections parsed from small descriptors, in descriptor order, with the expected
// ones. A collection takes the usage page in force at its A1 item, not the one in force at its
// usage item. A four-byte usage is the exception, as it carries its own page in the upper half: 0B
// 01 00 0C 00 is page 000C, usage 1.
TEST(HidDescriptor, TopLevelCollections) {
    struct Expect {
        // Lengths are in bytes and include one leading byte for the report ID, even where the
        // descriptor declares no IDs. The vendor collections' 31 input bytes give 32 and their 40
        // feature bytes 41. The keyboard's input is 8 x 1 + 1 x 8 + 6 x 8 = 64 bits, so 8 + 1 = 9.
        // A length of 0 means there is no report of that kind.
        std::uint16_t page, usage, input, feature;
        // Input without a report ID is listed as ID 0, so {0} means unnumbered input and {} means
        // no input at all.
        std::set<std::uint8_t> inputIds;
    };
    // The long item FE 02 10 AA BB takes five bytes: prefix, data size 2, tag and two data bytes.
    // All must be stepped over, or the data would be read as items. In the row with items after
    // the last end collection, the 2 input bytes inside give length 3, and the 4-byte fields
    // behind C0 must leave that unchanged.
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
        {"usage page given after the collection's usage still names its page",
         {0x09, 0x02, 0x05, 0x01, 0xA1, 0x01, 0xC0},
         false,
         {{0x0001, 2, 0, 0, {}}}},
        {"the last usage page before the collection counts",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0x06, 0x01, 0xFF, 0xA1, 0x01, 0xC0},
         false,
         {{0xFF01, 1, 0, 0, {}}}},
        {"a four-byte usage keeps its page whatever follows",
         {0x0B, 0x01, 0x00, 0x0C, 0x00, 0x05, 0x01, 0xA1, 0x01, 0xC0},
         false,
         {{0x000C, 1, 0, 0, {}}}},
        {"items after the last end collection count for none",
         {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xC0,
          0x95, 0x04, 0x81, 0x02, 0xB1, 0x02},
         false,
         {{0x0001, 2, 3, 0, {0}}}},
        {"empty", {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HidDescriptorInfo info =
            ParseReportDescriptor(c.descriptor.data(), c.descriptor.size());
        EXPECT_EQ(info.usesReportIds, c.reportIds);
        // Stops here on a wrong count, because the loop below indexes both lists with the same i.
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
        // A copy of exactly n bytes, so the rest of kVendor does not follow the cut in memory.
        // With n = 0 the vector is empty.
        const Bytes cut(kVendor.begin(), kVendor.begin() + n);
        const HidDescriptorInfo info = ParseReportDescriptor(cut.data(), cut.size());
        // A cut may fall inside an item or an open collection, so for short lengths only the upper
        // bound is fixed.
        EXPECT_LE(info.collections.size(), 2u);
        // The first collection takes 7 + 9 + 7 = 23 bytes up to and including its C0. From there
        // on it must be complete, with 31 + 1 = 32 bytes of input, however the second one is cut.
        if (n >= 23) {
            ASSERT_GE(info.collections.size(), 1u);
            EXPECT_EQ(info.collections[0].inputReportLength, 32);
        }
    }
    // This long item announces 0x40 = 64 data bytes but only one follows its tag, so the parser
    // has to check the announced size against what is left.
    const Bytes longItemCut = {0xFE, 0x40, 0x10, 0x01};
    EXPECT_TRUE(ParseReportDescriptor(longItemCut.data(), longItemCut.size()).collections.empty());
}

TEST(HidDescriptor, InputReportsGoToTheirOwnCollection) {
    // Numbered reports: input 5 in the first collection, none in the second.
    const HidDescriptorInfo vendor = ParseReportDescriptor(kVendor.data(), kVendor.size());
    // Without IDs: a keyboard collection with input and a vendor one with features only.
    const Bytes plain = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x08,
                         0x81, 0x02, 0xC0, 0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
                         0x95, 0x20, 0xB1, 0x02, 0xC0};
    // The report size of 8 bits set in the first collection is a global item and still holds in
    // the second, which gives only a count of 32 for its feature.
    const HidDescriptorInfo unnumbered = ParseReportDescriptor(plain.data(), plain.size());
    // With no bytes there are no collections, which stands for a descriptor that could not be
    // read. Index 0 is then accepted, while index 2 of the vendor descriptor, which does have
    // collections, is refused.
    const HidDescriptorInfo unknown = ParseReportDescriptor(nullptr, 0);
    const struct {
        const char* name;
        // A reference to one of the three results above, which therefore have to outlive the
        // table.
        const HidDescriptorInfo& info;
        std::size_t collection;
        // The first byte is compared as a report ID only if the descriptor uses IDs. Otherwise it
        // is plain data, so 0x42 must not matter.
        std::uint8_t firstByte;
        bool takes;
    } cases[] = {
        {"its own report", vendor, 0, 5, true},
        {"another ID", vendor, 0, 6, false},
        {"a collection without input takes none", vendor, 1, 5, false},
        {"nor an ID it has as feature", vendor, 1, 6, false},
        {"no such collection", vendor, 2, 5, false},
        {"without IDs the input collection takes all", unnumbered, 0, 0x42, true},
        {"without IDs the feature-only collection takes none", unnumbered, 1, 0x42, false},
        {"an unreadable descriptor passes everything", unknown, 0, 0x42, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CollectionTakesInputReport(c.info, c.collection, c.firstByte), c.takes) << c.name;
}

namespace {

namespace fs = std::filesystem;

// The descriptor bytes of a ".hex" file: two hexadecimal digits per byte, blank-separated.
std::optional<Bytes> ReadHexFile(const fs::path& path) {
    const auto text = ReadFileBytes(path.string());
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    Bytes bytes;
    for (std::string token; in >> token;) {
        // One rejected token fails the whole file, so a damaged file can't pass as a shorter
        // descriptor. An empty file yields an empty list, not nullopt.
        const auto v = ParseHex(token, 0xFF);
        if (!v) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*v));
    }
    return bytes;
}

}  // namespace

// Descriptors of real devices, with another platform's reading of some of their collections.
TEST(HidDescriptor, RealDevices) {
    const char* src = std::getenv("TALQ_SOURCE_DIR");
    const fs::path root = fs::path(src ? src : ".") / ".." / "shared" / "realdata" / "hid";
    // Only a missing descriptors folder skips the test. Once it exists, a missing meta.json in
    // either folder is a failure.
    if (!fs::is_directory(root / "descriptors"))
        GTEST_SKIP() << "no real descriptors at " << root.string()
                     << " (shared/ is expected beside the clone)";
    std::size_t read = 0, vendorCollections = 0;
    for (const char* folder : {"descriptors", "extra"}) {
        const auto metaText = ReadFileBytes((root / folder / "meta.json").string());
        ASSERT_TRUE(metaText) << folder;
        const nlohmann::json meta = nlohmann::json::parse(*metaText);
        for (const nlohmann::json& device : meta) {
            const std::string name = device.at("name");
            SCOPED_TRACE(name);
            const auto bytes = ReadHexFile(root / folder / (name + ".hex"));
            ASSERT_TRUE(bytes);
            // Checks the file against the recorded size first, so a shortened file isn't mistaken
            // for a parser error.
            ASSERT_EQ(bytes->size(), device.at("bytes").get<std::size_t>());
            ++read;
            const HidDescriptorInfo info = ParseReportDescriptor(bytes->data(), bytes->size());
            for (const HidTopCollection& c : info.collections) {
                // Pages from FF00 up are vendor-defined. Only the descriptors folder counts
                // towards the fixed total at the end, so files added to extra leave it alone.
                if (std::string(folder) == "descriptors" && c.usagePage >= 0xFF00)
                    ++vendorCollections;
                // Every report ID a collection reads is one the descriptor declared.
                if (!info.usesReportIds) {
                    for (auto id : c.inputReportIds) EXPECT_EQ(id, 0);
                }
            }
            for (const nlohmann::json& w : device.at("windows")) {
                // The entry names its collection by position in the descriptor, so the parser's
                // order matters and the index is checked before use.
                const std::size_t k = w.at("collection");
                ASSERT_LT(k, info.collections.size());
                const HidTopCollection& c = info.collections[k];
                SCOPED_TRACE("collection " + std::to_string(k));
                EXPECT_EQ(c.usagePage, w.at("page").get<int>());
                EXPECT_EQ(c.usage, w.at("usage").get<int>());
                EXPECT_EQ(c.inputReportLength, w.at("input_len").get<int>());
                EXPECT_EQ(c.featureReportLength, w.at("feature_len").get<int>());
                const auto inputIds = w.at("input_ids").get<std::set<std::uint8_t>>();
                // IDs are compared only where the collection has input.
                if (c.inputReportLength > 0) {
                    EXPECT_EQ(c.inputReportIds, inputIds);
                }
                const auto featureIds = w.at("feature_ids").get<std::set<std::uint8_t>>();
                // An empty list in the reference is taken as nothing to compare, not as a claim
                // that the collection has no feature IDs.
                if (!featureIds.empty()) {
                    EXPECT_EQ(c.featureReportIds, featureIds);
                }
            }
            // No cut of it reads past its end or finds more than the whole.
            for (std::size_t n = 0; n < bytes->size(); ++n) {
                const HidDescriptorInfo cut = ParseReportDescriptor(bytes->data(), n);
                EXPECT_LE(cut.collections.size(), info.collections.size()) << n;
            }
        }
    }
    // Every descriptor there was read (meta.json names each one).
    std::size_t files = 0;
    // Counts the .hex files themselves, so one that meta.json does not name makes the totals
    // differ.
    for (const char* folder : {"descriptors", "extra"})
        for (const auto& f : fs::directory_iterator(root / folder))
            files += f.path().extension() == ".hex";
    EXPECT_EQ(read, files);
    // This total also covers collections without a reference entry. It has to be adjusted when the
    // descriptors folder gains or loses a vendor collection.
    EXPECT_EQ(vendorCollections, 24u);
}

TEST(HidrawBackend, OpensOnlyHidrawNodes) {
    auto backend = MakeHidrawBackend();
    // A path needs both a numbered hidraw node and a well-formed collection suffix; most rows
    // break one of these. The last is well formed but names a node not expected to exist.
    const char* paths[] = {"/etc/passwd",           "/etc/passwd#col01",    "/dev/hidraw",
                           "/dev/hidraw0#colxy",    "/dev/hidraw0#col0001", "",
                           "/dev/hidraw99999#col00"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(backend->Open(path, HidAccess::Read), kInvalidHidHandle);
    }
    std::uint8_t buffer[64] = {};
    // 12345 was never returned by Open, so each call must report failure in its own way: -1 from
    // Read, false from the feature calls.
    EXPECT_EQ(backend->Read(12345, buffer, sizeof(buffer), 0), -1);
    EXPECT_FALSE(backend->SetFeature(12345, buffer, 41));
    EXPECT_FALSE(backend->GetFeature(12345, buffer, 41));
    // The list depends on the machine and may be empty, in which case nothing is checked here. The
    // suffix is needed because one node can hold several collections.
    for (const HidCollectionInfo& c : backend->Enumerate()) {
        EXPECT_NE(c.path.find("#col"), std::string::npos) << c.path;
    }
}
