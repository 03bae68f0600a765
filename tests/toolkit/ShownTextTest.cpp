// The texts a window shows and the room their controls give them.
#include <gtest/gtest.h>

#include <map>

#include "GalleryWindow.h"

namespace {

class ShownTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseTestSkins();
        w.Create(nullptr, L"Fit", (UI_WNDSTYLE_FRAME & ~WS_CAPTION) | WS_POPUP, 0, 0, 0, CW_USEDEFAULT,
                 CW_USEDEFAULT);
        ASSERT_TRUE(uitest::WaitUntil([&] { return w.windowInits > 0; }));
        for (const auto& t : uitest::ShownTexts(w.GetHWND())) shown[DuiToUtf8(t.control)] = t;
    }
    void TearDown() override {
        if (w.GetHWND()) ::DestroyWindow(w.GetHWND());
        uitest::ProcessEvents(0);
    }
    GalleryWindow w{L"fit.xml"};
    std::map<std::string, uitest::ShownText> shown;
};

TEST_F(ShownTextTest, EachTextAgainstTheRoomItsControlGives) {
    struct Case {
        const char* control;
        bool fits;
    } cases[] = {
        {"fits", true},
        {"padded", false},         // the padding takes 40 of its 60 pixels
        {"elided", false},         // an ellipsis hides the rest
        {"centred", false},        // runs over both sides
        {"wrapped_fits", true},
        {"wrapped_short", false},  // two lines in a one-line height
        {"cut_by_box", false},     // the label is wide, the box around it is not
        {"option", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(shown.count(c.control)) << c.control;
        EXPECT_EQ(shown[c.control].Fits(1), c.fits) << c.control;
    }
    EXPECT_FALSE(shown.count("hidden_button"));
}

TEST_F(ShownTextTest, RoomIsTheControlLessItsPaddingAndWhatShows) {
    const auto& padded = shown["padded"];
    EXPECT_EQ(padded.room.right - padded.room.left, 20);
    EXPECT_EQ(padded.Has(1), 20);
    EXPECT_GT(padded.Needed(1), 20);
    EXPECT_EQ(padded.text, L"Short text");
    EXPECT_EQ(padded.window, L"GalleryWnd");
    EXPECT_EQ(padded.className, L"LabelUI");

    const auto& cut = shown["cut_by_box"];
    EXPECT_EQ(cut.room.right - cut.room.left, 200);
    EXPECT_EQ(cut.Has(1), 50);

    // A wrapped text that is narrow enough reports the height it lacks.
    const auto& wrapped = shown["wrapped_short"];
    EXPECT_TRUE(wrapped.wrapped);
    EXPECT_EQ(wrapped.Has(1), 14);
    EXPECT_EQ(wrapped.Needed(1), wrapped.need.cy);
    EXPECT_GT(wrapped.need.cy, 20);  // two lines at least
    EXPECT_LE(wrapped.need.cx, 120);

    // Centred, the text grows to both sides of its room.
    const auto& centred = shown["centred"];
    EXPECT_LT(centred.NeedLeft(), centred.room.left);
    EXPECT_GT(centred.NeedRight(), centred.room.right);
}

// An open drop-down list is a window of its own; its items are shown texts of the combo's window.
TEST_F(ShownTextTest, ItemsOfAnOpenDropDownList) {
    EXPECT_FALSE(shown.count("item_short"));
    ASSERT_TRUE(uitest::Click(w.m_pm, L"combo"));
    std::map<std::string, uitest::ShownText> open;
    for (const auto& t : uitest::ShownTexts(w.GetHWND())) open[DuiToUtf8(t.control)] = t;
    ASSERT_TRUE(open.count("item_short"));
    ASSERT_TRUE(open.count("item_long"));
    EXPECT_TRUE(open["item_short"].Fits(1));
    EXPECT_FALSE(open["item_long"].Fits(1));
}

}  // namespace
