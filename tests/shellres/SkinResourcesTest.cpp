/*
 * Checks the skin folders and other resources on disk against each other and against the names the
 * program relies on. CollectFile and CollectXml call each other to walk a skin file and its
 * includes, filling a shared set of image names and a multiset of control names, while chain holds
 * the path of open files. NamesOf wraps that walk for tests that need only control names. The
 * tests then compare the results with the files on disk, the other skin, the JSON position files
 * and fixed lists. Paths start from SourceDir, and those inside a skin from the skin's own folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "platform/Ini.h"

namespace fs = std::filesystem;

namespace {

// Without the variable the paths are relative to the working directory, so the tests must then run
// from the source root.
std::string SourceDir() {
    const char* dir = std::getenv("TALQ_SOURCE_DIR");
    return dir ? dir : ".";
}

std::string Res() {
    return SourceDir() + "/res";
}

// The order does not matter to the loops, but the comparison of the two skins uses both indexes
// and expects exactly this pair.
const char* const kSkins[] = {"res/skin/dark", "res/skin/light"};

// Attributes whose value is an image descriptor.
bool IsImageAttribute(std::string name) {
    // Attribute names are matched without regard to case, so "bkImage" counts too; entries in the
    // set below must therefore be lower case. The cast to unsigned char is needed because tolower
    // is undefined for negative values other than EOF.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::set<std::string> names = {"bkimage",
                                                "normalimage",
                                                "hotimage",
                                                "pushedimage",
                                                "selectedimage",
                                                "selectedhotimage",
                                                "disabledimage",
                                                "foreimage",
                                                "thumbimage",
                                                "thumbhotimage",
                                                "thumbpushedimage",
                                                "focusedimage",
                                                "checkedimage",
                                                "selecteddisabledimage",
                                                "icon"};
    return names.count(name) > 0;
}

// The file an image descriptor names: a bare name or file='...'.
std::string ImageFile(const std::string& descriptor) {
    // From file='a.png' source='0,0,10,10' this takes a.png. Text without file='...' comes back
    // whole, so a plain a.png works, and an empty descriptor stays empty.
    static const std::regex fileRe(R"(file='([^']*)')");
    std::smatch m;
    if (std::regex_search(descriptor, m, fileRe)) return m[1];
    return descriptor;
}

// name="value" pairs inside a Default element's value text.
std::map<std::string, std::string> DefaultPairs(const std::string& value) {
    std::map<std::string, std::string> pairs;
    // The raw string needs its own delimiter because the pattern contains )" itself, which would
    // end a plain one. Given width="10" bkimage="a.png" the loop stores two pairs; for a repeated
    // name the last value wins.
    static const std::regex pairRe(R"re(([A-Za-z]+)="([^"]*)")re");
    for (auto it = std::sregex_iterator(value.begin(), value.end(), pairRe);
         it != std::sregex_iterator(); ++it) {
        pairs[(*it)[1]] = (*it)[2];
    }
    return pairs;
}

// Paths are relative to the skin folder and sorted, since directory iteration has no fixed order.
// Only so can the lists of two skins be compared directly. A missing skin folder throws, which
// fails the calling test.
std::vector<std::string> SkinXmlFiles(const std::string& skin) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(SourceDir() + "/" + skin)) {
        if (e.path().extension() == ".xml") {
            files.push_back(fs::relative(e.path(), SourceDir() + "/" + skin).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> SkinJsonFiles(const std::string& skin) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(SourceDir() + "/" + skin)) {
        if (e.path().extension() == ".json") {
            files.push_back(fs::relative(e.path(), SourceDir() + "/" + skin).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every image a skin file names, and every control name in it, following its includes into
// the files they name (count times), as the toolkit builds them. chain holds the files being
// read, so that a cycle fails the test instead of recursing.
void CollectXml(const std::string& skin, const pugi::xml_node& node, std::set<std::string>& images,
                std::multiset<std::string>& names, std::vector<std::string>& chain);

void CollectFile(const std::string& skin, const std::string& file, std::set<std::string>& images,
                 std::multiset<std::string>& names, std::vector<std::string>& chain) {
    // Only a file that is still open counts as a cycle. If A includes B and B includes A, chain is
    // A, B when A turns up again. Two includes of B side by side are fine, because B has been
    // popped before the second.
    if (std::find(chain.begin(), chain.end(), file) != chain.end()) {
        ADD_FAILURE() << skin << ": " << file << " includes itself";
        return;
    }
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_file((SourceDir() + "/" + skin + "/" + file).c_str());
    // The failure is recorded without ending the test, so the walk goes on with the remaining
    // files and can report several broken ones in one run.
    if (!r) {
        ADD_FAILURE() << skin << "/" << file << ": " << r.description();
        return;
    }
    chain.push_back(file);
    CollectXml(skin, doc.document_element(), images, names, chain);
    chain.pop_back();
}

void CollectXml(const std::string& skin, const pugi::xml_node& node, std::set<std::string>& images,
                std::multiset<std::string>& names, std::vector<std::string>& chain) {
    if (std::string(node.name()) == "Include") {
        // The source is resolved from the skin's root folder, not from the folder of the including
        // file.
        std::string source = node.attribute("source").value();
        // Without the attribute the file is read once. A count of 3 adds its control names three
        // times, which the uniqueness checks then report; a count of 0 still checks that the file
        // exists but collects nothing.
        int count = node.attribute("count") ? node.attribute("count").as_int() : 1;
        EXPECT_TRUE(fs::is_regular_file(SourceDir() + "/" + skin + "/" + source))
            << skin << ": " << (chain.empty() ? "" : chain.back()) << " includes " << source;
        for (int i = 0; i < count; ++i) CollectFile(skin, source, images, names, chain);
        return;
    }
    for (pugi::xml_attribute a : node.attributes()) {
        std::string an = a.name();
        if (IsImageAttribute(an) && a.value()[0]) images.insert(ImageFile(a.value()));
        // The name attribute of Default and Font elements does not name a control, so it must stay
        // out of the multiset or it would distort the counts.
        if (an == "name" && std::string(node.name()) != "Default" &&
            std::string(node.name()) != "Font") {
            names.insert(a.value());
        }
    }
    // A Default element carries further attributes inside its value text, so images named there
    // are found only by splitting that text. For instance, normalimage="file='a.png'" in it yields
    // a.png.
    if (std::string(node.name()) == "Default") {
        for (const auto& [k, v] : DefaultPairs(node.attribute("value").value())) {
            if (IsImageAttribute(k) && !v.empty()) images.insert(ImageFile(v));
        }
    }
    for (pugi::xml_node child : node.children()) CollectXml(skin, child, images, names, chain);
}

// A window's control names: its skin file with everything it includes.
std::multiset<std::string> NamesOf(const std::string& skin, const std::string& file) {
    // The images are collected only because the walk needs somewhere to put them. The multiset
    // keeps repeats, so count() tells a missing name (0) from a doubled one (2 or more). Load
    // errors and cycles met on the way fail the calling test.
    std::set<std::string> images;
    std::multiset<std::string> names;
    std::vector<std::string> chain;
    CollectFile(skin, file, images, names, chain);
    return names;
}

std::multiset<std::string> MainWindowNames(const std::string& skin) {
    return NamesOf(skin, "MainWnd.xml");
}

TEST(SkinResources, SettingsNameBothSkinsAndTheCurrentOne) {
    std::string ini = Res() + "/Set.ini";
    std::string a = IniReadString(ini, "Init", "PreResPath1", "");
    std::string b = IniReadString(ini, "Init", "PreResPath2", "");
    std::string cur = IniReadString(ini, "Init", "ResPath", "");
    // A missing key reads as the default for both, which makes them equal and fails here.
    EXPECT_NE(a, b);
    for (const std::string& skin : {a, b}) {
        EXPECT_TRUE(fs::exists(SourceDir() + "/" + skin + "/MainWnd.xml")) << skin;
    }
    // The current skin must be spelled exactly like one of the two entries, since the texts are
    // compared and not the folders they lead to.
    EXPECT_TRUE(cur == a || cur == b) << cur;
}

TEST(SkinResources, EverySkinFileParsesAndItsImagesExistInBothSkins) {
    for (const char* skin : kSkins) {
        std::vector<std::string> files = SkinXmlFiles(skin);
        EXPECT_FALSE(files.empty()) << skin;
        for (const std::string& file : files) {
            pugi::xml_document doc;
            pugi::xml_parse_result r =
                doc.load_file((SourceDir() + "/" + skin + "/" + file).c_str());
            // The assertion ends the whole test at the first file that does not parse, as there is
            // no root element to examine.
            ASSERT_TRUE(r) << skin << "/" << file << ": " << r.description();
            // Included page files are in this list too, so they also need Window as their root.
            EXPECT_STREQ(doc.document_element().name(), "Window") << skin << "/" << file;
            std::set<std::string> images;
            std::multiset<std::string> names;
            std::vector<std::string> chain;
            CollectFile(skin, file, images, names, chain);
            for (const std::string& image : images) {
                // An image named in one skin must exist in both, even when the other skin's file
                // of the same name does not mention it.
                for (const char* other : kSkins) {
                    EXPECT_TRUE(fs::is_regular_file(SourceDir() + "/" + other + "/" + image))
                        << file << " names " << image << ", missing in " << other;
                }
            }
        }
    }
}

TEST(SkinResources, BothSkinsHoldTheSameFilesAndControlNames) {
    std::vector<std::string> dark = SkinXmlFiles(kSkins[0]);
    // Both lists hold paths within the skin, so equality means the same files in the same
    // subfolders. A file found only in the first skin also fails in the loop below, when NamesOf
    // cannot load it from the second.
    EXPECT_EQ(dark, SkinXmlFiles(kSkins[1]));
    EXPECT_EQ(SkinJsonFiles(kSkins[0]), SkinJsonFiles(kSkins[1]));
    for (const std::string& file : dark) {
        EXPECT_EQ(NamesOf(kSkins[0], file), NamesOf(kSkins[1], file)) << file;
    }
}

TEST(SkinResources, PositionFilesParseAndNameExistingImagesAndControls) {
    for (const char* skin : kSkins) {
        for (const std::string& file : SkinJsonFiles(skin)) {
            std::ifstream in(SourceDir() + "/" + skin + "/" + file);
            // The last argument turns off exceptions: bad JSON gives a discarded value, which the
            // next line reports along with the file's name.
            nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
            ASSERT_FALSE(doc.is_discarded()) << skin << "/" << file;
            const nlohmann::json& c = doc.at("Containerinfo");
            for (const char* key :
                 {"containname", "bkimage", "normalimage", "overimage", "downimage"}) {
                // This must come before the reads below, because operator[] on a const JSON object
                // is undefined for a missing key and get<std::string>() throws for another type.
                ASSERT_TRUE(c.contains(key) && c[key].is_string()) << file << " " << key;
            }
            EXPECT_TRUE(c.at("width").is_number_integer()) << file;
            EXPECT_TRUE(c.at("height").is_number_integer()) << file;
            for (const char* key : {"bkimage", "normalimage", "overimage", "downimage"}) {
                std::string image = ImageFile(c[key].get<std::string>());
                // An empty descriptor is allowed and means that no image is set.
                if (image.empty()) continue;
                // Quotes are left over when ImageFile did not recognise the form. For example,
                // file="a.png" with double quotes comes back whole and is caught here.
                EXPECT_EQ(image.find_first_of("\"'"), std::string::npos) << file;
                EXPECT_TRUE(fs::is_regular_file(SourceDir() + "/" + skin + "/" + image))
                    << file << " names " << image;
            }
            // Every position file of the skins places controls of the main window.
            std::multiset<std::string> names = MainWindowNames(skin);
            EXPECT_EQ(names.count(c["containname"].get<std::string>()), 1u) << file;
            int width = c.value("width", 0), height = c.value("height", 0);
            // The Controlinfo list is optional; without it the default empty array makes the loop
            // do nothing.
            for (const nlohmann::json& entry : doc.value("Controlinfo", nlohmann::json::array())) {
                ASSERT_TRUE(entry.contains("ctrlname") && entry["ctrlname"].is_string()) << file;
                std::string name = entry["ctrlname"].get<std::string>();
                EXPECT_EQ(names.count(name), 1u) << file << " places " << name;
                if (entry.contains("pos")) {
                    ASSERT_TRUE(entry["pos"].is_array() && entry["pos"].size() == 4) << file;
                    // All four values are checked before the conversion to int, which would
                    // otherwise silently truncate a fraction such as 10.5.
                    for (const auto& v : entry["pos"]) ASSERT_TRUE(v.is_number_integer());
                    std::vector<int> pos = entry["pos"].get<std::vector<int>>();
                    // The sums treat pos as left, top, width and height, and the box may touch the
                    // container's edge. In a container 200 wide, a left of 150 with a width of 50
                    // fits (200), while a width of 51 does not.
                    EXPECT_TRUE(pos[0] >= 0 && pos[1] >= 0 && pos[2] > 0 && pos[3] > 0 &&
                                pos[0] + pos[2] <= width && pos[1] + pos[3] <= height)
                        << file << " " << name;
                }
            }
        }
    }
}

// The controls that the program looks up by name, per skin file.
TEST(SkinResources, WindowsHoldTheControlsTheProgramUses) {
    struct Case {
        const char* file;
        std::vector<std::string> names;
    } cases[] = {
        {"MainWnd.xml",
         {"tab_main",
          "btn_kb",
          "btn_kb_main",
          "btn_Mac",
          "btn_Mac_gif",
          "btn_Null",
          "btn_set",
          "btn_close",
          "btn_min",
          "ChangeSkin",
          "MacroShareButton",
          "KbSet",
          "modal_popwnd_btn",
          "mainwnd_red_point",
          "tranWnd",
          "tranWnd_setting",
          "ring",
          "text_apply",
          "anima_kb",
          "ver_on_kb",
          "ver_on_blanks",
          "ver_popset",
          "KBKeyLabel",
          "tab_macro",
          "ver_mousepage",
          "ver_mousekeysel",
          "ver_mousehid",
          "connect_state",
          "in_charge",
          "battery_progress",
          "battery_progress2",
          "battery_Text",
          "gif_vertical",
          "apply_progress",
          "tre_Macro_GroupDisplay",
          "list_Macro_KeyDisplay",
          "opt_Macro_AddMacGroup",
          "opt_Macro_AddNewMac",
          "opt_Macro_importMacGroup",
          "opt_Macro_exportMacGroup",
          "EditGrpNodeAll",
          "Edit_Macro_Time",
          "opt_Macro_CycleUntilRelease",
          "opt_Macro_CycleUntilClick",
          "opt_Macro_CycleTimes",
          "btn_Macro_Record",
          "btn_Macro_InsertKey",
          "btn_Macro_Delete",
          "btn_Macro_Temp"}},
        {"msg.xml", {"MessageTitle", "MessageText", "confirm_btn", "cancel_btn", "closebtn"}},
        {"msg2.xml", {"MessageTitle", "MessageText", "confirm_btn", "cancel_btn", "closebtn"}},
        {"msg3.xml",
         {"MessageTitle", "MessageTextNoDevice", "MessageTextWirelessUnconnect", "confirm_btn",
          "closebtn"}},
        {"msg4.xml", {"MessageTitle", "MessageText", "confirm_btn", "closebtn"}},
        {"ClosePop.xml",
         {"btn_close", "Minimize", "Exit", "NotRemindAgain", "OkButton", "CancelButton"}},
        {"poptip.xml", {"displaytext"}},
        {"popcolor.xml",
         {"Pallet",      "def_color0",  "def_color1",  "def_color2",  "def_color3",  "def_color4",
          "def_color5",  "def_color6",  "def_color7",  "cust_color0", "cust_color1", "cust_color2",
          "cust_color3", "cust_color4", "cust_color5", "cust_color6", "cust_color7", "colorHex",
          "colorR",      "colorG",      "colorB",      "popok",       "popcancel"}},
        {"tray_menu.xml", {"show", "exit"}},
    };
    for (const char* skin : kSkins) {
        for (const Case& c : cases) {
            std::multiset<std::string> names = NamesOf(skin, c.file);
            for (const std::string& name : c.names) {
                // Exactly one is required: 0 would make the lookup fail, and 2 would leave it
                // unclear which control is meant. A name may come from an included file, so moving
                // a control into a page file keeps this test passing.
                EXPECT_EQ(names.count(name), 1u) << skin << "/" << c.file << ": " << name;
            }
        }
    }
}

// The skin switch parses these files again; the main window holds them through its includes,
// and each of them stands alone as a skin file.
TEST(SkinResources, TheMainWindowIncludesThePageFilesTheSkinSwitchReads) {
    for (const char* skin : kSkins) {
        std::set<std::string> reached;
        // The lambda calls itself, which needs a named std::function captured by reference. The
        // ASSERT inside leaves only the current call of walk; the test is marked as failed but
        // goes on.
        std::function<void(const std::string&)> walk = [&](const std::string& file) {
            reached.insert(file);
            pugi::xml_document doc;
            ASSERT_TRUE(doc.load_file((SourceDir() + "/" + skin + "/" + file).c_str())) << file;
            for (pugi::xpath_node n : doc.select_nodes("//Include")) {
                std::string source = n.node().attribute("source").value();
                // Each file is entered in reached before its includes are followed, so repeated or
                // circular includes end here instead of recursing forever.
                if (!reached.count(source)) walk(source);
            }
        };
        walk("MainWnd.xml");
        // listBindkeys.xml is a row template the macro page builds on demand, not a page file.
        for (const char* file : {"KBKey.xml", "tab_mac.xml", "KB_light.xml"}) {
            EXPECT_TRUE(reached.count(file)) << skin << ": MainWnd.xml does not include " << file;
        }
    }
}

// Two controls of one name in one window would leave the second unreachable by name.
TEST(SkinResources, ControlNamesAreUniquePerFile) {
    for (const char* skin : kSkins) {
        for (const std::string& file : SkinXmlFiles(skin)) {
            std::multiset<std::string> names = NamesOf(skin, file);
            // The set reduces the names to one of each, so a doubled name is reported once instead
            // of once per occurrence. Repeats caused by an include with a count above 1 are
            // reported as well.
            for (const std::string& name : std::set<std::string>(names.begin(), names.end())) {
                EXPECT_EQ(names.count(name), 1u) << skin << "/" << file << ": " << name;
            }
        }
    }
}

TEST(SkinResources, MainWindowShapeAndNavigationGroup) {
    for (const char* skin : kSkins) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((SourceDir() + "/" + skin + "/MainWnd.xml").c_str()));
        // The attribute is compared as text, so even a space after the comma would fail.
        EXPECT_STREQ(doc.document_element().attribute("size").value(), "990,690") << skin;
        pugi::xpath_node_set nav = doc.select_nodes("//Option[@group='navigation_bar']");
        EXPECT_GE(nav.size(), 1u) << skin;
        EXPECT_TRUE(doc.select_node("//AnimationTabLayout[@name='tab_main']")) << skin;
    }
}

// The empty-library menu hides items 0, 1 and 3 by index, so the order is part of the file.
TEST(SkinResources, MacroGroupMenuItemOrder) {
    // Counting from 0, the hidden items are group_rename, GroupDelete and group_export, which
    // leaves group_import and group_reset. Inserting an entry before any of them would hide the
    // wrong ones.
    const std::vector<std::string> order = {"group_rename", "GroupDelete", "group_import",
                                            "group_export", "group_reset"};
    for (const char* skin : kSkins) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((SourceDir() + "/" + skin + "/marco_group_menu.xml").c_str()));
        std::vector<std::string> items;
        for (pugi::xpath_node n : doc.select_nodes("//MenuElement")) {
            items.push_back(n.node().attribute("name").value());
        }
        // The whole list is compared, so an added, missing or unnamed menu element fails as well
        // as a changed order.
        EXPECT_EQ(items, order) << skin;
    }
}

// Images the program names in code rather than in a skin.
TEST(SkinResources, ImagesNamedByTheProgramExist) {
    for (const char* skin : kSkins) {
        // These paths are looked up inside each skin folder, so both skins need their own copy.
        // The icons further down lie directly under res and are shared.
        for (const char* image : {"res/Home/bluetooth.png", "res/Home/UsbConnect.png",
                                  "res/Home/2.4GConnect.png", "res/Home/2.4GNoConnect.png"}) {
            EXPECT_TRUE(fs::is_regular_file(SourceDir() + "/" + skin + "/" + image))
                << skin << "/" << image;
        }
    }
    for (const char* icon :
         {"icon/107.png", "icon/talq.png", "icon/talq_64.png", "icon/talq_32.png"}) {
        EXPECT_TRUE(fs::is_regular_file(Res() + "/" + icon)) << icon;
    }
}

TEST(SkinResources, ColourPresetsHoldEightOpaqueColoursPerSection) {
    for (const char* file :
         {"KeyboardVorn/KeyboardA/Config/PopColor.ini", "MouseVorn/MouseA/Config/PopColor.ini"}) {
        std::string path = Res() + "/" + file;
        ASSERT_TRUE(fs::is_regular_file(path)) << file;
        for (const char* section : {"Default", "SelfDefine"}) {
            for (int i = 0; i < 8; ++i) {
                std::string text = IniReadString(path, section, std::to_string(i), "");
                // The assertion has to stop the test here, because std::stoul throws when there is
                // no number to read.
                ASSERT_FALSE(text.empty()) << file << " " << section << " " << i;
                // The text is read as decimal. A value written as 0xFF102030 would stop at the x,
                // give 0 and fail the next check.
                unsigned long value = std::stoul(text);
                // The top byte must be 0xFF, which is the opaque part. For example, 4294901760 is
                // 0xFFFF0000, and shifted right by 24 bits it gives 0xFF; 16711680 is 0x00FF0000,
                // gives 0 and fails.
                EXPECT_EQ(value >> 24, 0xFFu) << file << " " << section << " " << i;
                EXPECT_LE(value, 0xFFFFFFFFul);
            }
        }
    }
}

}  // namespace
