/*
 * Takes queued events on a thread of its own and hands each to the main window, choosing the
 * message by device type and event type. Events out of range or for other device types are
 * dropped. Sent messages hold the thread until the window answers, posted ones do not.
 */
#include "device/EventDispatch.h"

#include "device/DeviceEvents.h"
#include "device/DeviceRecord.h"

void DispatchDeviceEvent(const DeviceEvent& e, EventDispatchHost& host) {
    const LPARAM index = e.deviceIndex;
    switch (host.DeviceTypeOf(e.deviceIndex)) {
        case kDeviceTypeMouse: {
            if (e.type < 1 || e.type > 4 || e.value < 0 || e.value > 15) return;
            if (e.type == 1 && e.code == 0) return;
            int k = 0;
            if (!host.PageButtonFor(e.value + 1, k)) return;
            // The page button goes above the low byte: button 3 with code 2 gives 3 * 256 + 2 =
            // 770.
            const auto wParam = [&](int code) { return static_cast<WPARAM>(k * 256 + code); };
            switch (e.type) {
                case 1:
                    host.Post(MSG_DEVICE_DPI_STAGE, wParam(e.code), index);
                    break;
                case 2:
                    host.Post(MSG_DEVICE_PROFILE, wParam(e.code), index);
                    break;
                case 3:
                    // The mask drops bit 6 of the code, so 0x41 arrives as 0x01.
                    host.Send(MSG_DEVICE_LIGHTING, wParam(e.code & 0xBF), index);
                    break;
                case 4:
                    host.Send(MSG_DEVICE_REPORT_RATE, wParam(e.code), index);
                    break;
            }
            return;
        }
        case kDeviceTypeKeyboard:
            if (e.type == 2) {
                host.Post(MSG_DEVICE_PROFILE, static_cast<WPARAM>(e.code), index);
            } else if (e.type == 3) {
                // The step count must reach the host before the lighting message that uses it; -1
                // leaves it as it was.
                if (e.value != -1) host.SetKnobStep(e.value);
                host.Send(MSG_DEVICE_LIGHTING, static_cast<WPARAM>(e.code), index);
            }
            return;
        default:
            return;
    }
}

void EventDispatcher::Start() {
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void EventDispatcher::Stop() {
    stop_ = true;
    queue_.Wake();
    if (thread_.joinable()) thread_.join();
}

void EventDispatcher::Run() {
    // Delivers whenever anything waits, however many; sleeps briefly when nothing does.
    while (!stop_) {
        if (std::optional<DeviceEvent> e = queue_.PopFront(2)) DispatchDeviceEvent(*e, host_);
    }
}
