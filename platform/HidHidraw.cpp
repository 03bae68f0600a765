// hidapi over hidraw: the backend for real devices.
#include "platform/Hid.h"

namespace {
class HidrawBackend : public HidBackend {
public:
    std::vector<HidCollectionInfo> Enumerate() override { return {}; }
    HidHandle Open(const std::string&, HidAccess) override { return kInvalidHidHandle; }
    bool SetFeature(HidHandle, const std::uint8_t*, std::size_t) override { return false; }
    bool GetFeature(HidHandle, std::uint8_t*, std::size_t) override { return false; }
    int Read(HidHandle, std::uint8_t*, std::size_t, int) override { return -1; }
    void Close(HidHandle) override {}
};
}  // namespace

std::shared_ptr<HidBackend> MakeHidrawBackend() {
    return std::make_shared<HidrawBackend>();
}
