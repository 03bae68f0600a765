// Start-up of a 600-control skinned window against a plain Qt Widgets window of the same
// size measured in the same run, and the cost of a hover repaint.
// Run with QT_QPA_PLATFORM=offscreen for figures without a display.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/TextCodec.h"
#include "toolkit/UIlib.h"
#include "toolkit/UITestDriver.h"

namespace {

// Sizes both the skin and the larger of the two plain Qt windows, so that the two start-up figures
// stay comparable.
constexpr int kControls = 600;

// A skin of kControls controls: rows of buttons, labels, options and edits.
CDuiString BigSkin() {
    std::string xml =
        "<Window size=\"990,690\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" "
        "default=\"true\"/>"
        "<Default name=\"Button\" value=\"bkcolor=&quot;#FFE0E0E0&quot; "
        "hotbkcolor=&quot;#FFC0C0FF&quot;\"/>"
        "<VerticalLayout name=\"root\" bkcolor=\"#FFFFFFFF\" childpadding=\"2\">";
    // Starts at 1 for the root layout, and a row counts itself too. A full row adds 20, so 29 rows
    // reach 581; the 30th brings its own layout and 18 controls, which makes 600.
    int made = 1;
    const int perRow = 19;
    while (made < kControls) {
        xml += "<HorizontalLayout height=\"20\" childpadding=\"2\">";
        ++made;
        for (int i = 0; i < perRow && made < kControls; ++i, ++made) {
            // The running count is also the name's number: the first row holds b2, l3, o4, e5, b6
            // and so on. BM_HoverRepaint looks up b2 and b6, so a change to this numbering or to
            // the order of kinds must be carried over there.
            std::string n = std::to_string(made);
            switch (i % 4) {
                case 0:
                    xml += "<Button name=\"b" + n + "\" text=\"B" + n + "\"/>";
                    break;
                case 1:
                    xml += "<Label name=\"l" + n + "\" text=\"L" + n + "\"/>";
                    break;
                case 2:
                    xml += "<Option name=\"o" + n + "\" text=\"O" + n + "\" group=\"g\"/>";
                    break;
                default:
                    xml += "<Edit name=\"e" + n + "\" text=\"E" + n + "\"/>";
                    break;
            }
        }
        xml += "</HorizontalLayout>";
    }
    xml += "</VerticalLayout></Window>";
    return Utf8ToDui(xml);
}

// Hands the skin's XML text itself to the base class where a file name could stand.
class BigWindow : public WindowImplBase {
public:
    explicit BigWindow(const CDuiString& skin) : m_skin(skin) {}
    LPCTSTR GetWindowClassName() const override { return L"BenchWnd"; }
    CDuiString GetSkinFile() override { return m_skin; }
    CDuiString m_skin;
};

// The skin is built once, outside the loop, so a pass covers creating, painting and destroying the
// window but not composing the XML.
void BM_SkinnedWindowStart(benchmark::State& state) {
    CPaintManagerUI::SetInstance();
    CDuiString skin = BigSkin();
    for (auto _ : state) {
        BigWindow w(skin);
        w.Create(nullptr, L"bench", WS_POPUP | WS_VISIBLE, 0);
        uitest::PaintNow(w.GetHWND());
        ::DestroyWindow(w.GetHWND());
        // Runs the work still queued after the destruction within this pass, while w still exists.
        uitest::ProcessEvents(0);
    }
    state.counters["controls"] = kControls;
}

// The argument is the number of controls; the run with 0 gives the cost of the window alone.
void BM_BareQtWindowStart(benchmark::State& state) {
    CPaintManagerUI::SetInstance();
    for (auto _ : state) {
        uitest::BareQtWindowStart(static_cast<int>(state.range(0)));
        uitest::ProcessEvents(0);
    }
    state.counters["controls"] = static_cast<double>(state.range(0));
}

void BM_HoverRepaint(benchmark::State& state) {
    CPaintManagerUI::SetInstance();
    BigWindow w(BigSkin());
    w.Create(nullptr, L"bench", WS_POPUP | WS_VISIBLE, 0);
    uitest::PaintNow(w.GetHWND());
    // The positions read next feed the mouse points and the repaint area, so the layout has to be
    // current first.
    w.m_pm.UpdateLayout();
    const RECT& a = w.m_pm.FindControl(L"b2")->GetPos();
    const RECT& b = w.m_pm.FindControl(L"b6")->GetPos();
    LPARAM pa = MAKELPARAM((a.left + a.right) / 2, (a.top + a.bottom) / 2);
    LPARAM pb = MAKELPARAM((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    // The hover moves from one button to the other: both change, so both are repainted.
    RECT both;
    // b2 and b6 lie in the same row, so the rectangle around both also takes in the three controls
    // between them.
    UnionRect(&both, &a, &b);
    // The first move goes to b6, the next to b2, so successive moves land on different buttons.
    bool flip = false;
    for (auto _ : state) {
        ::SendMessage(w.GetHWND(), WM_MOUSEMOVE, 0, flip ? pa : pb);
        uitest::PaintNow(w.GetHWND(), &both);
        flip = !flip;
    }
    ::DestroyWindow(w.GetHWND());
    uitest::ProcessEvents(0);
}

}  // namespace

BENCHMARK(BM_SkinnedWindowStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQtWindowStart)->Arg(0)->Arg(kControls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverRepaint)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Must happen before Qt starts, which reads the variable then. A platform chosen by the caller
    // is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
