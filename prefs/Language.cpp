#include "prefs/Language.h"

#include <iterator>

#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "toolkit/UIControls.h"
#include "toolkit/UIManager.h"

namespace {

// By index; rightToLeft marks the scripts written that way.
struct LanguageRecord {
    const wchar_t* code;
    bool rightToLeft;
};
constexpr LanguageRecord kLanguages[kLanguageCount] = {
    {L"lan_cn", false},   {L"lan_en", false},   {L"lan_fr", false}, {L"lan_bili", false},
    {L"lan_de", false},   {L"lan_sp", false},   {L"lan_it", false}, {L"lan_ru", false},
    {L"lan_tu", false},   {L"lan_po", false},   {L"lan_th", false}, {L"lan_kr", false},
    {L"lan_jp", false},   {L"lan_ar", true},    {L"lan_pl", false}, {L"lan_cz", false},
    {L"lan_se", false},   {L"lan_nl", false},   {L"lan_pobr", false}, {L"lan_cntw", false},
    {L"lan_nlbe", false}, {L"lan_da", false},   {L"lan_sl", false},
};

const LanguageRecord& RecordOf(int index) {
    return kLanguages[index < 0 || index >= kLanguageCount ? kDefaultLanguageIndex : index];
}

constexpr const wchar_t* kTextSections[] = {L"OthersUI", L"MacroUI",  L"MacroPopUI", L"KeyboardPopUI",
                                            L"KeyboardUI", L"Keyboard", L"Macro", L"MouseUI",
                                            L"MainUI", L"MousePopUI"};

// The language files are shipped with names that may differ in case from the code table.
std::string FileToRead(const CDuiString& path) {
    return ResolvePathNoCase(NormalizeSlashes(DuiToUtf8(path)));
}

// The section's lines as the system hands them over, before the line limit.
std::vector<CDuiString> SectionLines(const std::string& file, const CDuiString& section) {
    std::vector<CDuiString> out;
    for (const auto& line : IniReadSection(file, DuiToUtf8(section), kSectionChars)) {
        CDuiString l = Utf8ToDui(line);
        // A line buffer of kLineChars holds kLineChars - 1 characters; a longer line is skipped.
        if (static_cast<size_t>(l.GetLength()) < kLineChars) out.push_back(std::move(l));
    }
    return out;
}

TextList ReadSectionFile(const std::string& file, const CDuiString& section) {
    TextList out;
    for (const auto& line : SectionLines(file, section)) out.push_back(SplitTextLine(line));
    return out;
}

bool IsType(const CDuiString& type, const wchar_t* name) {
    return type == name;
}

// A label sized to its text at its current left-top corner. Its current place is the one the
// entries before it left, so the layout is brought up to date first.
void SizeLabelToText(CPaintManagerUI& pm, CControlUI& c) {
    pm.UpdateLayout();
    RECT rc = c.GetPos();
    int cx = 0;
    if (auto* l = static_cast<CLabelUI*>(c.GetInterface(L"Label")))
        cx = l->EstimateTextSize().cx;
    else
        cx = c.EstimateSize(SIZE{rc.right - rc.left, rc.bottom - rc.top}).cx;
    int cy = c.GetFixedHeight() > 0 ? c.GetFixedHeight() : rc.bottom - rc.top;
    // A floating control keeps its offset in its parent; its width is its fixed width.
    if (c.IsFloat()) c.SetFixedWidth(cx);
    c.SetPos(RECT{rc.left, rc.top, rc.left + cx, rc.top + cy});
}

}  // namespace

bool LanguageIndexFromCode(LPCTSTR code, int& index) {
    if (!code) return false;
    CDuiString c(code);
    for (int i = 0; i < kLanguageCount; ++i) {
        if (c.CompareNoCase(kLanguages[i].code) == 0) {
            index = i;
            return true;
        }
    }
    return false;
}

CDuiString LanguageCodeFromIndex(int index) {
    return RecordOf(index).code;
}

bool IsRightToLeftLanguage(int index) {
    return RecordOf(index).rightToLeft;
}

CDuiString LanguageFilePath(const CDuiString& instancePath, int index) {
    return instancePath + L"res/Language/" + LanguageCodeFromIndex(index) + L".ini";
}

TextPair SplitTextLine(const CDuiString& line) {
    int eq = line.Find(L'=');
    if (eq < 0) return TextPair{CDuiString(), line};
    return TextPair{line.Left(eq), line.Mid(eq + 1)};
}

TextList ReadIniSection(const CDuiString& path, const CDuiString& section) {
    return ReadSectionFile(FileToRead(path), section);
}

ControlWidth ParseControlWidth(const CDuiString& line) {
    TextPair p = SplitTextLine(line);
    ControlWidth c;
    c.name = p.id;
    int comma = p.text.Find(L',');
    if (comma < 0) {
        c.type = p.text;
        return c;
    }
    c.type = p.text.Left(comma);
    // TextToInt stops at the first non-digit and clamps beyond 32 bits.
    c.width = TextToInt(p.text.Mid(comma + 1).GetData());
    return c;
}

LanguageTexts LoadLanguageFile(const CDuiString& path) {
    std::string file = FileToRead(path);
    LanguageTexts t;
    t.WindowName = Utf8ToDui(IniReadString(file, "WindowName", "WindowName", "", kSectionChars));
    t.FontName = Utf8ToDui(IniReadString(file, "FontName", "FontName", "", kSectionChars));
    TextList* lists[] = {&t.OthersUI,   &t.MacroUI,  &t.MacroPopUI, &t.KeyboardPopUI,
                         &t.KeyboardUI, &t.Keyboard, &t.Macro,      &t.MouseUI,
                         &t.MainUI,     &t.MousePopUI};
    static_assert(std::size(lists) == std::size(kTextSections));
    for (size_t i = 0; i < std::size(lists); ++i) *lists[i] = ReadSectionFile(file, kTextSections[i]);
    for (const auto& line : SectionLines(file, L"Controls")) t.Controls.push_back(ParseControlWidth(line));
    return t;
}

const CDuiString* FindControlText(const LanguageTexts& texts, LPCTSTR id) {
    for (const TextList* list : {&texts.OthersUI, &texts.MacroUI, &texts.KeyboardUI, &texts.MouseUI,
                                 &texts.MainUI, &texts.MousePopUI})
        if (const CDuiString* text = FindText(*list, id)) return text;
    return nullptr;
}

namespace {
// The width the skin gave a control, kept when a language first changes it.
constexpr const wchar_t* kSkinWidthAttribute = L"languageskinwidth";

void KeepSkinWidth(CControlUI& c) {
    if (!c.GetCustomAttribute(kSkinWidthAttribute).IsEmpty()) return;
    CDuiString w;
    w.Format(L"%d", c.GetFixedWidth());
    c.AddCustomAttribute(kSkinWidthAttribute, w.GetData());
}
}  // namespace

void RestoreControlWidths(CPaintManagerUI& pm, const std::vector<ControlWidth>& widths) {
    for (const auto& entry : widths) {
        if (entry.name.IsEmpty()) continue;
        CControlUI* c = pm.FindBuiltControl(entry.name);
        if (!c) continue;
        const CDuiString skin = c->GetCustomAttribute(kSkinWidthAttribute);
        if (!skin.IsEmpty()) c->SetFixedWidth(TextToInt(skin.GetData()));
    }
    pm.NeedUpdate();
}

void ApplyControlWidths(CPaintManagerUI& pm, const std::vector<ControlWidth>& widths) {
    for (const auto& entry : widths) {
        if (entry.name.IsEmpty()) continue;
        CControlUI* c = pm.FindBuiltControl(entry.name);
        if (!c) continue;
        KeepSkinWidth(*c);
        int width = entry.width;
        bool sized = IsType(entry.type, L"option") || IsType(entry.type, L"button") || IsType(entry.type, L"edit");
        bool label = IsType(entry.type, L"label");
        if ((sized || label) && width != 0) {
            c->SetFixedWidth(width);
        } else if (label) {
            SizeLabelToText(pm, *c);
        }
    }
}

void PinLayoutsInPlace(CPaintManagerUI& pm) {
    std::vector<CControlUI*> pinned;
    for (const wchar_t* name : kPinnedLayouts)
        if (CControlUI* c = pm.FindBuiltControl(name)) pinned.push_back(c);
    // Nothing to pin: the layout waits for the paint (laying out measures texts, and the first
    // text measured loads the fonts).
    if (pinned.empty()) return;
    pm.UpdateLayout();
    for (CControlUI* c : pinned) {
        RECT rc = c->GetPos();
        if (rc.right <= rc.left || rc.bottom <= rc.top) continue;
        // A floating control is placed by its parent from its offset and fixed size.
        RECT parent{0, 0, 0, 0};
        if (CControlUI* p = c->GetParent()) parent = p->GetPos();
        c->SetFloat(true);
        c->SetFloatAlign(0);
        c->SetFloatPercent(TPercentInfo{});
        c->SetFixedXY(SIZE{rc.left - parent.left, rc.top - parent.top});
        c->SetFixedWidth(rc.right - rc.left);
        c->SetFixedHeight(rc.bottom - rc.top);
        c->SetPos(rc);
    }
}

void ApplyFontFace(CPaintManagerUI& pm, const CDuiString& face) {
    for (int id = 0; id < kLanguageFontCount; ++id) {
        if (!pm.HasFont(id)) continue;
        if (TFontInfo* info = pm.GetFontInfo(id)) {
            info->sFontName = face;
            pm.RebuildFont(id);
        }
    }
}

void ApplyLanguageLayout(CPaintManagerUI& pm, const LanguageTexts& texts) {
    ApplyControlWidths(pm, texts.Controls);
    PinLayoutsInPlace(pm);
    ApplyFontFace(pm, texts.FontName);
}
