#pragma once
// Interface languages. Every text of the interface comes from one INI file per language,
// "res/Language/<code>.ini" below the instance path, read with the private-profile semantics of
// platform/Ini.h:
//   [WindowName] WindowName   the main window's title and the tray tip
//   [FontName]   FontName     the face name given to the main window's fonts
//   text sections             lines "id=text": OthersUI, MacroUI, MacroPopUI, KeyboardPopUI,
//                             KeyboardUI, MouseUI, Keyboard, Macro, MainUI, MousePopUI
//   [Controls]                lines "control=type,width": width corrections for texts that
//                             are longer in some languages
// This file holds everything of a language change except the main window itself: the code
// table, the file reader, the text lookups and what a language does to a paint manager. The
// main window's SetLanguage calls them in this order: LanguageFilePath, LoadLanguageFile, its own
// title, tray and page texts, then ApplyLanguageLayout. UI thread only.
#include <vector>

#include "platform/DuiString.h"
#include "ui/TextPair.h"
#include "toolkit/UIDefs.h"

class CPaintManagerUI;

// ---- codes ------------------------------------------------------------------------------------

// The index is what [Set] Language stores; the settings window's language combo names its
// items by the codes.
constexpr int kLanguageCount = 23;
constexpr int kDefaultLanguageIndex = 1;  // "lan_en"

// The index of a code of the table, compared without regard to case. False (index untouched)
// for any other code and for null.
// Message 2039 carries the code as text in wParam. The settings window sends it (never posts
// it) with a pointer to its own copy, and the handler calls this first, before anything that
// may close the settings window; from then on only the index is used, so the text is carried
// by value and never read through a pointer that outlives the send.
bool LanguageIndexFromCode(LPCTSTR code, int& index);
// The code of an index; any index outside the table gives "lan_en".
CDuiString LanguageCodeFromIndex(int index);
// Whether the language of an index is written right to left (Arabic); an index outside the
// table is "lan_en"'s, left to right.
bool IsRightToLeftLanguage(int index);
// instancePath + "res/Language/" + code + ".ini"; instancePath ends with "/"
// (CPaintManagerUI::GetInstancePath()).
CDuiString LanguageFilePath(const CDuiString& instancePath, int index);

// ---- the file ---------------------------------------------------------------------------------

// A section is read as a buffer of 4096 characters holds it (a longer section is cut there,
// the last line possibly in the middle); a line is taken only when it has at most 199
// characters, a longer one is skipped and the others are still taken.
constexpr size_t kSectionChars = 4096;
constexpr size_t kLineChars = 200;  // with its terminating zero

// One line of a text section (TextPair, shared with the pages): id is the text before the first
// "=", text everything after it (further "=" included). A line without "=" has an empty id and
// the whole line as text.
using TextList = std::vector<TextPair>;

TextPair SplitTextLine(const CDuiString& line);
// The section's lines in file order, within the limits above. Empty when the file or the
// section is missing.
TextList ReadIniSection(const CDuiString& path, const CDuiString& section);

// One [Controls] line "name=type,width": name before the first "=", type between it and the
// first "," after it, width the text after that "," as a decimal integer (leading blanks, a
// sign, digits; anything else ends the number, no digits read 0, beyond 32 bits is clamped to
// INT_MAX / INT_MIN). Without "," the type is the whole rest and the width 0.
struct ControlWidth {
    CDuiString name;
    CDuiString type;  // "option", "label", "button" or "edit"; others do nothing
    int width = 0;
};
ControlWidth ParseControlWidth(const CDuiString& line);

// Everything one language file gives the main window and its pages. Owners: OthersUI,
// MacroUI, KeyboardUI, MouseUI, MainUI, MousePopUI and Controls the main window; MacroPopUI and
// Macro the macro page; KeyboardPopUI and Keyboard the keyboard page. A section is read into a
// 4096-character buffer, and translations run up to half again as long as English, so the
// window's texts are spread over several sections: OthersUI the settings and version windows
// (the settings window gets a copy of it), MainUI the main window's frame, MouseUI the mouse
// page, MousePopUI the mouse page's function, button and effect names.
struct LanguageTexts {
    CDuiString WindowName;
    CDuiString FontName;
    TextList OthersUI;
    TextList MacroUI;
    TextList MacroPopUI;
    TextList KeyboardPopUI;
    TextList KeyboardUI;
    TextList MouseUI;
    TextList MainUI;
    TextList MousePopUI;
    TextList Keyboard;
    TextList Macro;
    std::vector<ControlWidth> Controls;  // file order
};

// Reads a whole language file; a missing file (or key, or section) leaves that part empty and
// reports nothing. WindowName and FontName are read into 4096 characters like the sections.
// The result replaces every list of the previous language as a whole; the caller also empties
// the mouse page's DPI-indicator texts, which no section fills.
LanguageTexts LoadLanguageFile(const CDuiString& path);

// ---- lookups ----------------------------------------------------------------------------------

// FindText (ui/TextPair.h) finds one id in one list; its pointer stays valid until the next
// LoadLanguageFile replaces the list.
// The main window's answer to the toolkit's control-text query: OthersUI, then MacroUI, then
// KeyboardUI, MouseUI, MainUI and MousePopUI; null when none has the id. Same lifetime as
// FindText.
const CDuiString* FindControlText(const LanguageTexts& texts, LPCTSTR id);

// ---- applying a language to a window ----------------------------------------------------------

// The layouts that keep their place once a language is applied.
inline constexpr const wchar_t* kPinnedLayouts[] = {L"HLayout_Edit_Time", L"bindkey_num_layout"};
constexpr int kLanguageFontCount = 100;  // font ids 0 to 99 take the language's face

// The [Controls] entries in order, each with its control found by name (missing ones skipped):
//   "option", "button", "edit": a width other than 0 becomes the fixed width (the toolkit
//                               ignores a negative one);
//   "label": a width other than 0 becomes the fixed width; 0 sizes the label to its text
//            (the text's width in the label's font, padding included; its fixed height, or
//            its current height when it has none) at its current left-top corner, the
//            layout brought up to date first. A floating label keeps that width in later
//            layout passes (its fixed width); a flowing one until its parent lays it out again;
//   any other type: nothing.
void ApplyControlWidths(CPaintManagerUI& pm, const std::vector<ControlWidth>& widths);
// Gives the controls of the entries back the fixed widths their skin gave them, as they were
// before ApplyControlWidths first changed them: a language's corrections end with it, so the
// next language starts from the skin. Controls no language changed are left alone.
void RestoreControlWidths(CPaintManagerUI& pm, const std::vector<ControlWidth>& widths);

// Makes each of kPinnedLayouts that exists floating at its current rectangle, so later layout
// passes keep it there. The layout is brought up to date first, unless none of them is built
// (then nothing is laid out, so no text is measured); a layout that has never been laid out
// (empty rectangle, e.g. hidden since start) is left as it is.
void PinLayoutsInPlace(CPaintManagerUI& pm);

// Gives the fonts 0 to 99 of pm the face name face and rebuilds each; ids without a font
// are skipped. The default font is left alone.
void ApplyFontFace(CPaintManagerUI& pm, const CDuiString& face);

// The window part of a language change, in order: ApplyControlWidths(texts.Controls),
// PinLayoutsInPlace, ApplyFontFace(texts.FontName). Call it after the control texts were
// reloaded, so labels are sized to their new texts. Safe in InitWindow, before the window was
// first laid out. Only controls already built are touched (a skin part whose building waits is
// left out): run it again once such a part is built (CPaintManagerUI::SetDeferredBuiltHandler);
// a second run on the same texts changes nothing more.
void ApplyLanguageLayout(CPaintManagerUI& pm, const LanguageTexts& texts);
