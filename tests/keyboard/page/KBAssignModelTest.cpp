// The key-assignment panel's function items in both skins against the key-name table, and what
// becomes of keys bound to macros when the macro library did not load.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "keyboard/KeyNameTable.h"
#include "keyboard/page/KBPageCtrl.h"
#include "macro/MacroStore.h"
#include "platform/Files.h"
#include "platform/KeyboardLayout.h"
#include "platform/TextCodec.h"
#include "tests/platform/TempDir.h"
#include "tests/keyboard/page/KBPageProbe.h"

namespace {

std::string SkinDir(const char* skin) {
    const char* src = std::getenv("TALQ_SOURCE_DIR");
    return std::string(src ? src : ".") + "/res/skin/" + skin;
}

// Names of the function items in the panel's skin files, by file.
std::map<std::string, std::string> FunctionItems(const char* skin) {
    std::map<std::string, std::string> items;
    for (const char* file : {"KBPopSet.xml", "KBSoftKeyButtons.xml", "KBSmallKeyButtons.xml"}) {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file((SkinDir(skin) + "/" + file).c_str())) << skin << "/" << file;
        for (pugi::xpath_node n : doc.select_nodes("//*[@name]")) {
            const std::string name = n.node().attribute("name").value();
            if (name.rfind("ItemValue0x", 0) != 0) continue;
            EXPECT_TRUE(items.emplace(name, file).second) << skin << ": " << name << " twice";
        }
    }
    return items;
}

class KBAssignSkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentKeyboardLayout(MakeUsKeyboardLayout());
        names.BuildKeyNameTable();
    }
    void TearDown() override { SetCurrentKeyboardLayout(nullptr); }
    KeyNameTable names;
};

}  // namespace

TEST_F(KBAssignSkinTest, EveryFunctionItemNamesAnEntryOfTheKeyNameTable) {
    for (const char* skin : {"dark", "light"}) {
        SCOPED_TRACE(skin);
        const auto items = FunctionItems(skin);
        ASSERT_GT(items.size(), 100u);
        std::set<int> codes;
        for (const auto& [item, file] : items) {
            const CDuiString name = Utf8ToDui(item);
            const int code = KeyNameTable::CodeFromItemName(name);
            const KeyNameEntry* entry = names.Find(code);
            ASSERT_TRUE(entry) << file << ": " << item << " names no function";
            codes.insert(code);
            // The fixed functions are named as the table names them (knob items add "Wheel").
            if (entry->id != L"Null")
                EXPECT_TRUE(name == entry->itemName || name == entry->itemName + L"Wheel")
                    << item << " is " << DuiToUtf8(entry->itemName) << " in the table";
        }
        // And every fixed function of the table can be chosen.
        for (const auto& [code, entry] : names.Entries())
            if (entry.id != L"Null")
                EXPECT_TRUE(codes.count(code)) << DuiToUtf8(entry.itemName) << " has no item";
    }
}

// A library that failed to load may lack macros that keys are bound to: their bindings stay.
// A library read whole that lacks the macro gives the key its factory function back.
TEST(KBAssignLibrary, BindingsSurviveALibraryThatDidNotLoad) {
    SetCurrentKeyboardLayout(MakeUsKeyboardLayout());
    const struct Case {
        const char* name;
        const char* file;  // nullptr: no library file
        bool kept;
    } cases[] = {
        {"no library file", nullptr, true},
        {"not JSON", "{\"MacroGrpInfo\": [", true},
        {"a library read whole without the macro", "{\"MacroGrpInfo\": []}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CMacroStore store(dir.path());
        if (c.file) {
            std::filesystem::create_directories(dir.path() + "/MacroData");
            ASSERT_TRUE(WriteFileAtomic(store.LibraryPath(), c.file));
        }
        store.LoadMacroConfig();
        EXPECT_EQ(store.LoadFailed(), c.kept);

        CKBPageCtrl page;
        KBPageProbe::KeyNames(page).BuildKeyNameTable();
        KBKeyRecord bound;
        bound.ownCode = 0x04;
        bound.KBKey = kKBCodeMacro;
        bound.grpGuid = L"G-1";
        bound.macGuid = L"M-1";
        bound.text = L"M:Copy";
        bound.MemMacId = 3;
        KBKeyRecord factory;
        factory.KBKey = 0x04;
        KBPageProbe::Model(page).slotKeyMaps[0][L"btn_KBKey_A"] = bound;
        KBPageProbe::Model(page).resetKeyMaps[0][L"btn_KBKey_A"] = factory;
        page.ResolveMacroBindings(&store);
        const KBKeyRecord& a = KBPageProbe::Model(page).slotKeyMaps[0].at(L"btn_KBKey_A");
        if (c.kept) {
            EXPECT_EQ(a, bound);
        } else {
            EXPECT_EQ(a.KBKey, 0x04);
            EXPECT_EQ(a.text, L"A");
        }
    }
    SetCurrentKeyboardLayout(nullptr);
}
