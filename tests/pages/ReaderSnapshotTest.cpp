// What the reader threads learn of the keyboard and mouse models: the answers of a snapshot
// built from a small model, the page publishing a new one whenever its slot, mode or profile
// changes, and a reader asking all the time while the UI thread edits the model.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "keyboard/page/KBPageCtrl.h"
#include "mouse/page/MousePage.h"
#include "tests/keyboard/page/KBPageProbe.h"
#include "tests/pages/KeyRecordSupport.h"

namespace {

// Slot 0: A at 0_0, B at 3_4, Fn at 19_7, a key without a place and one with a bad place;
// two keys claim 5_1 ("btn_KBKey_M" comes first by name). Slot 1: A at 0_0 with other codes.
CKBConfig SmallKeyboard() {
    CKBConfig m;
    m.slotKeyMaps[0] = {
        {L"btn_KBKey_A", Key(L"0_0", 0x04, 0x3A)},
        {L"btn_KBKey_B", Key(L"3_4", 0x05, 0)},
        {L"btn_KBKey_Fn", Key(L"19_7", kKBCodeFn, kKBCodeFn)},
        {L"btn_KBKey_Ext", Key(L"Null1", 0x06, 0)},
        {L"btn_KBKey_Bad", Key(L"2_3x", 0x07, 0)},
        {L"btn_KBKey_Far", Key(L"20_0", 0x08, 0)},
        {L"btn_KBKey_M", Key(L"5_1", 0x10, 0)},
        {L"btn_KBKey_N", Key(L"5_1", 0x11, 0)},
        {L"btn_KB_Scr_Up0", Key(L"Null1", 0x141, 0x13F)},
        {L"btn_KB_Scr_Dn0", Key(L"Null1", 0x142, 0x140)},
    };
    m.slotKeyMaps[1] = {
        {L"btn_KBKey_A", Key(L"0_0", 0x14, 0x15)},
        {L"btn_KB_Scr_Up1", Key(L"Null1", 0x138, 0)},
    };
    m.LedEffectMap = {{0, 0x81}, {1, 0x84}, {2, 0x81}, {5, 0x20}};
    return m;
}

TEST(KBReaderSnapshot, AnswersFromTheSlotsKeyMap) {
    const CKBConfig model = SmallKeyboard();
    const struct {
        int slot, row, column;
        bool present;
        int normal, fn;
    } cases[] = {
        {0, 0, 0, true, 0x04, 0x3A},
        {0, 3, 4, true, 0x05, 0},
        {0, 19, 7, true, kKBCodeFn, kKBCodeFn},
        {0, 5, 1, true, 0x10, 0},       // the first of two keys on one place
        {0, 2, 3, false, 0xFF, 0xFF},   // "2_3x" is no place
        {0, 1, 1, false, 0xFF, 0xFF},   // nobody there
        {0, 20, 0, false, 0xFF, 0xFF},  // outside the matrix
        {0, -1, 0, false, 0xFF, 0xFF},
        {0, 0, 8, false, 0xFF, 0xFF},
        {1, 0, 0, true, 0x14, 0x15},  // the other slot's own codes
        {1, 3, 4, false, 0xFF, 0xFF},
        {7, 0, 0, false, 0xFF, 0xFF},  // no such slot: an empty snapshot
    };
    for (const auto& c : cases) {
        const KBReaderSnapshot s = MakeKBReaderSnapshot(model, c.slot, 0);
        int normal = -1, fn = -1;
        EXPECT_EQ(s.KeyAtMatrix(c.row, c.column, normal, fn), c.present)
            << c.slot << ": " << c.row << "_" << c.column;
        EXPECT_EQ(normal, c.normal) << c.slot << ": " << c.row << "_" << c.column;
        EXPECT_EQ(fn, c.fn) << c.slot << ": " << c.row << "_" << c.column;
    }
}

TEST(KBReaderSnapshot, KnobKeysBelongToTheSlot) {
    const CKBConfig model = SmallKeyboard();
    const struct {
        int slot;
        bool up, present;
        int normal, fn;
    } cases[] = {
        {0, true, true, 0x141, 0x13F},
        {0, false, true, 0x142, 0x140},
        {1, true, true, 0x138, 0},
        {1, false, false, 0xFF, 0xFF},
    };
    for (const auto& c : cases) {
        const KBReaderSnapshot s = MakeKBReaderSnapshot(model, c.slot, 0);
        int normal = -1, fn = -1;
        EXPECT_EQ(s.KnobKey(c.up, normal, fn), c.present) << c.slot << " up " << c.up;
        EXPECT_EQ(normal, c.normal);
        EXPECT_EQ(fn, c.fn);
    }
}

TEST(KBReaderSnapshot, EffectCodesNameTheLowestMode) {
    const KBReaderSnapshot s = MakeKBReaderSnapshot(SmallKeyboard(), 0, 4);
    const struct {
        int effect, mode;
    } cases[] = {{0x81, 0}, {0x84, 1}, {0x20, 5}, {0x99, 0}, {-1, 0}};
    for (const auto& c : cases) EXPECT_EQ(s.LightingModeForEffect(c.effect), c.mode) << c.effect;
    EXPECT_EQ(s.ledMode, 4);
    EXPECT_EQ(s.slotCount, kKBPageSlotCount);
}

TEST(MouseReaderSnapshot, ButtonsAndStagesOfTheProfile) {
    CMouseConfig m;
    for (int i = 0; i < kMouseKeySlots; ++i) m.DefaultKeyCode[i] = 100 + i;
    m.KeyMaps.resize(kMouseKeyMaps);
    m.KeyMaps[0][L"btn_MouseKey_Click0"].Code = 1;
    m.KeyMaps[0][L"btn_MouseKey_Click7"].Code = 6;
    m.KeyMaps[1][L"btn_MouseKey_Click7"].Code = 22;
    m.DpiProfiles[0].stages[0].enabled = 1;
    m.DpiProfiles[0].stages[7].enabled = 1;
    m.DpiProfiles[1].stages[3].enabled = 1;

    const struct {
        int profile;
        bool loaded;
        int button, function;
    } buttons[] = {
        {0, true, 0, 1},    {0, true, 7, 6},
        {1, true, 7, 22},   {1, true, 0, 100},  // not in that profile's map: the device's default
        {0, true, 15, 115}, {0, true, 16, 0},
        {0, true, -1, 0},   {9, true, 7, 6},  // no such profile: the first
    };
    for (const auto& c : buttons)
        EXPECT_EQ(MakeMouseReaderSnapshot(m, c.profile, c.loaded).ButtonFunction(c.button),
                  c.function)
            << c.profile << " button " << c.button;

    const struct {
        int profile;
        bool loaded;
        int stage;
        bool enabled;
    } stages[] = {
        {0, true, 0, true},   {0, true, 1, false}, {0, true, 7, true},
        {1, true, 3, true},   {1, true, 0, false}, {0, true, 8, false},
        {0, true, -1, false}, {0, false, 1, true},  // nothing loaded yet: every stage the device
                                                    // reports counts
        {0, false, 8, false},
    };
    for (const auto& c : stages)
        EXPECT_EQ(MakeMouseReaderSnapshot(m, c.profile, c.loaded).DpiStageEnabled(c.stage),
                  c.enabled)
            << c.profile << " stage " << c.stage << " loaded " << c.loaded;
}

TEST(PageSnapshots, EveryChangeOfSlotModeOrProfileIsPublished) {
    CKBPageCtrl kb;
    KBPageProbe::Model(kb) = SmallKeyboard();
    auto first = kb.ReaderSnapshot();
    ASSERT_TRUE(first);  // readers never meet a keyboard page without one
    EXPECT_EQ(first->slot, 0);

    kb.SelectSlot(1);
    auto second = kb.ReaderSnapshot();
    EXPECT_EQ(second->slot, 1);
    int normal = 0, fn = 0;
    EXPECT_TRUE(second->KeyAtMatrix(0, 0, normal, fn));
    EXPECT_EQ(normal, 0x14);
    // A snapshot a reader holds stays as it was.
    EXPECT_EQ(first->slot, 0);
    EXPECT_FALSE(first->KeyAtMatrix(0, 0, normal, fn));

    kb.SelectLedMode(3);
    EXPECT_EQ(kb.ReaderSnapshot()->ledMode, 3);
    kb.SelectSlot(kKBPageSlotCount);  // not a slot the page offers
    kb.SelectLedMode(kKBLedModeCount);
    EXPECT_EQ(kb.ReaderSnapshot()->slot, 1);
    EXPECT_EQ(kb.ReaderSnapshot()->ledMode, 3);

    CMousePage mouse;
    EXPECT_FALSE(mouse.ReaderSnapshot());  // readers use the device's defaults meanwhile
    mouse.EditModel([](CMouseConfig& m) {
        m.KeyMaps.resize(kMouseKeyMaps);
        m.KeyMaps[2][L"btn_MouseKey_Click3"].Code = 10;
    });
    mouse.LoadConfig(nullptr);
    EXPECT_EQ(mouse.ReaderSnapshot()->profile, 0);
    mouse.SelectProfile(2);
    ASSERT_TRUE(mouse.ReaderSnapshot());
    EXPECT_EQ(mouse.ReaderSnapshot()->ButtonFunction(3), 10);
}

// A reader asks about every key while the UI thread rewrites the key map and switches slots.
// Each generation gives every key of the slot normal = fn = generation * 2 + slot, so a reader
// that saw a half-written map or a slot from another moment would find them apart.
TEST(PageSnapshots, ReaderThreadSeesWholeModelsWhileTheUiThreadEdits) {
    CKBPageCtrl page;
    for (int slot = 0; slot < kKBPageSlotCount; ++slot)
        for (int r = 0; r < kKBMatrixRows; ++r)
            for (int c = 0; c < kKBMatrixCols; ++c) {
                const std::wstring name = L"btn_KBKey_" + std::to_wstring(r * kKBMatrixCols + c);
                const std::wstring pos = std::to_wstring(r) + L"_" + std::to_wstring(c);
                KBPageProbe::Model(page).slotKeyMaps[slot][name.c_str()] = Key(pos.c_str(), slot, slot);
            }
    page.PublishReaderSnapshot();

    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    std::atomic<long> answers{0};
    std::thread reader([&] {
        while (!done) {
            auto s = page.ReaderSnapshot();
            for (int r = 0; r < kKBMatrixRows; ++r)
                for (int c = 0; c < kKBMatrixCols; ++c) {
                    int normal = -1, fn = -2;
                    if (!s->KeyAtMatrix(r, c, normal, fn) || normal != fn || normal % 2 != s->slot)
                        ++faults;
                    ++answers;
                }
        }
    });

    constexpr int kGenerations = 300;
    for (int g = 1; g <= kGenerations; ++g) {
        const int slot = g % kKBPageSlotCount;
        for (auto& [name, rec] : KBPageProbe::Model(page).slotKeyMaps[slot]) rec.KBKey = rec.FnKey = g * 2 + slot;
        page.SelectSlot(slot);
        page.RefreshKeyPage();
    }
    // The reader has looked at least once more after the last edit.
    const long seen = answers;
    while (answers < seen + kKBMatrixRows * kKBMatrixCols) std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_EQ(faults, 0);
    int normal = 0, fn = 0;
    ASSERT_TRUE(page.ReaderSnapshot()->KeyAtMatrix(0, 0, normal, fn));
    EXPECT_EQ(normal, kGenerations * 2 + kGenerations % kKBPageSlotCount);
}

}  // namespace
