#pragma once
// Fonts the language files need but the system may lack. They are listed in
// "res/Language/ExFont.json" below the instance path:
//   {"Font": [{"FontName": "...", "FontPath": "..."}, ...]}   (UTF-8)
// and made available to this process only (nothing is written to disk) until exit: the font a
// language names as its face when that language is applied, every listed font when a window
// shows the languages' names each in its own script. UI thread only.
#include <map>

#include "platform/DuiString.h"

// instancePath + "res/Language/ExFont.json"; instancePath ends with "/".
CDuiString ExtraFontFilePath(const CDuiString& instancePath);

// Font name to font path, in key order. Entries are taken in file order until the first one
// that is not an object with string "FontName" and "FontPath" (the reading stops there, what
// was read so far is kept); a later entry of the same name replaces an earlier one. A file that
// cannot be opened gives nothing; a JSON failure writes its text to standard error.
std::map<CDuiString, CDuiString> ReadExtraFontList(const CDuiString& path);

// The file a FontPath names: an absolute path as it stands, a relative one below the current
// directory (the executable's folder); backslashes become "/". Only ever opened as a font file.
CDuiString FontFileToOpen(const CDuiString& fontPath);

class CExtraFonts {
public:
    // Reads the list at path into the listed fonts and adds each listed font not added yet, in
    // key order. A font that cannot be added is left out silently and the rest go on. Returns
    // how many fonts were added by this call (the caller broadcasts a font change per font).
    int Install(const CDuiString& path);
    // The same for the one listed font called name (the face a language's texts are set in):
    // nothing when the list does not name it or it is added already. A language set in a face
    // of the system's own thus costs no font at all.
    int InstallNamed(const CDuiString& path, const CDuiString& name);
    // Removes every added font (at exit). Returns how many removals succeeded, so the caller
    // can broadcast a font change once per success. The installed table is empty afterwards.
    // Fonts still installed when the object is destroyed stay added until the process ends.
    int RemoveAll();

    // Font name to FontPath as listed; font name to the file added (FontFileToOpen).
    const std::map<CDuiString, CDuiString>& Listed() const { return m_listed; }
    const std::map<CDuiString, CDuiString>& Installed() const { return m_installed; }

private:
    std::map<CDuiString, CDuiString> m_listed;
    std::map<CDuiString, CDuiString> m_installed;
};

// Posts WM_FONTCHANGE to every window of the process (the toolkit's windows are all
// top-level), as a broadcast of a font change would reach them.
void PostFontChangeToAllWindows();
