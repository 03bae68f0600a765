/*
 * Answers HID calls from memory. A test fills the public lists, code under test enumerates and
 * opens paths, and each successful open is entered in a table of handles that Read, PathOf and
 * OpenCount consult until Close removes it. No report data ever flows: reads bring no bytes and
 * feature calls fail.
 */
#pragma once
// A HID backend with a chosen list of collections, for the order and naming cases that the
// simulator's fixed devices do not produce.
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/Hid.h"

class FakeHid : public HidBackend {
public:
    // The methods read this list and refuse under the lock, but a test writes them without it, so
    // fill both before other threads use the backend.
    std::vector<HidCollectionInfo> collections;
    std::set<std::string> refuse;  // paths whose open fails

    std::vector<HidCollectionInfo> Enumerate() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return collections;
    }
    // The path need not be in collections. Numbers rise from 100 and are not reused, so a closed
    // handle stays distinct from later ones, and opening one path twice gives two handles.
    HidHandle Open(const std::string& path, HidAccess) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (refuse.count(path)) return kInvalidHidHandle;
        open_[next_] = path;
        return next_++;
    }
    bool SetFeature(HidHandle, const std::uint8_t*, std::size_t) override { return false; }
    bool GetFeature(HidHandle, std::uint8_t*, std::size_t) override { return false; }
    // Returns at once, with 0 for an open handle and -1 for a closed or unknown one.
    int Read(HidHandle h, std::uint8_t*, std::size_t, int) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return open_.count(h) ? 0 : -1;
    }
    void Close(HidHandle h) override {
        std::lock_guard<std::mutex> lock(mutex_);
        open_.erase(h);
    }
    std::size_t OpenCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return open_.size();
    }
    std::string PathOf(HidHandle h) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The count check comes first because open_[h] alone would add an entry and make an
        // unknown handle look open.
        return open_.count(h) ? open_[h] : std::string();
    }

    static HidCollectionInfo Collection(const std::string& path, int vid, int pid,
                                        const std::wstring& product, int page, int usage = 1) {
        HidCollectionInfo c;
        c.path = path;
        c.vendorId = static_cast<std::uint16_t>(vid);
        c.productId = static_cast<std::uint16_t>(pid);
        c.productString = product;
        c.usagePage = static_cast<std::uint16_t>(page);
        c.usage = static_cast<std::uint16_t>(usage);
        c.inputReportLength = 32;
        return c;
    }

private:
    std::mutex mutex_;
    std::map<HidHandle, std::string> open_;
    HidHandle next_ = 100;
};

// Installs a backend for one test and restores hidraw afterwards.
class ScopedBackend {
public:
    explicit ScopedBackend(std::shared_ptr<HidBackend> b) { SetHidBackend(std::move(b)); }
    ~ScopedBackend() { SetHidBackend(nullptr); }
};
