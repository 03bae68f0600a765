// The keyboard page's lighting panel: the effect list, seven colours with their enable boxes (or,
// in the two single-colour effects, a choice of one), brightness and speed, direction and the
// view switch between keys and lighting, and the preview of the effect on the keyboard of the
// key view. Every change goes into the current slot's lighting in the model at once and is
// sent as a single lighting apply; refreshing the panel sends nothing.
#include <algorithm>
#include <cmath>
#include <cwchar>
#include <vector>

#include "device/CommandTable.h"
#include "keyboard/page/KBPageCtrl.h"
#include "toolkit/OptionHelpers.h"
#include "toolkit/UIlib.h"
#include "ui/PopColorWnd.h"
#include "ui/UiMessages.h"

namespace {

// These names are compared with what a sender or option reports. In NotifyLighting a selection
// change from an option of any group other than these two is left unhandled.
constexpr const wchar_t* kModeList = L"btn_KBLed_LedMode";
constexpr const wchar_t* kDirectionGroup = L"KBLedDirtect";
constexpr const wchar_t* kSingleColourGroup = L"SingleColorGroup";

// Null when there is no manager, when no control has the name, or when the control is of another
// class, so callers test the result before using it.
template <typename T>
T* Find(CPaintManagerUI* pm, const CDuiString& name) {
    return pm ? dynamic_cast<T*>(pm->FindControl(name)) : nullptr;
}

CDuiString Indexed(const wchar_t* base, int i) {
    CDuiString s;
    s.Format(L"%s%d", base, i);
    return s;
}

CDuiString Number(int v) {
    CDuiString s;
    s.Format(L"%d", v);
    return s;
}

// The colour index a control name ends with; -1 when it ends otherwise.
int ColourIndexOf(const CDuiString& name) {
    // An empty name has no last character; the index below would be -1.
    if (name.IsEmpty()) return -1;
    const wchar_t last = name.GetData()[name.GetLength() - 1];
    // Only the last character counts: "btn_KBLed_ColVal3" gives 3, while a name ending in a letter
    // falls outside the range and gives -1. This holds as long as the colour indices have one
    // digit.
    const int i = last - L'0';
    return i >= 0 && i < kKBLedColourCount ? i : -1;
}

bool StartsWith(const CDuiString& s, const wchar_t* prefix) {
    return std::wcsncmp(s.GetData(), prefix, std::wcslen(prefix)) == 0;
}

// The chosen colour of a single-colour effect: mode A's (effect 0x81) or mode B's.
int& SingleColourOf(CKBConfig& model, int mode) {
    // Looked up with find so that an unknown mode is not added to the map; such a mode uses mode
    // B's colour. The result is a reference into the model, and callers write the new choice
    // through it.
    auto it = model.LedEffectMap.find(mode);
    const bool a = it != model.LedEffectMap.end() && it->second == 0x81;
    return a ? model.singleColourA : model.singleColourB;
}

// Colour index becomes the one colour of a single-colour effect: it is switched on and the
// colour chosen before is switched off.
void ChooseSingleColour(CKBConfig& model, KBLedMode& entry, int mode, int index) {
    // The index must already be in range, as it is used here unchecked. With colour 2 chosen and
    // index 5, colour 5 goes on, colour 2 goes off and 5 is stored.
    entry.colours[index].enabled = 1;
    int& single = SingleColourOf(model, mode);
    // Choosing the same colour again must not switch it off, and a stored choice outside the
    // colours has nothing to switch off.
    if (single != index && single >= 0 && single < kKBLedColourCount)
        entry.colours[single].enabled = 0;
    single = index;
}

// ---- The effect preview

constexpr const wchar_t* kPreviewBox = L"ver_KBLed_Preview";
// UpdateLedPreview gives the control this same name in its attribute string; if the two differ,
// the control is not found again and another one is made at each update.
constexpr const wchar_t* kPreviewKeys = L"ctl_KBLed_PreviewKeys";
constexpr UINT kPreviewTimer = 1;
constexpr UINT kPreviewTickMs = 80;
constexpr double kPi = 3.14159265358979;

// A new effect needs an entry in the name table of EffectOfItem and a case in Level. Without the
// first it previews as Static; without the second its caps are lit in black.
enum class Effect {
    Static, Breathing, Wave, Reactive, Ripple, Spectrum, Starlight, Raindrop, Snake, Neon,
    Fireworks, Laser, Aurora, Flash
};

// The effect an entry of the mode list stands for, by its control's name.
Effect EffectOfItem(const CDuiString& item) {
    // Matched against the end of the control's name, with case. No entry is the ending of another,
    // so their order does not matter.
    static const std::pair<const wchar_t*, Effect> kNames[] = {
        {L"Breathing", Effect::Breathing}, {L"Wave", Effect::Wave},
        {L"Reactive", Effect::Reactive},   {L"Ripple", Effect::Ripple},
        {L"Spectrum", Effect::Spectrum},   {L"Starlight", Effect::Starlight},
        {L"Raindrop", Effect::Raindrop},   {L"Snake", Effect::Snake},
        {L"Neon", Effect::Neon},           {L"Fireworks", Effect::Fireworks},
        {L"Laser", Effect::Laser},         {L"Aurora", Effect::Aurora},
        {L"Flash", Effect::Flash}};
    for (const auto& [suffix, effect] : kNames) {
        const size_t n = std::wcslen(suffix);
        const size_t len = static_cast<size_t>(item.GetLength());
        // The length is checked first, since a name shorter than the suffix would put the pointer
        // before the start of the text.
        if (len >= n && std::wcscmp(item.GetData() + len - n, suffix) == 0) return effect;
    }
    return Effect::Static;
}

// Channels run from 0 to 1 here; Light turns them back into bytes.
struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Reads red, green and blue from the low three bytes and ignores the top one: 0xFFFF8000 gives
// about 1, 0.5 and 0.
Rgb RgbOf(DWORD c) {
    return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0};
}

// One whole turn of h is the full colour circle, and only its fraction counts, so negative values
// work too: -0.25 becomes 0.75, then 4.5, which is sector 4 with x = 0.5, a violet of 0.5, 0, 1.
Rgb Hue(double h) {
    h = (h - std::floor(h)) * 6;
    const double x = 1 - std::fabs(std::fmod(h, 2.0) - 1);
    switch (static_cast<int>(h)) {
        case 0: return {1, x, 0};
        case 1: return {x, 1, 0};
        case 2: return {0, 1, x};
        case 3: return {0, x, 1};
        case 4: return {x, 0, 1};
        // Takes sector 5, and also a fraction that rounds up to a full 1 and so arrives as 6; x is
        // then 0 and the colour is red.
        default: return {1, 0, x};
    }
}

// A number in [0, 1) that stays the same for the same inputs.
double Noise(int a, int b) {
    // The arithmetic is unsigned, so that wrapping round is well defined. Taking 16 bits and
    // dividing by 65536 keeps the result below 1.
    unsigned v = static_cast<unsigned>(a) * 73856093u ^ static_cast<unsigned>(b) * 19349663u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return (v & 0xFFFF) / 65536.0;
}

// What the preview shows: the effect, the colours it uses (none: the rainbow), and how bright,
// fast and which way it runs.
struct Scene {
    Effect effect = Effect::Static;
    std::vector<DWORD> colours;
    int brightness = 5;
    int speed = 3;
    int direction = 1;
    // Show compares whole scenes with this: a change in any field, brightness included, starts the
    // animation again from its first frame.
    bool operator==(const Scene&) const = default;
};

// The keyboard of the preview: one cap per key of the key view, scaled into the box, each lit
// by the scene at its place. A timer runs it while it shows and the effect moves.
class CLedPreviewUI : public CContainerUI {
public:
    struct Cap {
        double x, y;  // centre, 0..1 across the keyboard
    };

    // Expects the keys in the key view's coordinates and the control's own fixed size already set,
    // as the scale is worked out from both.
    void Build(const std::vector<RECT>& keys) {
        // The children and m_caps are emptied together, because Light pairs them by position.
        RemoveAll();
        m_caps.clear();
        if (keys.empty()) return;
        RECT bounds = keys.front();
        for (const RECT& k : keys) {
            bounds.left = std::min(bounds.left, k.left);
            bounds.top = std::min(bounds.top, k.top);
            bounds.right = std::max(bounds.right, k.right);
            bounds.bottom = std::max(bounds.bottom, k.bottom);
        }
        // At least 1, as both sizes are divided by below.
        const int bw = std::max<int>(1, bounds.right - bounds.left);
        const int bh = std::max<int>(1, bounds.bottom - bounds.top);
        const int boxW = GetFixedWidth(), boxH = GetFixedHeight();
        // The smaller ratio lets the keyboard fit both ways without distortion. For a box of 440
        // by 128 and keys spanning 800 by 250 the ratios are 0.5 and 0.4; at 0.4 the keyboard is
        // 320 by 100 and starts at 60, 14.
        const double scale = std::min((boxW - 40.0) / bw, (boxH - 28.0) / bh);
        const int ox = static_cast<int>((boxW - bw * scale) / 2);
        const int oy = static_cast<int>((boxH - bh * scale) / 2);
        // The backing plate has to be the first child: it lies behind the caps, and Light counts
        // the caps from item 1.
        auto* body = new CControlUI;
        CDuiString attrs;
        attrs.Format(L"float=\"true\" mouse=\"false\" bkcolor=\"#FF1B1F27\" pos=\"%d,%d,%d,%d\"",
                     ox - 8, oy - 8, ox + static_cast<int>(bw * scale) + 8,
                     oy + static_cast<int>(bh * scale) + 8);
        body->ApplyAttributeList(attrs);
        Add(body);
        for (const RECT& k : keys) {
            // Both edges are scaled from the same origin instead of adding a scaled width to the
            // left edge, so keys that share an edge still meet on the same pixel.
            const int l = ox + static_cast<int>((k.left - bounds.left) * scale);
            const int t = oy + static_cast<int>((k.top - bounds.top) * scale);
            const int r = ox + static_cast<int>((k.right - bounds.left) * scale);
            const int b = oy + static_cast<int>((k.bottom - bounds.top) * scale);
            auto* cap = new CControlUI;
            // One pixel is taken off the right and bottom to leave a gap between caps, but a cap
            // stays at least 2 pixels wide and high, however small the scale.
            attrs.Format(L"float=\"true\" mouse=\"false\" pos=\"%d,%d,%d,%d\"", l, t,
                         std::max(r - 1, l + 2), std::max(b - 1, t + 2));
            cap->ApplyAttributeList(attrs);
            Add(cap);
            // Centres are kept as fractions of the keyboard, so the effects do not depend on the
            // box. With bounds from 100 and 800 wide, a key from 300 to 340 is centred at 220 /
            // 800 = 0.275.
            m_caps.push_back({((k.left + k.right) / 2.0 - bounds.left) / bw,
                              ((k.top + k.bottom) / 2.0 - bounds.top) / bh});
        }
        // The unscaled rectangles are kept: UpdateLedPreview compares them with the key view to
        // tell whether the caps must be built again.
        m_built = keys;
        m_stale = true;
        if (IsVisible()) Light();
    }
    const std::vector<RECT>& Built() const { return m_built; }

    // Hidden, it only keeps the scene: the caps are lit when it shows.
    void Show(const Scene& scene) {
        // Showing an unchanged scene again, as a panel refresh may do, lets the animation run on
        // instead of jumping back to its start.
        if (!(scene == m_scene)) {
            m_scene = scene;
            m_frame = 0;
        }
        // Light clears the mark. While the preview is hidden it stays set, and SetInternVisible
        // finds it when the preview comes back.
        m_stale = true;
        if (IsVisible()) Light();
        Run();
    }

    // Shown again (the page or the panel comes back): the effect moves on; hidden: it stops.
    void SetInternVisible(bool visible) override {
        // The base class goes first, since IsVisible and Run below have to see the new state.
        CContainerUI::SetInternVisible(visible);
        if (IsVisible() && m_stale) Light();
        Run();
    }

    void DoEvent(TEventUI& event) override {
        if (event.Type == UIEVENT_TIMER && event.wParam == kPreviewTimer) {
            // Hidden (the key view, another page): no timer until the panel shows it again.
            if (!IsVisible()) {
                // Clearing the running state here is what lets Run start the timer again from
                // SetInternVisible or Show.
                Stop();
                return;
            }
            ++m_frame;
            Light();
            return;
        }
        CContainerUI::DoEvent(event);
    }

private:
    // The timer runs while the preview shows and its effect moves.
    void Run() {
        const bool moves = m_scene.effect != Effect::Static;
        // The m_running test keeps a running timer from being set again at each Show. The flag
        // takes SetTimer's own result, so after a false one the next Run tries again.
        if (moves && IsVisible() && !m_running) m_running = SetTimer(kPreviewTimer, kPreviewTickMs);
        if ((!moves || !IsVisible()) && m_running) Stop();
    }
    void Stop() {
        KillTimer(kPreviewTimer);
        m_running = false;
    }

    // Picks a colour by position, where 1 is once through the whole list and the whole part is
    // dropped. With three colours 0.5 gives 1.5, the second colour, and -0.1 gives 2.7, the third.
    // The remainder covers a fraction that rounds up to 1.
    Rgb Palette(double at) const {
        if (m_scene.colours.empty()) return Hue(at);
        const size_t n = m_scene.colours.size();
        const double f = (at - std::floor(at)) * static_cast<double>(n);
        return RgbOf(m_scene.colours[static_cast<size_t>(f) % n]);
    }

    // How lit a cap is (0..1) and its colour, at time t (seconds, scaled by the speed).
    double Level(const Cap& c, int index, double t, Rgb& colour) const {
        // Direction 0 runs backward and every other value forward. Only Wave, Snake, Laser and
        // Aurora use it.
        const double dir = m_scene.direction == 0 ? -1.0 : 1.0;
        switch (m_scene.effect) {
            case Effect::Static:
                colour = Palette(0);
                return 1;
            case Effect::Breathing:
                // One breath lasts 2 units of t and keeps one colour; the division moves one
                // colour on per breath. The divisor is at least 1 because the list may be empty.
                colour = Palette(std::floor(t / 2.0) / std::max<size_t>(1, m_scene.colours.size()));
                // Lowest, 0.08, at even t and full at odd t, so the colour above changes when the
                // caps are darkest.
                return 0.08 + 0.92 * (0.5 - 0.5 * std::cos(kPi * t));
            case Effect::Wave:
                // Subtracting the time moves the pattern towards larger x when dir is 1; a full
                // cycle passes in 4 units of t. The factor 0.999 keeps a cap at the right edge
                // from wrapping round to the first colour.
                colour = Palette(c.x * 0.999 - dir * t * 0.25);
                if (m_scene.colours.empty()) colour = Hue(c.x - dir * t * 0.25);
                return 1;
            case Effect::Neon:
                // Runs through the hues whatever colours the scene holds.
                colour = Hue(t * 0.1);
                return 1;
            case Effect::Spectrum:
                colour = m_scene.colours.empty() ? Hue(t * 0.15) : Palette(t * 0.15);
                return 1;
            case Effect::Reactive: {
                // A new burst starts every half unit of t. The burst number seeds the noise, so
                // about an eighth of the caps, a different set each time, light together and fade.
                // At t = 3.25 burst 6 is half over and its caps stand at 0.5.
                const int burst = static_cast<int>(t * 2);
                const double age = t * 2 - burst;
                colour = Palette(Noise(burst, 7));
                return Noise(burst, index) < 0.12 ? 1 - age : 0.05;
            }
            case Effect::Ripple:
            case Effect::Fireworks: {
                const int burst = static_cast<int>(t * 0.8);
                const double age = t * 0.8 - burst;
                // The centre depends only on the burst number, so it stays put for the whole burst
                // without being stored.
                const double cx = Noise(burst, 1), cy = Noise(burst, 2);
                const bool firework = m_scene.effect == Effect::Fireworks;
                // The horizontal distance weighs 2.8 times the vertical because x and y both run
                // from 0 to 1 on a keyboard that is wider than high; otherwise the ring would look
                // stretched.
                const double d = std::hypot((c.x - cx) * 2.8, c.y - cy);
                // A ripple grows to 3.2, more than the largest possible distance of about 2.97, so
                // it crosses the whole keyboard. A firework stops at 1.2 and stays near its
                // centre.
                const double ring = age * (firework ? 1.2 : 3.2);
                colour = Palette(firework ? Noise(burst, 3) : d * 0.3);
                const double w = firework ? 0.2 : 0.35;
                return std::fabs(d - ring) < w ? (1 - age) : 0.05;
            }
            case Effect::Starlight: {
                // Each cap's time is shifted by up to 4 slots of its own, so the caps do not
                // twinkle in step.
                const int slot = static_cast<int>(t * 1.5 + Noise(index, 5) * 4);
                colour = Palette(Noise(index, slot));
                // The same sum less its whole part, so it runs from 0 to 1 within the slot; the
                // sine below then starts and ends at 0, and a star appears and goes without a
                // jump.
                const double phase = t * 1.5 + Noise(index, 5) * 4 - slot;
                return Noise(index, slot + 11) < 0.3 ? std::sin(kPi * phase) : 0.06;
            }
            case Effect::Raindrop: {
                // Caps are gathered into 22 columns, and the column number seeds the noise, so the
                // caps of one column show the same drop.
                const double column = std::floor(c.x * 22);
                const double fall = t * 0.9 + Noise(static_cast<int>(column), 9);
                const double head = fall - std::floor(fall);
                // The whole part of fall counts the column's drops, so the colour changes only
                // when a new drop starts at the top.
                colour = Palette(Noise(static_cast<int>(column), static_cast<int>(fall)));
                // The head runs on to 1.3, below the bottom row. Only caps it has passed are lit,
                // fading over 0.35: with head at 0.5 it stands at 0.65, and a cap at y = 0.4 is
                // 0.25 behind and lit at about 0.29.
                const double d = head * 1.3 - c.y;
                return d >= 0 && d < 0.35 ? 1 - d / 0.35 : 0.05;
            }
            case Effect::Snake: {
                // one line of keys running along the rows, turning at each end
                const double row = std::floor(c.y * 5.999);
                // The place along a path of six rows, 0 to 6. Odd rows are counted from the right,
                // so the end of one row lies next to the start of the next: row 1 at x = 0.25 is
                // at 1.75.
                const double pos = (static_cast<int>(row) % 2 ? 1 - c.x : c.x) + row;
                double head = std::fmod(t * 1.2, 6.0);
                if (dir < 0) head = 6.0 - head;
                // Multiplying by dir makes the distance positive behind the head whichever way it
                // runs. With the head at 2 going forward, a cap at 1.75 is 0.25 behind and lit at
                // 0.5.
                const double d = (head - pos) * dir;
                colour = Palette(row / 6);
                return d >= 0 && d < 0.5 ? 1 - d / 0.5 : 0.05;
            }
            case Effect::Laser: {
                // The beam crosses in 2 units of t and starts again at the same side; direction 0
                // mirrors its place.
                double at = std::fmod(t * 0.5, 1.0);
                if (dir < 0) at = 1 - at;
                colour = Palette(at);
                const double d = std::fabs(c.x - at);
                return d < 0.08 ? 1 - d / 0.08 : 0.05;
            }
            case Effect::Aurora: {
                // The inner sine bends the bands from row to row. The value stays within 0 and 1,
                // as both the colour and the level need.
                const double v = 0.5 + 0.5 * std::sin(c.x * 6 + dir * t * 1.4 + std::sin(c.y * 3 + t));
                colour = Palette(v * 0.99);
                // Without chosen colours the hue is held between 0.35 and 0.65, from green to
                // blue, instead of the whole rainbow.
                if (m_scene.colours.empty()) colour = Hue(0.35 + 0.3 * v);
                return 0.25 + 0.75 * v;
            }
            case Effect::Flash:
                // Each flash moves on by a seventh of the palette, so seven colours take one flash
                // each and a shorter list holds each colour longer. The caps are lit for the first
                // half of a flash.
                colour = Palette(std::floor(t * 2) / 7);
                return std::fmod(t * 2, 1.0) < 0.5 ? 1 : 0.04;
        }
        return 1;
    }

    void Light() {
        m_stale = false;
        // Frames become seconds, then are scaled by the speed: at speed 3 the factor is 1.3, so
        // frame 25 stands for 2 seconds and gives t = 2.6.
        const double t = m_frame * (kPreviewTickMs / 1000.0) * (0.4 + 0.3 * m_scene.speed);
        // Brightness 1 still gives 0.56 and 5 gives 1, so the effect can be seen at the lowest
        // setting. Values outside 1 to 5 are brought into that range.
        const double bright = 0.45 + 0.55 * std::clamp(m_scene.brightness, 1, 5) / 5.0;
        const Rgb unlit{0.17, 0.19, 0.23};
        for (size_t i = 0; i < m_caps.size(); ++i) {
            Rgb colour;
            const double level =
                std::clamp(Level(m_caps[i], static_cast<int>(i), t, colour), 0.0, 1.0) * bright;
            auto mix = [&](double lit, double dark) {
                // Mixes from the unlit cap colour to the effect's. A channel at 1 over 0.17 at
                // level 0.5 gives 0.585, byte 149. All inputs lie between 0 and 1, so each result
                // fits its byte and the shifts below do not overlap.
                return static_cast<DWORD>(std::lround(255 * (dark + (lit - dark) * level)));
            };
            const DWORD argb = 0xFF000000u | mix(colour.r, unlit.r) << 16 |
                               mix(colour.g, unlit.g) << 8 | mix(colour.b, unlit.b);
            // Item 0 is the backing plate, so cap i is child i + 1. Only caps whose colour differs
            // are set.
            if (CControlUI* cap = GetItemAt(static_cast<int>(i) + 1))
                if (cap->GetBkColor() != argb) cap->SetBkColor(argb);
        }
    }

    std::vector<Cap> m_caps;
    std::vector<RECT> m_built;
    Scene m_scene;
    // Timer ticks since the scene last changed.
    int m_frame = 0;
    bool m_running = false;
    // Set while the caps do not yet show the current scene.
    bool m_stale = true;
};

// ---- The rows of the settings

struct LedRow {
    int group;  // rows of one group sit closer and have no rule between them
    // A row counts as shown when at least one of these is visible; all that exist are moved
    // together.
    std::vector<CDuiString> controls;
};

std::vector<LedRow> LedRows() {
    // The order here is the order from top to bottom, and rows of one group must follow each
    // other, as ArrangeLedRows compares a row only with the last one shown.
    std::vector<LedRow> rows(4);
    rows[0] = {0, {L"LedColorButton", L"label_KBLed_ColText"}};
    for (int i = 0; i < kKBLedColourCount; ++i)
        for (const wchar_t* base : {L"btn_KBLed_ColVal", L"chk_KBLed_ColEn", L"opt_KBLed_ColSel"})
            rows[0].controls.push_back(Indexed(base, i));
    rows[1] = {1, {L"LedBrightButton", L"label_KBLed_BrightText", L"slider_KBLed_BrightVal",
                   L"label_KBLed_BrightValText", L"label_KBLed_BrightMin", L"label_KBLed_BrightMax"}};
    rows[2] = {1, {L"LedSpeedButton", L"label_KBLed_SpeedText", L"slider_KBLed_SpeedVal",
                   L"label_KBLed_SpeedValText", L"label_KBLed_SpeedMin", L"label_KBLed_SpeedMax"}};
    rows[3] = {2, {L"LedDirectionButton", L"label_KBLed_DirtectText", L"opt_KBLed_BackwardVal",
                   L"opt_KBLed_PositiveVal", L"opt_KBLed_TwowayVal", L"opt_KBLed_CoverVal"}};
    return rows;
}

constexpr int kGroupGap = 30;  // between two groups, the rule in its middle
constexpr int kRowGap = 12;    // between two rows of one group

// Counts the page's own control changes, whatever path leaves the scope.
class GuardScope {
public:
    // A count and not a flag: when scopes nest, the end of the inner one does not let
    // notifications through while the outer one is still open.
    explicit GuardScope(int& guard) : guard_(guard) { ++guard_; }
    ~GuardScope() { --guard_; }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    int& guard_;
};

}  // namespace

// Points into the slot's lighting in the model, so writing through it changes the model at once.
// Null when the slot has no lighting or the current mode is out of range; callers have to check.
KBLedMode* CKBPageCtrl::CurrentLedEntry() {
    KBLedMode* block = m_model.LightingOf(m_currentSlot);
    if (!block || m_currentLedMode < 0 || m_currentLedMode >= kKBLedModeCount) return nullptr;
    return &block[m_currentLedMode];
}

// The helper keeps its own copy of the table, so it is set again whenever the table is read.
void CKBPageCtrl::LoadLedModeList() {
    m_ledModeVisibilityTable = ReadLedModeLists(m_devicePath);
    m_helper.LedModeVisibilityTable = m_ledModeVisibilityTable;
}

void CKBPageCtrl::ShowLedModes() {
    LoadLedModeList();
    for (int mode = 0; mode < kKBLedModeCount; ++mode) {
        auto it = m_ledModeVisibilityTable.find(mode);
        // The first piece of a table row names the mode's list entry; without it there is nothing
        // to show or hide.
        if (it == m_ledModeVisibilityTable.end() || it->second.empty() || it->second[0].IsEmpty())
            continue;
        CControlUI* item = m_pm ? m_pm->FindControl(it->second[0]) : nullptr;
        if (!item) continue;
        // Hidden first, so that a row with fewer than three pieces, or with a third piece of 0,
        // leaves its entry hidden.
        item->SetVisible(false);
        if (it->second.size() > 2 && LedPieceValue(it->second[2]) != 0) item->SetVisible(true);
    }
    m_currentLedMode = m_model.SelectedMode(m_currentSlot);
    if (auto* list = Find<CListUI>(m_pm, kModeList)) list->NeedUpdate();
}

// Fills the panel from the model under the guard, because setting the controls can raise the same
// notifications as the user; NotifyLighting then drops them instead of writing back and sending.
void CKBPageCtrl::RefreshLedPanel() {
    GuardScope guard(m_ledListGuard);
    KBLedMode* m = CurrentLedEntry();
    if (!m) return;
    for (int i = 0; i < kKBLedColourCount; ++i)
        if (auto* b = Find<CControlUI>(m_pm, Indexed(L"btn_KBLed_ColVal", i)))
            b->SetBkColor(m->colours[i].colour);

    // Comes before IsSingleColourMode here and at the other places in this code that ask it.
    m_model.UpdateSingleColourModes();
    const bool single = m_model.IsSingleColourMode(m_currentLedMode);
    for (int i = 0; i < kKBLedColourCount; ++i) {
        const bool enabled = m->colours[i].enabled != 0;
        if (!single) {
            if (auto* chk = Find<COptionUI>(m_pm, Indexed(L"chk_KBLed_ColEn", i)))
                chk->Selected(enabled, true);
            if (auto* b = Find<CControlUI>(m_pm, Indexed(L"btn_KBLed_ColVal", i))) b->SetEnabled(enabled);
        } else if (enabled) {
            // If several colours are enabled, the last one wins: with 1 and 4 on, the choice ends
            // at 4. With none on, the stored choice stays.
            SingleColourOf(m_model, m_currentLedMode) = i;
            if (auto* opt = Find<COptionUI>(m_pm, Indexed(L"opt_KBLed_ColSel", i)))
                opt->Selected(true, false);
        }
    }
    if (single)  // every colour of a single-colour effect can be chosen
        for (int i = 0; i < kKBLedColourCount; ++i)
            if (auto* b = Find<CControlUI>(m_pm, Indexed(L"btn_KBLed_ColVal", i))) b->SetEnabled(true);

    if (auto* s = Find<CSliderUI>(m_pm, L"slider_KBLed_BrightVal")) s->SetValue(m->brightnessvalue);
    if (auto* t = Find<CControlUI>(m_pm, L"label_KBLed_BrightValText"))
        t->SetText(Number(m->brightnessvalue));
    if (auto* s = Find<CSliderUI>(m_pm, L"slider_KBLed_SpeedVal")) s->SetValue(m->frequencyvalue);
    if (auto* t = Find<CControlUI>(m_pm, L"label_KBLed_SpeedValText"))
        t->SetText(Number(m->frequencyvalue));

    const int selected = m_model.SelectedMode(m_currentSlot);
    if (auto* list = Find<CListUI>(m_pm, kModeList)) list->SelectItem(selected, false, false);
    // A negative direction stands for no choice and leaves the options as they are.
    if (m_pm && m->directionsel >= 0) SelectOptionByIndex(m_pm, kDirectionGroup, m->directionsel);

    m_helper.LedModeVisibilityTable = m_ledModeVisibilityTable;
    m_helper.ApplyLedModeVisibility(m_pm, selected);
    // An effect the keyboard keeps no lighting record of takes none of the settings a record
    // carries: the panel offers none of them.
    const auto effect = m_model.LedEffectMap.find(selected);
    // Has to follow ApplyLedModeVisibility, which would otherwise settle the visibility of these
    // controls afterwards. A mode missing from the map is asked about as effect 0.
    if (m_pm && !LightingHasRecord(effect != m_model.LedEffectMap.end() ? effect->second : 0))
        for (const auto& entry : LedVisibilityControls())
            for (const CDuiString& name : entry)
                if (CControlUI* c = m_pm->FindControl(name)) c->SetVisible(false);
    // Runs once visibility is settled, as the rows are placed by what is visible; the preview
    // likewise looks at whether the colour label shows.
    ArrangeLedRows();
    UpdateLedPreview();
}

void CKBPageCtrl::ArrangeLedRows() {
    if (!m_pm) return;
    for (const wchar_t* n : {L"label_KBLed_SymmeText", L"Chk_KBLed_SymnetryVal"})
        if (auto* c = m_pm->FindControl(n)) c->SetVisible(false);
    // A slider's range shows with the slider.
    for (const wchar_t* what : {L"Bright", L"Speed"}) {
        CDuiString slider;
        slider.Format(L"slider_KBLed_%sVal", what);
        auto* s = Find<CSliderUI>(m_pm, slider);
        for (const wchar_t* end : {L"Min", L"Max"}) {
            CDuiString name;
            name.Format(L"label_KBLed_%s%s", what, end);
            auto* label = m_pm->FindControl(name);
            if (!label) continue;
            label->SetVisible(s && s->GetVisible());
            // An empty range would mean a division by zero below.
            if (!s || s->GetMaxValue() <= s->GetMinValue()) continue;
            // Under the thumb's place for the value; the slider's 0 is taken back to 1.
            const int v = end[1] == L'i' ? std::max(1, s->GetMinValue()) : s->GetMaxValue();
            // Right to left the slider runs from the right.
            const int thumb = s->GetFixedHeight();
            // The distance from the left end in steps. For a range of 0 to 5 the value 1 is 1 step
            // along, or 4 when running right to left.
            const int along = CPaintManagerUI::IsRightToLeft() ? s->GetMaxValue() - v
                                                               : v - s->GetMinValue();
            // The thumb's centre travels the slider's width less one thumb, whose width is taken
            // to be the slider's height. At width 210, height 10 and range 0 to 5, value 1 lies 5
            // + 200 / 5 = 45 from the slider's left.
            const int centre = s->GetFixedXY().cx + thumb / 2 +
                               (s->GetFixedWidth() - thumb) * along /
                                   (s->GetMaxValue() - s->GetMinValue());
            label->SetText(Number(v));
            label->SetFixedXY({centre - label->GetFixedWidth() / 2, label->GetFixedXY().cy});
        }
    }
    // The first row keeps its place; every row shown follows the one before it.
    int y = -1, group = -1, rule = 0;
    for (const LedRow& row : LedRows()) {
        std::vector<CControlUI*> controls;
        bool shown = false;
        int top = 1 << 30, bottom = -(1 << 30);
        for (const CDuiString& name : row.controls) {
            CControlUI* c = m_pm->FindControl(name);
            if (!c) continue;
            controls.push_back(c);
            shown = shown || c->GetVisible();
            top = std::min<int>(top, c->GetFixedXY().cy);
            bottom = std::max<int>(bottom, c->GetFixedXY().cy + c->GetFixedHeight());
        }
        if (controls.empty()) continue;
        // Taken from the first row even when it is hidden, so the next shown row moves up into its
        // place.
        if (y < 0) y = top;
        if (!shown) continue;
        if (group >= 0) {
            // Added only after a row has been shown, so no gap or rule stands above the first one.
            y += row.group == group ? kRowGap : kGroupGap;
            if (row.group != group)
                if (auto* r = m_pm->FindControl(Indexed(L"ctl_KBLed_Rule", rule++))) {
                    // y is already at the new row's top, so half a gap back is the middle between
                    // the groups.
                    r->SetFixedXY({r->GetFixedXY().cx, y - kGroupGap / 2});
                    r->SetVisible(true);
                }
        }
        // The whole row moves by one offset, which keeps its controls in place relative to each
        // other. With the last row ending at 100 and the same group, y is 112; a row at 140 moves
        // by -28. Arranging again gives 0, so repeated calls do not drift.
        const int dy = y - top;
        for (CControlUI* c : controls)
            if (dy) c->SetFixedXY({c->GetFixedXY().cx, c->GetFixedXY().cy + dy});
        y = bottom + dy;
        group = row.group;
    }
    // Rules left over from an arrangement with more groups are hidden.
    for (; rule < 4; ++rule)
        if (auto* r = m_pm->FindControl(Indexed(L"ctl_KBLed_Rule", rule))) r->SetVisible(false);
    if (auto* panel = m_pm->FindControl(L"ver_kblight")) panel->NeedUpdate();
}

// Brings the preview in line with the model: makes it if needed, builds the caps again when the
// keyboard or box has changed, then hands it a new scene. It sends nothing to the keyboard.
void CKBPageCtrl::UpdateLedPreview() {
    auto* box = Find<CContainerUI>(m_pm, kPreviewBox);
    KBLedMode* m = CurrentLedEntry();
    if (!box || !m) return;
    auto* preview = dynamic_cast<CLedPreviewUI*>(m_pm->FindControl(kPreviewKeys));
    // Made when the panel first shows; until then there is nothing to keep up to date.
    if (!preview && !box->IsVisible()) return;
    if (!preview) {
        preview = new CLedPreviewUI;
        preview->ApplyAttributeList(L"name=\"ctl_KBLed_PreviewKeys\" mouse=\"false\"");
        box->Add(preview);
    }
    // The keyboard of the key view, where its position file placed each key.
    std::vector<RECT> keys;
    for (const CDuiString& name : m_keyControls) {
        CControlUI* k = m_pm->FindControl(name);
        // Keys that are missing or have no area get no cap.
        if (!k || k->GetFixedWidth() <= 0 || k->GetFixedHeight() <= 0) continue;
        const SIZE at = k->GetFixedXY();
        keys.push_back({at.cx, at.cy, at.cx + k->GetFixedWidth(), at.cy + k->GetFixedHeight()});
    }
    // Building replaces every cap, so it is done only for a new size or layout. The counts are
    // compared before std::equal, which would otherwise read past the shorter list.
    if (preview->GetFixedWidth() != box->GetFixedWidth() ||
        preview->GetFixedHeight() != box->GetFixedHeight() || preview->Built().size() != keys.size() ||
        !std::equal(keys.begin(), keys.end(), preview->Built().begin(), [](const RECT& a, const RECT& b) {
            return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
        })) {
        // Set before Build, which reads the control's fixed size to scale the keys.
        preview->SetFixedWidth(box->GetFixedWidth());
        preview->SetFixedHeight(box->GetFixedHeight());
        preview->Build(keys);
    }

    Scene scene;
    const int selected = m_model.SelectedMode(m_currentSlot);
    auto it = m_ledModeVisibilityTable.find(selected);
    if (it != m_ledModeVisibilityTable.end() && !it->second.empty())
        scene.effect = EffectOfItem(it->second[0]);
    const auto* colours = m_pm->FindControl(L"label_KBLed_ColText");
    // With the colour settings hidden the effect takes no colours; the list stays empty and the
    // preview uses the rainbow. The same happens when no colour is enabled.
    if (!colours || colours->GetVisible()) {
        m_model.UpdateSingleColourModes();
        if (m_model.IsSingleColourMode(m_currentLedMode)) {
            const int single = SingleColourOf(m_model, m_currentLedMode);
            if (single >= 0 && single < kKBLedColourCount) scene.colours.push_back(m->colours[single].colour);
        } else {
            for (const auto& c : m->colours)
                if (c.enabled) scene.colours.push_back(c.colour);
        }
    }
    scene.brightness = m->brightnessvalue;
    scene.speed = m->frequencyvalue;
    scene.direction = m->directionsel;
    preview->Show(scene);
}

void CKBPageCtrl::SendLightingChange() {
    // Changes already kept also hold this one back, so it does not overtake them.
    if (m_busy || m_applyRunning || m_slotSwitchPending || !m_kept.empty()) {
        // Sent when the running apply ends, instead of being lost.
        Keep(KeptChange::Lighting, m_currentSlot);
        return;
    }
    // Copied now, because the current slot may be another one by the time the deferred call runs;
    // the change belongs to the slot it was made in.
    const int slot = m_currentSlot;
    Later([this, slot] {
        // An apply started meanwhile: the change waits for its end.
        if (m_applyRunning || m_slotSwitchPending || !m_kept.empty()) {
            Keep(KeptChange::Lighting, slot);
            return;
        }
        RequestApply(9, slot);
    });
}

void CKBPageCtrl::SendSleepChange() {
    // As with lighting, a kept change goes first, and the slot is noted along with the new one.
    if (m_busy || m_slotSwitchPending || !m_kept.empty()) {
        Keep(KeptChange::Sleep, m_currentSlot);
        return;
    }
    StartSingle(2, m_currentSlot);
}

void CKBPageCtrl::OpenColourPicker(const CDuiString& name) {
    auto* button = Find<CControlUI>(m_pm, name);
    if (!button) return;
    // Takes the focus off the colour button, whose focus notification is one of the two that open
    // the picker.
    if (auto* temp = Find<CControlUI>(m_pm, L"btn_KB_Temp")) temp->SetFocus();
    // The picker's answer does not name the button; the popcolor_ok branch finds both the button
    // and the colour index through this.
    m_editedColourControl = name;
    const DWORD colour = button->GetBkColor();
    // An opener that has been set replaces the colour window altogether.
    if (m_colourPickerOpener) {
        m_colourPickerOpener(name, colour);
        return;
    }
    CPopColorWnd::Open(2, m_hwnd, colour);
}

void CKBPageCtrl::OnColourEnableClick(const CDuiString& name) {
    const int i = ColourIndexOf(name);
    KBLedMode* m = CurrentLedEntry();
    auto* box = Find<COptionUI>(m_pm, name);
    if (i < 0 || !m || !box) return;
    // The box toggles after this notification.
    m->colours[i].enabled = box->IsSelected() ? 0 : 1;
    // Checked after the new value is stored, so it tells whether this click would leave no colour
    // on.
    bool any = false;
    for (const auto& c : m->colours) any = any || c.enabled != 0;
    if (!any) {
        // The last colour stays on: untick the box now so that the toggle ticks it again.
        m->colours[i].enabled = 1;
        // The box is changed from code here, so its notification must not be taken for another
        // click.
        GuardScope guard(m_ledListGuard);
        box->Selected(false, false);
    } else if (auto* b = Find<CControlUI>(m_pm, Indexed(L"btn_KBLed_ColVal", i))) {
        b->SetEnabled(m->colours[i].enabled != 0);
    }
    UpdateLedPreview();
    SendLightingChange();
}

void CKBPageCtrl::OnSliderChanged(CControlUI* control, bool released) {
    auto* slider = dynamic_cast<CSliderUI*>(control);
    KBLedMode* m = CurrentLedEntry();
    if (!slider || !m) return;
    // Everything else counts as the speed slider, which is right only because NotifyLighting
    // passes on just these two.
    const bool bright = control->GetName() == L"slider_KBLed_BrightVal";
    int v = slider->GetValue();
    // The lowest setting is 1; the slider is put back as well, so that it agrees with the model
    // and the label.
    if (v == 0) {
        v = 1;
        slider->SetValue(1);
    }
    (bright ? m->brightnessvalue : m->frequencyvalue) = v;
    if (auto* t = Find<CControlUI>(
            m_pm, bright ? L"label_KBLed_BrightValText" : L"label_KBLed_SpeedValText"))
        t->SetText(Number(v));
    UpdateLedPreview();
    // While the thumb is being dragged, the model, the label and the preview follow; the keyboard
    // gets only the value it is released at.
    if (released) SendLightingChange();
}

// True means the notification has been dealt with here, including those deliberately dropped;
// false leaves it to the caller.
bool CKBPageCtrl::NotifyLighting(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    const CDuiString& type = msg.sType;

    if (type == DUI_MSGTYPE_SELECTCHANGED && (name == L"opt_nav_keys" || name == L"opt_nav_light")) {
        if (m_skinReloading) return true;
        const bool light = name == L"opt_nav_light" && static_cast<COptionUI*>(msg.pSender)->IsSelected();
        // Of the pair of changes raised when the view switches, the deselection of the keys option
        // is ignored; the lighting option's own change does the work.
        if (name == L"opt_nav_keys" && !static_cast<COptionUI*>(msg.pSender)->IsSelected()) return true;
        if (auto* c = Find<CControlUI>(m_pm, L"ver_on_kb")) c->SetVisible(!light);
        if (auto* c = Find<CControlUI>(m_pm, L"ver_kblight")) c->SetVisible(light);
        // After the panel has been made visible, because UpdateLedPreview does not create the
        // preview while its box is hidden.
        if (light) RefreshLedPanel();
        return true;
    }
    if (type == DUI_MSGTYPE_ITEMSELECT && name == kModeList) {
        if (m_slotTextGuard || m_skinReloading || m_ledListGuard) return true;
        auto* list = static_cast<CListUI*>(msg.pSender);
        const int mode = list->GetCurSel();
        KBLedMode* block = m_model.LightingOf(m_currentSlot);
        if (!block || mode < 0 || mode >= kKBLedModeCount) return true;
        // The choice is stored in the block's first entry whichever mode is chosen.
        // m_currentLedMode changes along with it, since the refresh below reads its entry through
        // that.
        block[0].curselmode = m_currentLedMode = mode;
        m_model.UpdateSingleColourModes();
        if (m_model.IsSingleColourMode(mode)) {
            const int single = SingleColourOf(m_model, mode);
            if (auto* opt = Find<COptionUI>(m_pm, Indexed(L"opt_KBLed_ColSel", single))) {
                GuardScope guard(m_ledListGuard);
                opt->Selected(true, false);
            }
        }
        RefreshLedPanel();
        PublishReaderSnapshot();
        SendLightingChange();
        return true;
    }
    if (type == DUI_MSGTYPE_SELECTCHANGED && msg.pSender) {
        auto* option = dynamic_cast<COptionUI*>(msg.pSender);
        if (!option) return false;
        const CDuiString group = option->GetGroup();
        if (group != kDirectionGroup && group != kSingleColourGroup) return false;
        // An option losing its selection reports a change as well; acting only on the one selected
        // makes a single change out of one click.
        if (m_skinReloading || m_ledListGuard || !option->IsSelected()) return true;
        KBLedMode* m = CurrentLedEntry();
        const int index = GetSelectedOptionIndex(m_pm, group);
        if (!m || index < 0) return true;
        if (group == kDirectionGroup) {
            m->directionsel = index;
        } else if (index < kKBLedColourCount) {
            m_model.UpdateSingleColourModes();
            // In a single-colour effect the choice moves from one colour to another; in the others
            // it only switches the chosen one on.
            if (m_model.IsSingleColourMode(m_currentLedMode))
                ChooseSingleColour(m_model, *m, m_currentLedMode, index);
            else
                m->colours[index].enabled = 1;
        }
        UpdateLedPreview();
        SendLightingChange();
        return true;
    }
    if (type == DUI_MSGTYPE_CLICK && StartsWith(name, L"chk_KBLed_ColEn")) {
        if (!m_ledListGuard) OnColourEnableClick(name);
        return true;
    }
    // The toolkit tells a button's focus by its click.
    if ((type == DUI_MSGTYPE_SETFOCUS || type == DUI_MSGTYPE_CLICK) &&
        StartsWith(name, L"btn_KBLed_ColVal")) {
        OpenColourPicker(name);
        return true;
    }
    if ((type == DUI_MSGTYPE_VALUECHANGED || type == DUI_MSGTYPE_MOVEVALUECHANGED) &&
        (name == L"slider_KBLed_BrightVal" || name == L"slider_KBLed_SpeedVal")) {
        // The final value arrives as VALUECHANGED and counts as released; MOVEVALUECHANGED comes
        // during the drag.
        if (!m_ledListGuard) OnSliderChanged(msg.pSender, type == DUI_MSGTYPE_VALUECHANGED);
        return true;
    }
    if (type == L"popcolor_ok") {
        const DWORD colour = static_cast<DWORD>(msg.lParam);
        if (auto* b = Find<CControlUI>(m_pm, m_editedColourControl)) b->SetBkColor(colour);
        const int i = ColourIndexOf(m_editedColourControl);
        KBLedMode* m = CurrentLedEntry();
        // Without a colour index or a current entry there is nowhere to store the colour.
        if (m_ledListGuard || i < 0 || !m) return true;
        m->colours[i].colour = colour;
        m_model.UpdateSingleColourModes();
        // In a single-colour effect the colour just edited is the one the user wants to see:
        // it becomes the chosen colour (its option follows) and goes to the keyboard.
        if (m_model.IsSingleColourMode(m_currentLedMode)) {
            ChooseSingleColour(m_model, *m, m_currentLedMode, i);
            if (auto* opt = Find<COptionUI>(m_pm, Indexed(L"opt_KBLed_ColSel", i))) {
                // The option follows the choice already stored, so its notification must not
                // choose and send a second time.
                GuardScope guard(m_ledListGuard);
                opt->Selected(true, false);
            }
        }
        SendLightingChange();
        UpdateLedPreview();
        return true;
    }
    // Cancelling changes nothing and needs no more than being marked as handled.
    return type == L"popcolor_cancel";
}
