// Reader decoding of input reports into device events and link messages, and the dispatcher's
// messages for each event.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "device/DeviceEvents.h"
#include "device/DeviceReader.h"
#include "device/EventDispatch.h"
#include "device/DeviceLink.h"
#include "device/FindDev.h"
#include "platform/Ini.h"
#include "sim/Simulator.h"
#include "tests/platform/TempDir.h"
#include "tests/platform/WaitFor.h"

namespace fs = std::filesystem;

namespace {

struct Message {
    char how;  // 'P' posted, 'S' sent
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    friend bool operator==(const Message&, const Message&) = default;
};

std::ostream& operator<<(std::ostream& os, const Message& m) {
    return os << m.how << " " << m.msg << " w=" << m.wParam << " l=" << m.lParam;
}

// Stands in for the main window and its pages.
class TestHost : public DeviceReaderHost, public EventDispatchHost {
public:
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Message> messages;
    std::vector<std::string> calls;
    std::map<int, int> deviceTypes{{0, 2}, {1, 2}, {2, 1}};
    std::map<int, int> keyMap{{1, 0}, {2, 1}, {3, 2}};
    std::map<int, int> mouseFunctions;  // page button -> function code
    std::map<std::pair<int, int>, std::pair<int, int>> keys;
    std::pair<int, int> knobUp{0x132, 0x13F}, knobDown{0x138, 0x139};
    int slot = 0, ledMode = 0, knobStep = -100;
    bool bleAttempted = true;
    int enabledStages = 4;

    LRESULT Send(UINT msg, WPARAM w, LPARAM l) override {
        Record({'S', msg, w, l});
        return 0;
    }
    void Post(UINT msg, WPARAM w, LPARAM l) override { Record({'P', msg, w, l}); }
    void Record(const Message& m) {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(m);
        cv.notify_all();
    }
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return messages.size() >= n; });
    }
    bool BleConnectAttempted() override { return bleAttempted; }
    void ConnectBle() override { calls.push_back("ConnectBle"); }
    void SetMouseKeyLedMap(const DeviceKeyLedMap& maps) override { keyMap = maps.keyMap; }
    int MouseButtonFunction(int page) override {
        auto it = mouseFunctions.find(page);
        return it == mouseFunctions.end() ? 1 : it->second;
    }
    bool MouseDpiStageEnabled(int stage) override { return stage >= 0 && stage < enabledStages; }
    bool KeyAtMatrix(int row, int col, int& normal, int& fn) override {
        auto it = keys.find({row, col});
        if (it == keys.end()) return false;
        normal = it->second.first;
        fn = it->second.second;
        return true;
    }
    bool KnobKey(bool up, int& normal, int& fn) override {
        normal = up ? knobUp.first : knobDown.first;
        fn = up ? knobUp.second : knobDown.second;
        return true;
    }
    int KeyboardSlot() override { return slot; }
    int KeyboardSlotCount() override { return 2; }
    int KeyboardLedMode() override { return ledMode; }
    int LightingModeForEffect(int effect) override { return effect == 0x21 ? 3 : 0; }
    void OnKeyboardFactoryReset() override { calls.push_back("reset"); }
    void OnKeyboardSlotChanged(int s, int mode) override {
        calls.push_back("slot " + std::to_string(s) + " mode " + std::to_string(mode));
        slot = s;
        ledMode = mode;
    }
    void OnKeyboardModeChanged(int mode) override {
        calls.push_back("mode " + std::to_string(mode));
        ledMode = mode;
    }
    int DeviceTypeOf(int index) override {
        auto it = deviceTypes.find(index);
        return it == deviceTypes.end() ? 0 : it->second;
    }
    bool PageButtonFor(int button, int& page) override {
        auto it = keyMap.find(button);
        if (it == keyMap.end()) return false;
        page = it->second;
        return true;
    }
    void SetKnobStep(int steps) override { knobStep = steps; }
};

std::vector<DeviceEvent> Drain(DeviceEventQueue& q) {
    std::vector<DeviceEvent> out;
    while (auto e = q.PopFront(0)) out.push_back(*e);
    return out;
}

DeviceRecord KeyboardRecord(int usb = 1, std::shared_ptr<DeviceLink> link = nullptr) {
    DeviceRecord r;
    r.DevType = 2;
    r.isUSB = usb;
    r.DevFolder = L"TalqK104";
    r.Link = std::move(link);
    return r;
}

DeviceRecord MouseRecord(int usb = 1, std::shared_ptr<DeviceLink> link = nullptr) {
    DeviceRecord r;
    r.DevType = 1;
    r.isUSB = usb;
    r.DevFolder = L"TalqM8";
    r.Link = std::move(link);
    return r;
}

std::vector<std::uint8_t> KeyReport(std::initializer_list<std::pair<int, int>> down, int link = 1) {
    std::vector<std::uint8_t> r(32, 0);
    r[0] = 5;
    r[1] = static_cast<std::uint8_t>(link);
    for (auto [row, col] : down) r[2 + row] |= static_cast<std::uint8_t>(1 << col);
    return r;
}

std::vector<std::uint8_t> MouseReport(unsigned buttons, int profile, int rate, int stage,
                                      int light) {
    std::vector<std::uint8_t> r(32, 0);
    r[0] = 5;
    r[1] = 1;
    r[2] = buttons & 0xFF;
    r[3] = (buttons >> 8) & 0xFF;
    r[6] = profile;
    r[7] = rate;
    r[8] = stage;
    r[9] = light;
    return r;
}

// The keyboard's link (every keyboard record of a test shares it, as the finder's records do) and
// the mouse's, both linked by their radios at the start of each test.
class DeviceEvents : public ::testing::Test {
protected:
    void SetUp() override {
        kbLink->SetRadioUp(1);
        mouseLink->SetRadioUp(1);
    }
    DeviceRecord Keyboard(int usb = 1) { return KeyboardRecord(usb, kbLink); }
    DeviceRecord Mouse(int usb = 1) { return MouseRecord(usb, mouseLink); }

    std::shared_ptr<DeviceLink> kbLink = std::make_shared<DeviceLink>(KeyBank::Keyboard);
    std::shared_ptr<DeviceLink> mouseLink = std::make_shared<DeviceLink>(KeyBank::Mouse);
    TestHost host;
    DeviceEventQueue queue;
    ReaderKeyState keys;
};

}  // namespace

TEST_F(DeviceEvents, KeyboardKeysGiveEventsOnRelease) {
    host.keys[{0, 0}] = {0x138, 0x139};  // profile function, Fn layer another
    host.keys[{0, 1}] = {0xF1, 0xF1};    // Fn
    host.keys[{1, 2}] = {0x145, 0x04};   // lighting function, Fn layer a letter
    host.keys[{2, 0}] = {0x04, 0x13A};   // a letter, Fn layer a profile function
    DeviceReportDecoder d(1, Keyboard(), host, queue, keys);
    auto feed = [&](std::vector<std::uint8_t> r) { d.Handle(r.data(), r.size()); };

    feed(KeyReport({{0, 0}}));
    EXPECT_TRUE(Drain(queue).empty()) << "a press gives nothing";
    feed(KeyReport({}));
    EXPECT_EQ(Drain(queue), (std::vector<DeviceEvent>{{1, 2, -1, 0x138}}));

    feed(KeyReport({{1, 2}}));
    feed(KeyReport({}));
    EXPECT_EQ(Drain(queue), (std::vector<DeviceEvent>{{1, 3, -1, 0x145}}));

    // With Fn held at the press, the Fn layer counts, even when Fn is let go first.
    feed(KeyReport({{0, 1}}));
    feed(KeyReport({{0, 1}, {2, 0}}));
    feed(KeyReport({{2, 0}}));
    feed(KeyReport({}));
    EXPECT_EQ(Drain(queue), (std::vector<DeviceEvent>{{1, 2, -1, 0x13A}}));

    feed(KeyReport({{1, 2}}));
    feed(KeyReport({}));
    EXPECT_EQ(Drain(queue), (std::vector<DeviceEvent>{{1, 3, -1, 0x145}})) << "Fn no longer held";
    // Unknown matrix positions have no function.
    feed(KeyReport({{19, 7}}));
    feed(KeyReport({}));
    EXPECT_TRUE(Drain(queue).empty());
}

TEST_F(DeviceEvents, KeyboardKnobUsesTheFnLayerWhileFnIsHeld) {
    host.keys[{0, 1}] = {0xF1, 0xF1};
    DeviceReportDecoder d(0, Keyboard(), host, queue, keys);
    auto knob = [&](bool up, int steps) {
        std::vector<std::uint8_t> r(32, 0);
        r[0] = 5;
        r[1] = 0x41;
        r[2] = static_cast<std::uint8_t>((up ? 0x80 : 0) | steps);
        d.Handle(r.data(), r.size());
    };
    knob(true, 3);
    knob(false, 1);
    auto fn = KeyReport({{0, 1}});
    d.Handle(fn.data(), fn.size());
    knob(true, 2);
    knob(false, 1);
    EXPECT_EQ(Drain(queue),
              (std::vector<DeviceEvent>{
                  {0, 3, 3, 0x132}, {0, 2, -1, 0x138}, {0, 3, 2, 0x13F}, {0, 2, -1, 0x139}}));
}

// Over Bluetooth LE: the Fn marks are the caller's (a wired reader's Fn stays its own), a knob
// turn takes the normal layer even while Fn is held, and neither the report ID nor the wired
// link is looked at.
TEST_F(DeviceEvents, BluetoothKeyboardReportsKeepTheirOwnFnMarks) {
    kbLink->SetRadioUp(0);
    host.keys[{0, 1}] = {0xF1, 0xF1};
    host.keys[{1, 2}] = {0x04, 0x145};  // a letter, Fn layer a lighting function
    DeviceReportDecoder d(0, Keyboard(), host, queue, keys);
    FnMarks marks;
    auto feed = [&](std::vector<std::uint8_t> r) {
        r[0] = 0x33;  // whatever ID the bridge passes on
        d.HandleBleKeyboard(r.data(), r.size(), marks);
    };
    feed(KeyReport({{0, 1}}));
    EXPECT_TRUE(marks.held);
    EXPECT_FALSE(keys.fnHeld) << "the readers' Fn is not touched";
    std::vector<std::uint8_t> knob(32, 0);
    knob[1] = 0x40;
    knob[2] = 0x80 | 2;
    d.HandleBleKeyboard(knob.data(), knob.size(), marks);
    // Fn in one report, the key pressed in the next and released in a third.
    feed(KeyReport({{0, 1}, {1, 2}}));
    feed(KeyReport({{1, 2}}));
    feed(KeyReport({}));
    EXPECT_EQ(Drain(queue), (std::vector<DeviceEvent>{{0, 3, 2, 0x132}, {0, 3, -1, 0x145}}));
    EXPECT_FALSE(marks.held);
    EXPECT_EQ(kbLink->RadioUp(), 0);
    EXPECT_TRUE(host.messages.empty()) << "no link message for a Bluetooth report";
}

TEST_F(DeviceEvents, KeyboardStateReports) {
    host.keys[{0, 0}] = {0x138, 0x139};
    host.keys[{0, 1}] = {0xF1, 0xF1};
    DeviceReportDecoder d(0, Keyboard(), host, queue, keys);
    auto state = [&](int reset, int slot, int effect) {
        std::vector<std::uint8_t> r(32, 0);
        r[0] = 5;
        r[1] = 0x31;
        r[2] = reset;
        r[3] = slot;
        r[4] = effect;
        d.Handle(r.data(), r.size());
    };
    auto keysDown = [&](std::initializer_list<std::pair<int, int>> down) {
        auto r = KeyReport(down);
        d.Handle(r.data(), r.size());
    };
    // Fn, then the key with Fn held, then both released.
    auto fnChord = [&] {
        keysDown({{0, 1}});
        keysDown({{0, 1}, {0, 0}});
        keysDown({{0, 1}});
        keysDown({});
    };
    state(1, 0, 0);
    state(0, 0, 0x00);  // the slot the page shows, but the keyboard's first word on it
    state(0, 1, 0x21);  // slot 1, lighting mode 3
    state(0, 1, 0x21);  // nothing new
    state(0, 1, 0x00);  // same slot, mode 0
    state(0, 7, 0x00);  // no slot 7
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"reset", "slot 0 mode 0", "slot 1 mode 3", "mode 0"}));

    // The first key change after the change (the Fn press) is not taken, so the key counts on
    // its normal layer; the next time Fn counts.
    fnChord();
    fnChord();
    EXPECT_EQ(Drain(queue), (std::vector<DeviceEvent>{{0, 2, -1, 0x138}, {0, 2, -1, 0x139}}));
}

TEST_F(DeviceEvents, KeyboardLinkMessages) {
    kbLink->SetRadioUp(0);
    kbLink->UseBle(true);
    host.bleAttempted = false;
    DeviceReportDecoder usb(0, Keyboard(1), host, queue, keys);
    DeviceReportDecoder dongle(1, Keyboard(0), host, queue, keys);
    auto up = KeyReport({}, 1), down = KeyReport({}, 0);
    usb.Handle(up.data(), up.size());
    EXPECT_FALSE(kbLink->OverBle()) << "a wired report ends the Bluetooth LE link";
    usb.Handle(up.data(), up.size());
    dongle.Handle(down.data(), down.size());
    dongle.Handle(down.data(), down.size());
    dongle.Handle(up.data(), up.size());
    EXPECT_EQ(host.messages,
              (std::vector<Message>{
                  {'S', MSG_KB_LINK, 1, 0}, {'S', MSG_KB_LINK, 1, 1}, {'S', MSG_KB_LINK, 1, 1}}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"ConnectBle"}));
    EXPECT_EQ(kbLink->RadioUp(), 1);
}

TEST_F(DeviceEvents, MouseButtonsGiveEventsOnRelease) {
    TempDir dir;
    // The mouse's files in the user's folder.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    fs::create_directories(dir / "data/talq/MouseVorn/TalqM8/Config");
    const std::string ini = dir / "data/talq/MouseVorn/TalqM8/Config/DeviceFeature.ini";
    // Device buttons 1 to 5 are page buttons 0 to 4; button 6 has no entry.
    for (int j = 1; j <= 5; ++j) IniWriteInt(ini, "KEYMAP", "K" + std::to_string(j) + "_MAP", j);
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());

    host.mouseFunctions = {{0, 6}, {1, 22}, {2, 16}, {3, 10}, {4, 1}, {5, 11}};
    DeviceReportDecoder d(2, Mouse(), host, queue, keys);
    auto feed = [&](unsigned buttons, int stage = 2) {
        auto r = MouseReport(buttons, 1, 4, stage, 0x45);
        d.Handle(r.data(), r.size());
    };
    for (int b = 0; b < 6; ++b) {
        feed(1u << b);
        feed(0);
    }
    feed(1, 9);  // a stage past the eighth
    feed(0, 9);
    feed(1, 0);
    feed(0, 0);
    feed(1, 6);  // a stage the profile has switched off
    feed(0, 6);
    fs::current_path(old);
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Drain(queue),
              (std::vector<DeviceEvent>{
                  {2, 1, 0, 2}, {2, 2, 1, 1}, {2, 3, 2, 0x45}, {2, 4, 3, 4}, {2, 1, 5, 2}}));
    EXPECT_EQ(host.keyMap.at(1), 0);
}

TEST_F(DeviceEvents, ReportsOfOddLengthsAreSafe) {
    host.keys[{0, 0}] = {0x138, 0x138};
    DeviceReportDecoder kb(0, Keyboard(0), host, queue, keys);
    DeviceReportDecoder mouse(2, Mouse(0), host, queue, keys);
    std::vector<std::uint8_t> longReport(255, 0xFF);
    longReport[0] = 5;
    longReport[1] = 0x01;
    for (size_t n = 0; n <= longReport.size(); ++n) {
        kb.Handle(longReport.data(), n);
        mouse.Handle(longReport.data(), n);
    }
    kb.Handle(nullptr, 10);
    // Only whole key-bit reports count: the long one pressed every key, nothing was released.
    EXPECT_TRUE(Drain(queue).empty());
}

TEST_F(DeviceEvents, MouseDongleLink) {
    mouseLink->SetRadioUp(0);
    host.bleAttempted = false;
    DeviceReportDecoder usb(2, Mouse(1), host, queue, keys);
    auto r = MouseReport(0, 0, 0, 1, 0);
    usb.Handle(r.data(), r.size());
    usb.Handle(r.data(), r.size());
    DeviceReportDecoder dongle(2, Mouse(0), host, queue, keys);
    r[1] = 0;
    dongle.Handle(r.data(), r.size());
    EXPECT_EQ(host.messages,
              (std::vector<Message>{{'S', MSG_MOUSE_LINK, 1, 0}, {'S', MSG_MOUSE_LINK, 1, 1}}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"ConnectBle"}));
}

// Mouse presses count while the mouse is linked, whatever the keyboard's link says.
TEST_F(DeviceEvents, MousePressesFollowTheMouseLink) {
    host.mouseFunctions = {{0, 10}};
    kbLink->SetRadioUp(0);
    DeviceReportDecoder dongle(2, Mouse(0), host, queue, keys);
    for (int link : {1, 0}) {
        auto press = MouseReport(1, 0, 2, 1, 0), release = MouseReport(0, 0, 2, 1, 0);
        press[1] = release[1] = static_cast<std::uint8_t>(link);
        dongle.Handle(press.data(), press.size());
        dongle.Handle(release.data(), release.size());
    }
    EXPECT_EQ(Drain(queue), (std::vector<DeviceEvent>{{2, 4, 0, 2}}));
}

TEST(EventDispatch, MessagesForEachEvent) {
    const struct {
        DeviceEvent event;
        std::vector<Message> want;
    } cases[] = {
        // Mouse: wParam = page button x 256 + code; lParam the record.
        {{2, 1, 0, 3}, {{'P', MSG_DEVICE_DPI_STAGE, 0 * 256 + 3, 2}}},
        {{2, 1, 1, 0}, {}},  // a stage of 0 is no stage
        {{2, 2, 1, 2}, {{'P', MSG_DEVICE_PROFILE, 1 * 256 + 2, 2}}},
        {{2, 3, 2, 0x45}, {{'S', MSG_DEVICE_LIGHTING, 2 * 256 + 0x05, 2}}},
        {{2, 4, 0, 8}, {{'S', MSG_DEVICE_REPORT_RATE, 8, 2}}},
        {{2, 2, 5, 1}, {}},   // device button 6 is not in the key map
        {{2, 2, 16, 1}, {}},  // no such button
        {{2, 2, -1, 1}, {}},
        {{2, 5, 0, 1}, {}},
        // Keyboard: the function code itself.
        {{0, 2, -1, 0x138}, {{'P', MSG_DEVICE_PROFILE, 0x138, 0}}},
        {{1, 3, -1, 0x132}, {{'S', MSG_DEVICE_LIGHTING, 0x132, 1}}},
        {{0, 1, 0, 1}, {}},
        {{0, 4, 0, 1}, {}},
        // No such record.
        {{9, 2, -1, 0x138}, {}},
    };
    for (const auto& c : cases) {
        TestHost host;
        DispatchDeviceEvent(c.event, host);
        EXPECT_EQ(host.messages, c.want) << c.event.deviceIndex << "/" << c.event.type;
    }
    TestHost host;
    DispatchDeviceEvent({0, 3, 4, 0x13F}, host);
    EXPECT_EQ(host.knobStep, 4);
    DispatchDeviceEvent({0, 3, -1, 0x13F}, host);
    EXPECT_EQ(host.knobStep, 4) << "-1 is no step count";
}

TEST(EventDispatch, ThreadDeliversEverythingInOrderHoweverManyWait) {
    TestHost host;
    DeviceEventQueue queue;
    for (int i = 0; i < 250; ++i) queue.Push({0, 2, -1, 0x138 + (i % 3)});
    EventDispatcher dispatcher(queue, host);
    dispatcher.Start();
    ASSERT_TRUE(host.WaitFor(250));
    dispatcher.Stop();
    ASSERT_EQ(host.messages.size(), 250u);
    for (int i = 0; i < 250; ++i)
        EXPECT_EQ(host.messages[i].wParam, static_cast<WPARAM>(0x138 + (i % 3)));
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(DeviceReadersThreads, ReadSimulatedReportsAndEndWhenTheDeviceGoes) {
    ScopedSimulator sim;
    SimDevice& kb = sim->AddDevice(SimDeviceKind::Keyboard);
    FindDev finder;
    DeviceRecord rec = KeyboardRecord();
    rec.Pid = 0x4B01;
    rec.Vids = {0x3A7C};
    rec.DevNames = {L"Talq K104 Keyboard"};
    finder.Records = {rec};
    ASSERT_TRUE(finder.OpenDevice(finder.Records[0]));

    finder.KeyboardLink->SetRadioUp(0);
    TestHost host;
    host.keys[{3, 4}] = {0x139, 0x139};
    DeviceEventQueue queue;
    EventDispatcher dispatcher(queue, host);
    dispatcher.Start();
    DeviceReaders readers(host, queue);
    readers.Start(finder.Records);
    readers.Start(finder.Records);  // one reader per record, not two
    EXPECT_EQ(readers.Running(), 1u);

    kb.PressKey(3, 4);
    kb.ReleaseKey(3, 4);
    ASSERT_TRUE(host.WaitFor(2));
    EXPECT_EQ(host.messages[0], (Message{'S', MSG_KB_LINK, 1, 0}));
    EXPECT_EQ(host.messages[1], (Message{'P', MSG_DEVICE_PROFILE, 0x139, 0}));

    // Removal closes the handle; the reader notices and ends by itself.
    sim->Unplug(kb);
    const auto b = [] {
        DEV_BROADCAST_DEVICEINTERFACE x;
        x.dbcc_name = DeviceInterfaceName(0x3A7C, 0x4B01, "sim:keyboard");
        return x;
    }();
    EXPECT_EQ(finder.OnDeviceChange(0x8004, &b), 1);
    testwait::WaitFor([&] { return readers.Running() == 0; });
    EXPECT_EQ(readers.Running(), 0u);
    readers.StopAll();
    dispatcher.Stop();
}

TEST(DeviceKeyLedMap, ReadFromTheFeatureFile) {
    TempDir dir;
    fs::create_directories(dir / "Config");
    const std::string ini = dir / "Config/DeviceFeature.ini";
    DeviceKeyLedMap none = LoadDeviceKeyLedMap(dir.path());
    // Every missing key reads 0: device button 0 goes to page button 0, nothing else.
    EXPECT_EQ(none.keyMap, (std::map<int, int>{{0, 0}}));
    EXPECT_EQ(none.ledMap.size(), 14u);
    EXPECT_EQ(none.ledMap.at(13), 0);

    IniWriteInt(ini, "KEYMAP", "K1_MAP", 3);
    IniWriteInt(ini, "KEYMAP", "K2_MAP", 3);  // the first pair of a number stays
    IniWriteInt(ini, "KEYMAP", "K16_MAP", 9);
    IniWriteInt(ini, "LEDMAP", "LED13_MAP", 0x45);
    DeviceKeyLedMap m = LoadDeviceKeyLedMap(dir.path());
    EXPECT_EQ(m.keyMap.at(3), 0);
    EXPECT_EQ(m.keyMap.at(9), 15);
    EXPECT_EQ(m.keyMap.at(0), 2);
    EXPECT_EQ(m.ledMap.at(13), 0x45);
}
