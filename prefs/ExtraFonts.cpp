/*
 * Adds fonts named in a JSON list to the running process and takes them out again. Both install
 * methods merge the list into m_listed, resolve a file through FontFileToOpen and record it in
 * m_installed. That second table keeps a font from being added twice and tells RemoveAll what to
 * remove.
 */
#include "prefs/ExtraFonts.h"


#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "toolkit/UIlib.h"

CDuiString ExtraFontFilePath(const CDuiString& instancePath) {
    return instancePath + L"res/Language/ExFont.json";
}

std::map<CDuiString, CDuiString> ReadExtraFontList(const CDuiString& path) {
    std::map<CDuiString, CDuiString> fonts;
    auto bytes = ReadFileBytes(ResolvePathNoCase(NormalizeSlashes(DuiToUtf8(path))));
    if (!bytes) return fonts;
    try {
        nlohmann::json doc = nlohmann::json::parse(*bytes);
        for (const auto& entry : doc.at("Font")) {
            CDuiString name = Utf8ToDui(entry.at("FontName").get<std::string>());
            CDuiString file = Utf8ToDui(entry.at("FontPath").get<std::string>());
            fonts[name] = file;
        }
    } catch (const nlohmann::json::exception& e) {
        TALQ_LOG(LogCat::Files, "font list: " << e.what());
    }
    return fonts;
}

// A relative "Fonts\a.ttf" becomes "./Fonts/a.ttf" before the lookup without regard to case.
CDuiString FontFileToOpen(const CDuiString& fontPath) {
    std::string p = NormalizeSlashes(DuiToUtf8(fontPath));
    if (p.empty()) return CDuiString();
    // "./" also keeps a name such as ":x" from being taken for anything but a file.
    if (p[0] != '/') p = "./" + p;
    return Utf8ToDui(ResolvePathNoCase(p));
}

int CExtraFonts::Install(const CDuiString& path) {
    for (auto& [name, file] : ReadExtraFontList(path)) m_listed[name] = file;
    int added = 0;
    for (const auto& [name, file] : m_listed) {
        // A name already added is skipped even if the list now gives another file for it.
        if (m_installed.count(name)) continue;
        CDuiString open = FontFileToOpen(file);
        if (open.IsEmpty() || !AddApplicationFont(open)) continue;
        // The resolved path is kept, not the listed one, because RemoveAll hands this string back
        // to RemoveApplicationFont.
        m_installed[name] = open;
        ++added;
    }
    return added;
}

int CExtraFonts::InstallNamed(const CDuiString& path, const CDuiString& name) {
    // The whole list is merged, though at most one font is added.
    for (auto& [listedName, file] : ReadExtraFontList(path)) m_listed[listedName] = file;
    const auto it = m_listed.find(name);
    if (it == m_listed.end() || m_installed.count(name)) return 0;
    const CDuiString open = FontFileToOpen(it->second);
    if (open.IsEmpty() || !AddApplicationFont(open)) return 0;
    m_installed[name] = open;
    return 1;
}

int CExtraFonts::RemoveAll() {
    int removed = 0;
    for (const auto& entry : m_installed)
        if (RemoveApplicationFont(entry.second)) ++removed;
    // Emptied even where a removal failed, so a second call finds nothing to retry.
    m_installed.clear();
    return removed;
}

void PostFontChangeToAllWindows() {
    for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers())
        if (pm && pm->GetPaintWindow()) ::PostMessage(pm->GetPaintWindow(), WM_FONTCHANGE, 0, 0);
}
