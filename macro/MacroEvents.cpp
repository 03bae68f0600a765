// Step texts, pointer-move texts and the device-memory budget of a macro.
#include <cwctype>

#include "macro/KeyCodes.h"
#include "macro/MacroStore.h"

namespace {

// The decimal value at the start of s[from..], as the C library reads it: blanks, a sign and
// digits; 0 when there is none. Kept in 64 bits so long digit runs cannot overflow.
std::int64_t LeadingNumber(const std::wstring& s, std::size_t from) {
    std::size_t i = from;
    while (i < s.size() && std::iswspace(static_cast<wint_t>(s[i]))) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) neg = s[i++] == L'-';
    std::int64_t v = 0;
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) {
        // Once v reaches 10^12 further digits are read past but no longer added, so the result
        // stays below 10^13.
        if (v < 1'000'000'000'000LL) v = v * 10 + (s[i] - L'0');
    }
    return neg ? -v : v;
}

// Levels 7/8, 9/10 and 11/12 share a text; 0, 4 and anything above 15 fall to the 800 default.
const wchar_t* DpiLevelText(unsigned level) {
    switch (level) {
        case 1:
            return L"[DPI]:200 ";
        case 2:
            return L"[DPI]:400 ";
        case 3:
            return L"[DPI]:600 ";
        case 5:
            return L"[DPI]:1000 ";
        case 6:
            return L"[DPI]:1200 ";
        case 7:
        case 8:
            return L"[DPI]:1600 ";
        case 9:
        case 10:
            return L"[DPI]:2000 ";
        case 11:
        case 12:
            return L"[DPI]:2400 ";
        case 13:
            return L"[DPI]:3200 ";
        case 14:
            return L"[DPI]:4000 ";
        case 15:
            return L"[DPI]:4800 ";
        default:
            return L"[DPI]:800 ";
    }
}

}  // namespace

// Reads back the two distances of a move text as MacroEventRowText writes it; the arrows, and so
// the direction, are not returned. A part that is missing or has no number gives 0.
void ParseMoveText(const CDuiString& text, std::uint16_t& x, std::uint16_t& y) {
    const std::wstring& s = text.str();
    x = 0;
    y = 0;
    // The number follows a four-character prefix: in "[←]:12,[↑]:34" x starts at index 4 and
    // reading stops at the comma. The cast keeps the low 16 bits, so 65536 becomes 0.
    if (s.size() > 4) x = static_cast<std::uint16_t>(LeadingNumber(s, 4));
    std::size_t comma = s.find(L',');
    if (comma != std::wstring::npos && comma + 5 < s.size()) {
        // Five past the comma skips ",[↑]:"; in the example the comma is at 6 and y is read from
        // 11.
        y = static_cast<std::uint16_t>(LeadingNumber(s, comma + 5));
    }
}

CDuiString MacroEventRowText(const MacroDataBlock& b, int i) {
    // Only the array bounds are checked, not block.num, so an index past the used events still
    // yields a text.
    if (i < 0 || i >= kMacroMaxEvents) return CDuiString(L"Unknown Key");
    const unsigned code = b.macVal[i];
    const unsigned state = b.macSta[i];
    const unsigned p0 = b.extVal[i][0];
    const unsigned p1 = b.extVal[i][1];
    CDuiString t;
    switch (code) {
        case kMacEvDelay:
            return CDuiString(L"[Delay]");
        case kMacEvMove:
            switch (state) {
                case kMacStaMoveLeftUp:
                    t.Format(L"[←]:%d,[↑]:%d", p0, p1);
                    break;
                case kMacStaMoveLeftDown:
                    t.Format(L"[←]:%d,[↓]:%d", p0, p1);
                    break;
                case kMacStaMoveRightUp:
                    t.Format(L"[→]:%d,[↑]:%d", p0, p1);
                    break;
                case kMacStaMoveRightDown:
                    t.Format(L"[→]:%d,[↓]:%d", p0, p1);
                    break;
                default:
                    t = L"[X]:error,[Y]:error";
                    break;
            }
            return t;
        case kMacEvDpi:
            if (state == kMacStaDpiSet) return CDuiString(DpiLevelText(p0));
            if (state == kMacStaDpiRestore) return CDuiString(L"[DPI]:返回执行前的值");
            return CDuiString(L"[DPI]:Error");
        case kMacEvLed:
            if (state == 13)
                t.Format(L"LED  %d ", p0);
            else if (state == 14 || state == 15)
                t.Format(L"LED  %d", p0);
            else
                t = L"[LED0/1/2]:error";
            return t;
        case kMacEvWheel:
        case kMacEvMedia:
        case kMacEvDataBlock:
            return CDuiString(L"Unknown Key");
        default:
            // Codes without a case of their own are taken as HID usages; one that has no scan code
            // is passed on as kNoScanCode.
            return ScanCodeToKeyName(static_cast<std::uint32_t>(HidUsageToScanCode(code)));
    }
}

bool MacroExceedsDeviceMemory(const MacroDataBlock& block) {
    int total = 2;
    int b = 0;
    // num can hold up to 65535, so it is capped to keep the loop inside the event arrays.
    const int n = block.num < kMacroMaxEvents ? block.num : kMacroMaxEvents;
    for (int i = 0; i < n; ++i) {
        const unsigned c = block.macVal[i];
        // As unsigned, a negative delay counts as a very large one and takes the longer size.
        const std::uint32_t d = static_cast<std::uint32_t>(block.macDly[i]);
        if (c >= 4 && c <= 236)
            b = d <= 127 ? 1 : 5;
        else if (c == kMacEvDpi)
            b = d == 0 ? 1 : 5;
        else if (c == kMacEvMove)
            b = d <= 255 ? 5 : 9;
        // Only the first event finds total at 2 and lifts it to 4. Key events with delays up to
        // 127 then add 2 each: 248 of them give exactly 500 and fit, 249 give 502 and do not.
        total = (total == 2 ? 4 : total) + 1 + b;
    }
    return total > 500;
}
