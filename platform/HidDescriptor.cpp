/*
 * Walks the items of a HID report descriptor once, front to back, and adds up the bits of input
 * and feature reports per report ID for each top-level collection. Global items change a running
 * state, local items gather usages, and main items use both. After the walk the sums become ID
 * sets and byte lengths, which CollectionTakesInputReport uses to decide whose report has arrived.
 */
#include "platform/HidDescriptor.h"

#include <map>

namespace {

// State that stays in force from item to item until changed; push and pop save and restore it as a
// whole.
struct Globals {
    std::uint32_t usagePage = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

// Bits per report ID of one kind within one top-level collection.
using BitCounts = std::map<std::uint8_t, std::uint64_t>;

std::uint16_t Bytes(std::uint64_t bits) {
    // Rounds up to whole bytes and adds one for the report ID: 504 bits give 63 + 1 = 64.
    // Oversized sums are capped at 65535 instead of wrapping to a small length.
    const std::uint64_t bytes = (bits + 7) / 8 + 1;
    return static_cast<std::uint16_t>(bytes > 0xFFFF ? 0xFFFF : bytes);
}

}  // namespace

HidDescriptorInfo ParseReportDescriptor(const std::uint8_t* data, std::size_t size) {
    HidDescriptorInfo info;
    Globals globals;
    std::vector<Globals> stack;
    // Local usages since the last main item. A short usage takes the last usage page declared
    // before the main item, wherever that page stood among the local items.
    struct Usage {
        std::uint32_t value;
        bool extended;  // four bytes: names its own page
    };
    std::vector<Usage> usages;
    int depth = 0;
    std::vector<BitCounts> inputBits, featureBits;

    std::size_t pos = 0;
    while (pos < size) {
        const std::uint8_t prefix = data[pos];
        if (prefix == 0xFE) {  // long item: skipped whole
            // The byte after the prefix holds the data size, so the item takes three bytes plus
            // that size.
            if (pos + 2 >= size) break;
            pos += 3 + data[pos + 1];
            continue;
        }
        // The two size bits encode 0, 1, 2 or 4 bytes; code 3 means four.
        const std::size_t length = (prefix & 3) == 3 ? 4 : (prefix & 3);
        // An item cut off by the end stops the walk; what was gathered so far is still returned.
        if (pos + 1 + length > size) break;
        std::uint32_t value = 0;
        // Data is little-endian: the bytes 06 00 FF are a two-byte global item with tag 0, setting
        // the usage page to 0xFF00.
        for (std::size_t i = 0; i < length; ++i)
            value |= std::uint32_t{data[pos + 1 + i]} << (8 * i);
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        pos += 1 + length;

        if (type == 1) {  // global
            switch (tag) {
                case 0x0:
                    globals.usagePage = value;
                    break;
                case 0x7:
                    globals.reportSize = value;
                    break;
                case 0x8:
                    globals.reportId = static_cast<std::uint8_t>(value);
                    info.usesReportIds = true;
                    break;
                case 0x9:
                    globals.reportCount = value;
                    break;
                case 0xA:
                    stack.push_back(globals);
                    break;
                case 0xB:
                    // A pop without a matching push is ignored and leaves the state as it is.
                    if (!stack.empty()) {
                        globals = stack.back();
                        stack.pop_back();
                    }
                    break;
                default:
                    break;
            }
        } else if (type == 2) {  // local
            // Usage and usage minimum are both kept; since only the first entry is read later, a
            // range counts by its lowest usage.
            if (tag == 0x0 || tag == 0x1) {
                usages.push_back({value, length == 4});
            }
        } else if (type == 0) {  // main
            switch (tag) {
                case 0xA:  // collection
                    // Only a collection at depth 0 gets an entry; nested ones just raise the
                    // depth, and their reports count towards the enclosing top-level collection.
                    if (depth == 0) {
                        HidTopCollection c;
                        // Page in the high half, usage in the low half: page 0xFF00 with usage 1
                        // gives 0xFF000001. A four-byte usage already has this form.
                        const std::uint32_t usage =
                            usages.empty()             ? globals.usagePage << 16
                            : usages.front().extended ? usages.front().value
                                                      : (globals.usagePage << 16) |
                                                            (usages.front().value & 0xFFFF);
                        c.usagePage = static_cast<std::uint16_t>(usage >> 16);
                        c.usage = static_cast<std::uint16_t>(usage & 0xFFFF);
                        info.collections.push_back(c);
                        inputBits.emplace_back();
                        featureBits.emplace_back();
                    }
                    ++depth;
                    break;
                case 0xC:
                    // A surplus end item must not take the depth below zero, or the next top-level
                    // collection would be missed.
                    if (depth > 0) --depth;
                    break;
                case 0x8:  // input
                case 0xB:  // feature
                    // Items outside every collection belong to none.
                    if (depth > 0 && !info.collections.empty()) {
                        auto& bits = tag == 0x8 ? inputBits.back() : featureBits.back();
                        // A report may be built from several items, so sizes are added per ID: 8
                        // bits times 63 adds 504. Without report IDs everything is summed under 0.
                        bits[globals.reportId] +=
                            std::uint64_t{globals.reportSize} * globals.reportCount;
                    }
                    break;
                default:
                    break;
            }
            // Usages apply to one main item only; left in place, they would name the next
            // collection wrongly.
            usages.clear();
        }
    }

    // The bit lists grew together with the collections, so the same index fits all three.
    for (std::size_t i = 0; i < info.collections.size(); ++i) {
        HidTopCollection& c = info.collections[i];
        for (const auto& [id, bits] : inputBits[i]) {
            c.inputReportIds.insert(id);
            if (Bytes(bits) > c.inputReportLength) c.inputReportLength = Bytes(bits);
        }
        for (const auto& [id, bits] : featureBits[i]) {
            c.featureReportIds.insert(id);
            if (Bytes(bits) > c.featureReportLength) c.featureReportLength = Bytes(bits);
        }
    }
    return info;
}

bool CollectionTakesInputReport(const HidDescriptorInfo& info, std::size_t index,
                                std::uint8_t firstByte) {
    if (info.collections.empty()) return true;  // nothing known: every report
    if (index >= info.collections.size()) return false;
    const HidTopCollection& c = info.collections[index];
    if (c.inputReportIds.empty()) return false;
    // Without report IDs the first byte is data, so it must not be compared with the ID set.
    if (!info.usesReportIds) return true;
    return c.inputReportIds.count(firstByte) != 0;
}
