#pragma once
// Top-level collections of a HID report descriptor. Linux gives one hidraw node per interface;
// the devices' vendor collections are told apart here, the way Windows gives each its own handle.
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

struct HidTopCollection {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::set<std::uint8_t> inputReportIds;  // 0 when the descriptor uses no report IDs
    std::set<std::uint8_t> featureReportIds;
    std::uint16_t inputReportLength = 0;  // longest input report + the report ID byte
    std::uint16_t featureReportLength = 0;
};

struct HidDescriptorInfo {
    bool usesReportIds = false;
    std::vector<HidTopCollection> collections;
};

// Reads what it can; a damaged or cut descriptor gives the collections seen before the damage.
HidDescriptorInfo ParseReportDescriptor(const std::uint8_t* data, std::size_t size);

// Whether an input report belongs to collection index of a node. With report IDs the report's
// first byte is its ID; without, the collection that has input reports takes every one. A
// collection without input reports takes none. An unreadable descriptor (no collections) gives
// every report to every collection.
bool CollectionTakesInputReport(const HidDescriptorInfo& info, std::size_t index,
                                std::uint8_t firstByte);
