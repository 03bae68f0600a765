#pragma once
// The event-dispatch thread: turns queued device events into the main window's messages
// 2031 (DPI stage) and 2032 (profile), posted, and 2040 (lighting) and 2041 (report rate), sent.
#include <atomic>
#include <thread>

#include "device/EventQueue.h"
#include "platform/WinTypes.h"

// What the dispatcher needs of the main window. Called on the dispatch thread.
class EventDispatchHost {
public:
    virtual ~EventDispatchHost() = default;
    // The device type of a catalogue record (1 mouse, 2 keyboard), 0 when there is none.
    virtual int DeviceTypeOf(int deviceIndex) = 0;
    // The mouse page's button index for a device button number (the "K%d_MAP" key map).
    virtual bool PageButtonFor(int deviceButton, int& pageButton) = 0;
    // The keyboard's knob step count for the lighting event that follows.
    virtual void SetKnobStep(int steps) = 0;
    virtual void Post(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

// Delivers one event as the main window's message (or drops it). Exposed for tests.
void DispatchDeviceEvent(const DeviceEvent& event, EventDispatchHost& host);

class EventDispatcher {
public:
    EventDispatcher(DeviceEventQueue& queue, EventDispatchHost& host)
        : queue_(queue), host_(host) {}
    ~EventDispatcher() { Stop(); }
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    void Start();
    // Ends and joins the thread; the event being delivered is finished first. Call it before
    // the window goes away, from a thread that is not needed to answer a send.
    void Stop();

private:
    void Run();
    DeviceEventQueue& queue_;
    EventDispatchHost& host_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
