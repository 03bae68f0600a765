/*
 * Builds macro records in memory and gives each test its own library on disk. The builders nest:
 * steps become a block, blocks go into macros and macros into groups. The fixture then writes such
 * groups through the store, or puts raw text in the store's file, and reads the result back as
 * bytes or JSON.
 */
#pragma once
// Shared pieces of the macro tests: a library in a temporary folder and block builders.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "macro/MacroStore.h"
#include "platform/Files.h"
#include "platform/KeyboardLayout.h"
#include "platform/TextCodec.h"
#include "tests/platform/TempDir.h"

// Key names in every macro test come from a fixed US layout.
inline const bool kUsLayoutInstalled = [] {
    // Runs once per program, during static initialisation; a test that switches layouts must
    // install this one again.
    SetCurrentKeyboardLayout(MakeUsKeyboardLayout());
    return true;
}();

// For a key, state 1 is a press and 2 a release: {0x04, 1, 100} presses A, then waits 100 ms.
struct Step {
    std::uint8_t code;
    std::uint8_t state;
    std::int32_t delay;
    std::uint16_t x = 0, y = 0;
};

inline MacroDataBlock MakeBlock(const std::vector<Step>& steps) {
    MacroDataBlock b{};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        b.macVal[i] = steps[i].code;
        b.macSta[i] = steps[i].state;
        b.macDly[i] = steps[i].delay;
        b.extVal[i][0] = steps[i].x;
        b.extVal[i][1] = steps[i].y;
    }
    // Only this counter is set; others, such as numXY, keep their initial value.
    b.num = static_cast<std::uint16_t>(steps.size());
    return b;
}

inline MacroRecord MakeMacro(const wchar_t* guid, const wchar_t* name,
                             const std::vector<Step>& steps = {}) {
    MacroRecord m;
    m.MacroGuid = guid;
    m.MacroName = name;
    m.macData = MakeBlock(steps);
    return m;
}

inline MacroGroupRecord MakeGroup(const wchar_t* guid, const wchar_t* name,
                                  std::vector<MacroRecord> macros = {}) {
    MacroGroupRecord g;
    g.GrpGuid = guid;
    g.GrpName = name;
    g.MacroInfo = std::move(macros);
    return g;
}

// A store over a temporary folder laid out like res/MacroVorn.
class MacroLibraryTest : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir, whose path it needs, and so destroyed before it.
    CMacroStore store{dir.path()};

    // A missing file reads as empty text, on which LibraryJson throws.
    std::string LibraryBytes() const { return ReadFileBytes(store.LibraryPath()).value_or(""); }
    nlohmann::json LibraryJson() const { return nlohmann::json::parse(LibraryBytes()); }
    void WriteLibrary(const std::string& bytes) {
        std::filesystem::create_directories(dir.path() + "/MacroData");
        ASSERT_TRUE(WriteFileAtomic(store.LibraryPath(), bytes));
    }
    void WriteLibrary(const nlohmann::json& j) { WriteLibrary(j.dump(4)); }
    // Two groups: "Office" with Copy and Paste, "Games" with Burst.
    void SeedLibrary() {
        store.groups = {
            MakeGroup(L"G-OFFICE", L"Office",
                      {MakeMacro(L"M-COPY", L"Copy", {{0xE0, 1, 20}, {0x06, 1, 20}}),
                       MakeMacro(L"M-PASTE", L"Paste", {{0x19, 1, 5}})}),
            MakeGroup(L"G-GAMES", L"Games", {MakeMacro(L"M-BURST", L"Burst", {{0xF1, 1, 30}})}),
        };
        // The groups were assigned directly, so the JSON must be rebuilt before saving.
        store.RebuildMacroJson();
        ASSERT_TRUE(store.SaveMacroConfig());
    }
};
