// The position-file engine against a recording window: which attributes each record sets.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ui/ControlAttributes.h"
#include "platform/TextCodec.h"
#include "tests/platform/TempDir.h"
#include "platform/Files.h"

namespace {

// A window whose controls are names; every attribute call is written down as
// "control.attr=value".
class RecordingTarget : public ILayoutTarget {
public:
    explicit RecordingTarget(std::vector<std::string> names, std::vector<std::string> children = {})
        : m_names(std::move(names)), m_children(std::move(children)) {}

    // The handle is the address of the stored name, which SetAttribute casts back to read it. The
    // vectors do not change after construction, so these addresses stay valid as long as the
    // target does.
    Control FindControl(const CDuiString& name) override {
        std::string n = DuiToUtf8(name);
        for (auto& s : m_names)
            if (s == n) return &s;
        return nullptr;
    }
    Control FindChild(Control parent, const CDuiString& name) override {
        // Children are listed as "parent/child", so a call on one is written down as, say,
        // "c/switch.pos=34,9,67,15".
        std::string n = *static_cast<std::string*>(parent) + "/" + DuiToUtf8(name);
        for (auto& s : m_children)
            if (s == n) return &s;
        return nullptr;
    }
    // Attribute names are recorded exactly as spelt, so expected calls must match their case as
    // well as their order.
    void SetAttribute(Control c, const CDuiString& attr, const CDuiString& value) override {
        calls.push_back(*static_cast<std::string*>(c) + "." + DuiToUtf8(attr) + "=" +
                        DuiToUtf8(value));
    }
    std::vector<std::string> calls;

private:
    std::vector<std::string> m_names;
    std::vector<std::string> m_children;
};

// Builds a position file around the given control list. Only the normal sheet varies; the hover
// and pressed sheets are always there, so an empty normal tests what that one name decides.
nlohmann::json Doc(const std::string& normal, nlohmann::json controls) {
    nlohmann::json d;
    d["Containerinfo"] = {{"containname", "panel"}, {"width", 990},
                          {"height", 600},          {"bkimage", "file='bk.png'"},
                          {"normalimage", normal},  {"overimage", "o.png"},
                          {"downimage", "d.png"}};
    d["Controlinfo"] = std::move(controls);
    return d;
}

// Applies the document to a window that has just the container "panel" and one control "c", and
// returns the calls in the order they were made.
std::vector<std::string> Apply(const nlohmann::json& doc, std::vector<std::string> children = {}) {
    RecordingTarget t({"panel", "c"}, std::move(children));
    ApplyLayoutDocument(doc, t);
    return t.calls;
}

using Calls = std::vector<std::string>;
const std::string kBk = "panel.bkimage=file='bk.png'";
// The expected image value: the sheet's file name and the rectangle to cut out of it.
std::string Img(const std::string& attr, const std::string& file, const std::string& src) {
    return "c." + attr + "=file='" + file + "' source='" + src + "'";
}

// One record and the calls it should cause. The record is put in a document of its own, so calls
// from other rows cannot mix in.
struct Case {
    const char* what;
    std::string normal;
    nlohmann::json entry;
    Calls expected;  // after the container's bkimage
};

}  // namespace

TEST(LayoutEngine, EveryKindWithAndWithoutPosAndSheet) {
    // A record's pos is x, y, width and height, while the attribute wants edges: 10,20,30,40
    // becomes right 10 + 30 = 40 and bottom 20 + 40 = 60. The same rectangle is cut from the
    // sheet.
    const std::string r = "10,20,40,60";
    nlohmann::json pos = {10, 20, 30, 40};
    // Without a normal sheet these kinds move but ignore visible, even though the other two sheets
    // are named. With one, the button is the only kind in the table that obeys visible without a
    // pos. Type names are matched exactly, so "Button" falls through to option. In the last row
    // the sums are -5 + 7 = 2 and -6 + 8 = 2.
    const Case cases[] = {
        {"button with pos and sheet",
         "n.png",
         {{"type", "button"}, {"ctrlname", "c"}, {"visible", "false"}, {"pos", pos}},
         {"c.pos=" + r, Img("normalimage", "n.png", r), Img("hotimage", "o.png", r),
          Img("pushedimage", "d.png", r), "c.visible=false"}},
        {"button with pos, no sheet: only moves",
         "",
         {{"type", "button"}, {"ctrlname", "c"}, {"visible", "false"}, {"pos", pos}},
         {"c.pos=" + r}},
        {"button without pos hides when there is a sheet",
         "n.png",
         {{"type", "button"}, {"ctrlname", "c"}, {"visible", "false"}},
         {"c.visible=false"}},
        {"button without pos, no sheet: untouched",
         "",
         {{"type", "button"}, {"ctrlname", "c"}, {"visible", "false"}},
         {}},
        {"button without pos or visible: untouched",
         "n.png",
         {{"type", "button"}, {"ctrlname", "c"}},
         {}},
        {"combo with pos and sheet",
         "n.png",
         {{"type", "combo"}, {"ctrlname", "c"}, {"visible", "true"}, {"pos", pos}},
         {"c.pos=" + r, Img("normalimage", "n.png", r), Img("hotimage", "o.png", r),
          Img("pushedimage", "d.png", r), "c.visible=true"}},
        {"combo without pos ignores visible",
         "n.png",
         {{"type", "combo"}, {"ctrlname", "c"}, {"visible", "false"}},
         {}},
        {"label with pos and sheet",
         "n.png",
         {{"type", "label"}, {"ctrlname", "c"}, {"pos", pos}},
         {"c.pos=" + r, Img("bkimage", "n.png", r)}},
        {"label without pos ignores visible",
         "n.png",
         {{"type", "label"}, {"ctrlname", "c"}, {"visible", "false"}},
         {}},
        {"option with pos and sheet",
         "n.png",
         {{"type", "option"}, {"ctrlname", "c"}, {"visible", "true"}, {"pos", pos}},
         {"c.pos=" + r, Img("normalimage", "n.png", r), Img("hotimage", "o.png", r),
          Img("pushedimage", "d.png", r), Img("Selectedimage", "d.png", r), "c.visible=true"}},
        {"no type is an option",
         "n.png",
         {{"ctrlname", "c"}, {"pos", pos}},
         {"c.pos=" + r, Img("normalimage", "n.png", r), Img("hotimage", "o.png", r),
          Img("pushedimage", "d.png", r), Img("Selectedimage", "d.png", r)}},
        {"unknown type is an option",
         "n.png",
         {{"type", "Button"}, {"ctrlname", "c"}, {"pos", pos}},
         {"c.pos=" + r, Img("normalimage", "n.png", r), Img("hotimage", "o.png", r),
          Img("pushedimage", "d.png", r), Img("Selectedimage", "d.png", r)}},
        {"option without sheet only moves",
         "",
         {{"ctrlname", "c"}, {"visible", "false"}, {"pos", pos}},
         {"c.pos=" + r}},
        {"slider only moves, never changes visibility",
         "n.png",
         {{"type", "slider"},
          {"ctrlname", "c"},
          {"thumbimage", "t.png"},
          {"visible", "false"},
          {"pos", pos}},
         {"c.pos=" + r}},
        {"slider without thumbimage stays where it is",
         "n.png",
         {{"type", "slider"}, {"ctrlname", "c"}, {"pos", pos}},
         {}},
        {"slider without pos",
         "n.png",
         {{"type", "slider"}, {"ctrlname", "c"}, {"thumbimage", "t"}},
         {}},
        {"optver without pos", "n.png", {{"type", "optver"}, {"ctrlname", "c"}}, {}},
        {"record for a control the window lacks",
         "n.png",
         {{"type", "button"}, {"ctrlname", "absent"}, {"pos", pos}},
         {}},
        {"negative place", "", {{"ctrlname", "c"}, {"pos", {-5, -6, 7, 8}}}, {"c.pos=-5,-6,2,2"}},
    };
    for (const auto& tc : cases) {
        // The container's background is set before its controls, so it leads every expected list,
        // even when the record itself does nothing.
        Calls expected{kBk};
        expected.insert(expected.end(), tc.expected.begin(), tc.expected.end());
        EXPECT_EQ(Apply(Doc(tc.normal, nlohmann::json::array({tc.entry}))), expected) << tc.what;
    }
}

TEST(LayoutEngine, OptionContainerSetsItsImagesAndPlacesItsChildren) {
    nlohmann::json entry = {{"type", "optver"}, {"ctrlname", "c"}, {"pos", {1, 2, 3, 4}}};
    // The switch's part of the sheet is 33 by 6, the same size as its place 34,9,67,15, but lies
    // elsewhere: adding that place to c's corner at 1,2 would give 35,11, not 222,47.
    const std::string sw = "222,47,255,53";
    // Unlike the plain kinds, this one sets its images with an empty normal sheet too; the
    // attribute is then written with an empty file name.
    for (std::string normal : {"n.png", ""}) {
        Calls expected{kBk,
                       "c.pos=1,2,4,6",
                       Img("normalimage", normal, "1,2,4,6"),
                       Img("hotimage", "o.png", "1,2,4,6"),
                       Img("pushedimage", "d.png", "1,2,4,6"),
                       Img("selectedimage", "d.png", "1,2,4,6"),
                       "c/switch.pos=34,9,67,15",
                       "c/switch.normalimage=file='" + normal + "' source='" + sw + "'",
                       "c/switch.hotimage=file='o.png' source='" + sw + "'",
                       "c/switch.pushedimage=file='d.png' source='" + sw + "'",
                       "c/switch.selectedimage=file='d.png' source='" + sw + "'",
                       "c/value.pos=0,40,40,70",
                       "c/color.pos=0,80,40,90"};
        EXPECT_EQ(
            Apply(Doc(normal, nlohmann::json::array({entry})), {"c/switch", "c/value", "c/color"}),
            expected)
            << "sheet '" << normal << "'";
    }
    // A child the skin lacks is skipped, the others are still placed.
    auto calls = Apply(Doc("n.png", nlohmann::json::array({entry})), {"c/value"});
    // Seven calls: the background, c's pos, its four images and the one child that exists.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls.back(), "c/value.pos=0,40,40,70");
}

// Records whose numbers are missing, mistyped or absurd must leave their control alone rather
// than throw it to the corner at 0,0,0,0 or overflow the sums.
TEST(LayoutEngine, BadRecordsLeaveTheirControlAlone) {
    // The rows cover a wrong number of values, wrong types, values outside the int range and a sum
    // that overflows: 2147483647 + 2147483647. Where visible is "false", a button whose bad pos
    // were merely taken as missing would still be hidden, so expecting the background alone shows
    // that the whole record is dropped.
    const nlohmann::json bad[] = {
        {{"ctrlname", "c"}, {"visible", "false"}, {"pos", {1, 2, 3}}},
        {{"ctrlname", "c"}, {"visible", "false"}, {"pos", {1, 2, 3, 4, 5}}},
        {{"ctrlname", "c"}, {"visible", "false"}, {"pos", {1, 2, "3", 4}}},
        {{"ctrlname", "c"}, {"visible", "false"}, {"pos", {1, 2, 3.5, 4}}},
        {{"ctrlname", "c"}, {"visible", "false"}, {"pos", {2147483647, 0, 2147483647, 1}}},
        {{"ctrlname", "c"}, {"visible", "false"}, {"pos", {0, 0, 1e12, 1}}},
        {{"ctrlname", "c"}, {"visible", "false"}, {"pos", {0, 0, 18446744073709551615ull, 1}}},
        {{"ctrlname", "c"}, {"visible", "false"}, {"pos", "10,20,30,40"}},
        {{"ctrlname", "c"}, {"visible", false}, {"pos", {1, 2, 3, 4}}},
        {{"ctrlname", 5}, {"pos", {1, 2, 3, 4}}},
        {{"pos", {1, 2, 3, 4}}},
    };
    for (const auto& entry : bad) {
        // Slider is not in this list: without a thumbimage it does nothing even with a good pos,
        // so these rows would prove nothing about it.
        for (const char* type : {"button", "option", "label", "combo", "optver"}) {
            nlohmann::json e = entry;
            e["type"] = type;
            EXPECT_EQ(Apply(Doc("n.png", nlohmann::json::array({e}))), Calls{kBk})
                << type << " " << entry.dump();
        }
    }
}

TEST(LayoutEngine, ABadRecordDoesNotStopTheOthers) {
    // The first record has two numbers instead of four. It is an object all the same, so only that
    // record is skipped and reading goes on.
    auto doc = Doc("", nlohmann::json::array({{{"ctrlname", "c"}, {"pos", {1, 2}}},
                                              {{"ctrlname", "c"}, {"pos", {1, 2, 3, 4}}}}));
    EXPECT_EQ(Apply(doc), (Calls{kBk, "c.pos=1,2,4,6"}));
    // A non-object entry stops the list; records before it still apply.
    doc = Doc("", nlohmann::json::array({{{"ctrlname", "c"}, {"pos", {1, 2, 3, 4}}},
                                         7,
                                         {{"ctrlname", "c"}, {"pos", {9, 9, 9, 9}}}}));
    // Had reading gone on past the 7, a second move to 9,9,18,18 would follow.
    EXPECT_EQ(Apply(doc), (Calls{kBk, "c.pos=1,2,4,6"}));
    LayoutContainer lc;
    // A false result does not mean that nothing was read: the record before the bad entry is kept,
    // and ApplyLayoutDocument uses it.
    EXPECT_FALSE(ParseLayout(lc, doc));
    EXPECT_EQ(lc.controls.size(), 1u);
}

TEST(LayoutEngine, ContainerKeysAndMissingContainer) {
    // Reading stops at the first missing container key: the name and earlier sheets are kept,
    // no control entry is read.
    auto doc = Doc("n.png", nlohmann::json::array({{{"ctrlname", "c"}, {"pos", {1, 2, 3, 4}}}}));
    // The missing key comes after the name, the background and the hover sheet in reading order,
    // so those are kept, while the control list is not reached.
    doc["Containerinfo"].erase("downimage");
    LayoutContainer lc;
    EXPECT_FALSE(ParseLayout(lc, doc));
    EXPECT_EQ(lc.containname, "panel");
    EXPECT_EQ(lc.overimage, "o.png");
    EXPECT_TRUE(lc.controls.empty());
    // The background had been read before the gap, so it is still applied.
    EXPECT_EQ(Apply(doc), Calls{kBk});

    // A width out of range counts as mistyped: the background was not read yet.
    doc = Doc("n.png", nlohmann::json::array());
    doc["Containerinfo"]["width"] = 1e20;
    // The width is read after the name but before the background. The container is therefore
    // found, and its background is set to the empty text still held.
    EXPECT_EQ(Apply(doc), Calls{"panel.bkimage="});

    // No or empty control list: only the background.
    doc = Doc("n.png", nlohmann::json::array());
    EXPECT_EQ(Apply(doc), Calls{kBk});
    doc.erase("Controlinfo");
    EXPECT_EQ(Apply(doc), Calls{kBk});

    // A container the window lacks: nothing at all, and the apply reports it.
    doc = Doc("n.png", nlohmann::json::array({{{"ctrlname", "c"}, {"pos", {1, 2, 3, 4}}}}));
    doc["Containerinfo"]["containname"] = "elsewhere";
    RecordingTarget t({"panel", "c"});
    LayoutContainer lc2;
    ParseLayout(lc2, doc);
    // The control "c" does exist in this window, but the container is looked up first and its
    // absence ends the apply before a control is touched.
    EXPECT_FALSE(ApplyLayoutContainer(lc2, t));
    EXPECT_TRUE(t.calls.empty());

    // Not a position file at all.
    RecordingTarget t2({"panel", "c"});
    // A null document gives an empty result and no calls, rather than an exception for the caller
    // to handle.
    EXPECT_TRUE(ApplyLayoutDocument(nlohmann::json(), t2).empty());
    EXPECT_TRUE(t2.calls.empty());
}

TEST(LayoutEngine, SheetNamesWithQuotesAreRefused) {
    // A quote would close the file name and add attributes of its own.
    auto doc = Doc("n.png' mask='#FF00FF", nlohmann::json::array({{{"type", "button"},
                                                                   {"ctrlname", "c"},
                                                                   {"visible", "false"},
                                                                   {"pos", {1, 2, 3, 4}}}}));
    // A refused normal sheet counts as no sheet at all, so the button just moves and its visible
    // "false" is ignored.
    EXPECT_EQ(Apply(doc), (Calls{kBk, "c.pos=1,2,4,6"}));
    doc["Containerinfo"]["normalimage"] = "n.png";
    doc["Containerinfo"]["overimage"] = "o\".png";
    auto calls = Apply(doc);
    // The normal sheet is good again, so the button gets everything: background, pos, three images
    // and visible.
    ASSERT_EQ(calls.size(), 6u);
    // Refusing the hover sheet empties its name but does not drop the call, so the images after it
    // keep their place in the list.
    EXPECT_EQ(calls[3], Img("hotimage", "", "1,2,4,6"));
}

TEST(LayoutEngine, NamesTextsAndFiles) {
    auto doc = Doc("n.png", nlohmann::json::array({{{"ctrlname", "a"}},
                                                   {{"type", "slider"}, {"ctrlname", "b"}},
                                                   {{"ctrlname", "ü"}}}));
    LayoutContainer lc;
    ParseLayout(lc, doc);
    // Names come back in record order and for records without a pos too, the slider included; the
    // third checks that text beyond ASCII survives.
    auto names = CollectLayoutControlNames(lc);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], L"a");
    EXPECT_EQ(names[1], L"b");
    EXPECT_EQ(names[2], L"ü");
    // A record without pos or visible holds these marker words in place of values, so "not given"
    // can be told from a real setting.
    EXPECT_EQ(lc.controls[0]->GetPosText(), L"PosNotExist");
    EXPECT_EQ(lc.controls[0]->GetVisible(), L"VisNoChange");
    EXPECT_EQ(lc.GetContainName(), L"panel");
    EXPECT_EQ(RectToText(RECT{1, -2, 3, 4}), L"1,-2,3,4");

    TempDir dir;
    // Starts as true, so the check below proves that a missing file really resets it.
    bool opened = true;
    EXPECT_TRUE(ReadLayoutFile(dir.path() + "/missing.json", &opened).is_null());
    EXPECT_FALSE(opened);
    std::string bad = "{\"Containerinfo\": ";
    WriteFileAtomic(dir.path() + "/bad.json", bad);
    EXPECT_TRUE(ReadLayoutFile(dir.path() + "/bad.json", &opened).is_null());
    // Both failures return null; the flag tells a file that could not be opened from one that
    // opened but did not parse.
    EXPECT_TRUE(opened);
    std::string good = doc.dump();
    WriteFileAtomic(dir.path() + "/good.json", good);
    EXPECT_EQ(ReadLayoutFile(dir.path() + "/good.json", &opened), doc);
}
