/*
 * Reads a position file into a container with one record per listed control, then writes the
 * result to a window as attribute texts. ParseLayout picks a record class by the entry's type and
 * lets it parse itself; ApplyLayoutContainer sets the background and passes the same three sheet
 * names to each record, which cuts its own rectangle out of them. Read errors travel as ReadError
 * and are caught, and logged, at the level of one entry or the whole document. Records must be
 * parsed before they are applied, since their rectangle and markers get their values there.
 */
#include "ui/ControlAttributes.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>

#include "platform/Log.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"

namespace {

// Coordinates beyond this are no real panel; the bound also keeps x + width inside an int.
constexpr long long kMaxCoord = 100000;

CDuiString Wide(const std::string& s) {
    return Utf8ToDui(s);
}

// Thrown by the readers below and caught by the Parse methods and ParseLayout, so it does not
// leave this code.
struct ReadError {
    std::string what;
};

// Returns a reference into obj, so obj has to outlive the result. A missing key and a non-object
// are both errors; optional keys are looked up with find instead.
const nlohmann::json& Member(const nlohmann::json& obj, const char* key) {
    if (!obj.is_object()) throw ReadError{"not an object"};
    auto it = obj.find(key);
    if (it == obj.end()) throw ReadError{std::string("missing key ") + key};
    return *it;
}

std::string ReadString(const nlohmann::json& obj, const char* key) {
    const auto& v = Member(obj, key);
    if (!v.is_string()) throw ReadError{std::string("not a string: ") + key};
    return v.get<std::string>();
}

// Accepts whole numbers from -limit to limit only; 12.0 is refused, since JSON stores it as a
// floating-point number.
int ReadInt(const nlohmann::json& v, const char* what, long long limit) {
    if (!v.is_number_integer()) throw ReadError{std::string("not an integer: ") + what};
    // Unsigned values are capped at 2^62 before the cast, because one above the signed range would
    // turn negative and might pass the check. The cap is still far beyond any limit used here, so
    // such a number is refused below.
    long long n = v.is_number_unsigned() ? static_cast<long long>(std::min<std::uint64_t>(
                                               v.get<std::uint64_t>(), std::uint64_t(1) << 62))
                                         : v.get<long long>();
    if (n < -limit || n > limit) throw ReadError{std::string("number out of range: ") + what};
    return static_cast<int>(n);
}

// A sheet file goes between single quotes of an image attribute; a quote in it would end the
// file name and smuggle in attributes of its own, so such a name is refused.
std::string SheetName(const std::string& s) {
    if (s.find('\'') != std::string::npos || s.find('"') != std::string::npos) {
        TALQ_LOG(LogCat::Ui, "layout: image name with a quote refused: " << s);
        // An empty name makes the button, combo, label and option records leave their images
        // alone, while the rest of the layout still loads.
        return std::string();
    }
    return s;
}

// Builds an image attribute value; source takes left, top, right, bottom, not a width and height.
CDuiString ImageAt(const CDuiString& sheet, int l, int t, int r, int b) {
    CDuiString v;
    v.Format(L"file='%s' source='%d,%d,%d,%d'", sheet.GetData(), l, t, r, b);
    return v;
}

}  // namespace

// Reads the optional rectangle and sets m_pos as its flag: the marker when there is none, empty
// when m_rect is valid. It throws on a malformed one, so callers need to catch ReadError.
bool CControlAttributes::ReadPos(const nlohmann::json& entry) {
    auto it = entry.find("pos");
    if (it == entry.end()) {
        // m_rect is not set on this path, so it may only be used after HasPos() has been checked.
        m_pos = kPosNotExist;
        return true;
    }
    const auto& p = *it;
    if (!p.is_array() || p.size() != 4) throw ReadError{"pos is not an array of four integers"};
    int x = ReadInt(p[0], "pos", kMaxCoord);
    int y = ReadInt(p[1], "pos", kMaxCoord);
    int w = ReadInt(p[2], "pos", kMaxCoord);
    int h = ReadInt(p[3], "pos", kMaxCoord);
    // The file gives x, y, width and height, while RECT holds edges: 10, 20, 30, 40 becomes 10,
    // 20, 40, 60.
    m_rect = RECT{x, y, x + w, y + h};
    m_pos.clear();
    return true;
}

bool CControlAttributes::Parse(const nlohmann::json& entry) {
    try {
        // The name is read first, so an entry that fails further down still has it for
        // CollectLayoutControlNames.
        m_name = ReadString(entry, "ctrlname");
        auto it = entry.find("visible");
        if (it != entry.end()) {
            if (!it->is_string()) throw ReadError{"visible is not a string"};
            m_visible = it->get<std::string>();
        } else {
            m_visible = kVisNoChange;
        }
        return ReadPos(entry);
    } catch (const ReadError& e) {
        TALQ_LOG(LogCat::Ui, "layout entry: " << e.what);
    }
    // A record that could not be read whole changes nothing: its control stays as it is.
    m_visible = kVisNoChange;
    // Both markers are put back because the failure may have come after m_visible was already
    // filled, for example by a bad "pos".
    m_pos = kPosNotExist;
    return false;
}

// Does not read "visible"; the marker is set before anything can throw, so it holds on success and
// failure alike.
bool SliderAttributes::Parse(const nlohmann::json& entry) {
    m_visible = kVisNoChange;
    try {
        m_name = ReadString(entry, "ctrlname");
        m_thumb = ReadString(entry, "thumbimage");
        return ReadPos(entry);
    } catch (const ReadError& e) {
        TALQ_LOG(LogCat::Ui, "layout slider entry: " << e.what);
    }
    m_pos = kPosNotExist;
    return false;
}

CDuiString CControlAttributes::GetName() const {
    return Wide(m_name);
}
CDuiString CControlAttributes::GetVisible() const {
    return Wide(m_visible);
}
CDuiString CControlAttributes::GetPosText() const {
    return Wide(m_pos);
}

// Call only when HasPos() is true. The control gets edges, in the same order as the source
// rectangle of its images.
void CControlAttributes::ApplyPos(ILayoutTarget& target, ILayoutTarget::Control c) {
    target.SetAttribute(c, L"pos", RectToText(m_rect));
}

// The sheets show the full panel, so a control's place in the panel is also the place of its
// picture in the sheet.
CDuiString CControlAttributes::Cut(const CDuiString& sheet) const {
    return ImageAt(sheet, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom);
}

void CControlAttributes::SetStateImages(ILayoutTarget& target, ILayoutTarget::Control c,
                                        const CDuiString& normal, const CDuiString& over,
                                        const CDuiString& down) const {
    target.SetAttribute(c, L"normalimage", Cut(normal));
    target.SetAttribute(c, L"hotimage", Cut(over));
    target.SetAttribute(c, L"pushedimage", Cut(down));
}

// Without a rectangle a button can still change its visibility, unlike the combo, label and option
// records, which do so only together with a move. In both cases the normal sheet has to be named.
bool CButtonAttributes::Apply(ILayoutTarget& target, const CDuiString& normal,
                              const CDuiString& over, const CDuiString& down) {
    auto c = target.FindControl(GetName());
    // False means only that the control was not found; a record that had nothing to change still
    // returns true.
    if (!c) return false;
    bool n = !normal.IsEmpty();
    if (HasPos()) {
        ApplyPos(target, c);
        if (n) {
            SetStateImages(target, c, normal, over, down);
            if (ChangesVisibility()) target.SetAttribute(c, L"visible", GetVisible());
        }
    } else if (n && ChangesVisibility()) {
        target.SetAttribute(c, L"visible", GetVisible());
    }
    return true;
}

// A combo without a rectangle is left entirely alone, visibility included. Without a normal sheet
// it is moved but keeps its images and visibility.
bool CComboAttributes::Apply(ILayoutTarget& target, const CDuiString& normal,
                             const CDuiString& over, const CDuiString& down) {
    auto c = target.FindControl(GetName());
    if (!c) return false;
    if (HasPos()) {
        ApplyPos(target, c);
        if (!normal.IsEmpty()) {
            SetStateImages(target, c, normal, over, down);
            if (ChangesVisibility()) target.SetAttribute(c, L"visible", GetVisible());
        }
    }
    return true;
}

bool CLabelAttributes::Apply(ILayoutTarget& target, const CDuiString& normal, const CDuiString&,
                             const CDuiString&) {
    auto c = target.FindControl(GetName());
    if (!c) return false;
    if (HasPos()) {
        ApplyPos(target, c);
        if (!normal.IsEmpty()) {
            // A label has no hover or pressed look, so it takes a single cut, from the normal
            // sheet, as its background.
            target.SetAttribute(c, L"bkimage", Cut(normal));
            if (ChangesVisibility()) target.SetAttribute(c, L"visible", GetVisible());
        }
    }
    return true;
}

bool COptionAttributes::Apply(ILayoutTarget& target, const CDuiString& normal,
                              const CDuiString& over, const CDuiString& down) {
    auto c = target.FindControl(GetName());
    if (!c) return false;
    if (HasPos()) {
        ApplyPos(target, c);
        if (!normal.IsEmpty()) {
            SetStateImages(target, c, normal, over, down);
            target.SetAttribute(c, L"Selectedimage", Cut(down));
            if (ChangesVisibility()) target.SetAttribute(c, L"visible", GetVisible());
        }
    }
    return true;
}

// Only moves the control; the sheets are ignored and the thumb image that was read is not applied
// here.
bool SliderAttributes::Apply(ILayoutTarget& target, const CDuiString&, const CDuiString&,
                             const CDuiString&) {
    auto c = target.FindControl(GetName());
    if (!c) return false;
    if (HasPos()) ApplyPos(target, c);
    return true;
}

// Without a rectangle neither the option nor its children are touched. The pressed sheet also
// supplies the selected look.
bool VerExAuttributes::Apply(ILayoutTarget& target, const CDuiString& normal,
                             const CDuiString& over, const CDuiString& down) {
    auto c = target.FindControl(GetName());
    if (!c) return false;
    if (!HasPos()) return true;
    ApplyPos(target, c);
    SetStateImages(target, c, normal, over, down);
    target.SetAttribute(c, L"selectedimage", Cut(down));
    // The switch always shows the same small strip of the sheets, wherever the option sits.
    if (auto sw = target.FindChild(c, L"switch")) {
        // The strip is 33 by 6 both here (34 to 67, 9 to 15) and in the sheets (222 to 255, 47 to
        // 53), so it is shown unscaled. Changing one rectangle means changing the other.
        target.SetAttribute(sw, L"pos", L"34,9,67,15");
        target.SetAttribute(sw, L"normalimage", ImageAt(normal, 222, 47, 255, 53));
        target.SetAttribute(sw, L"hotimage", ImageAt(over, 222, 47, 255, 53));
        target.SetAttribute(sw, L"pushedimage", ImageAt(down, 222, 47, 255, 53));
        target.SetAttribute(sw, L"selectedimage", ImageAt(down, 222, 47, 255, 53));
    }
    // The children are looked up one by one and each is optional; one that is not found is
    // skipped.
    if (auto v = target.FindChild(c, L"value")) target.SetAttribute(v, L"pos", L"0,40,40,70");
    if (auto col = target.FindChild(c, L"color")) target.SetAttribute(col, L"pos", L"0,80,40,90");
    return true;
}

CDuiString LayoutContainer::GetContainName() const {
    return Wide(containname);
}
CDuiString LayoutContainer::GetBkImage() const {
    return Wide(bkimage);
}
CDuiString LayoutContainer::GetNormalImage() const {
    return Wide(normalimage);
}
CDuiString LayoutContainer::GetOverImage() const {
    return Wide(overimage);
}
CDuiString LayoutContainer::GetDownImage() const {
    return Wide(downimage);
}

namespace {

// An entry with a missing, non-text or unknown type is treated as an option, not as an error.
std::unique_ptr<CControlAttributes> MakeRecord(const nlohmann::json& entry) {
    std::string type;
    auto it = entry.find("type");
    if (it != entry.end() && it->is_string()) type = it->get<std::string>();
    if (type == "button") return std::make_unique<CButtonAttributes>();
    if (type == "optver") return std::make_unique<VerExAuttributes>();
    if (type == "slider") return std::make_unique<SliderAttributes>();
    if (type == "label") return std::make_unique<CLabelAttributes>();
    if (type == "combo") return std::make_unique<CComboAttributes>();
    return std::make_unique<COptionAttributes>();
}

}  // namespace

bool ParseLayout(LayoutContainer& container, const nlohmann::json& doc) {
    try {
        const auto& info = Member(doc, "Containerinfo");
        container.containname = ReadString(info, "containname");
        container.width = ReadInt(Member(info, "width"), "width", std::numeric_limits<int>::max());
        container.height =
            ReadInt(Member(info, "height"), "height", std::numeric_limits<int>::max());
        container.bkimage = ReadString(info, "bkimage");
        container.normalimage = SheetName(ReadString(info, "normalimage"));
        container.overimage = SheetName(ReadString(info, "overimage"));
        container.downimage = SheetName(ReadString(info, "downimage"));
        auto it = doc.find("Controlinfo");
        // A document without "Controlinfo" is valid: it only sets the container's background.
        if (it == doc.end()) return true;
        if (!it->is_array()) throw ReadError{"Controlinfo is not an array"};
        bool ok = true;
        for (const auto& entry : *it) {
            if (!entry.is_object()) throw ReadError{"control entry is not an object"};
            auto rec = MakeRecord(entry);
            // Parse stands on the left of && so that it runs for every entry; the other way round,
            // one bad entry would keep all later ones from being read.
            ok = rec->Parse(entry) && ok;
            // A bad record is kept too: it changes nothing when applied, but its name still
            // appears in the collected list.
            container.controls.push_back(std::move(rec));
        }
        return ok;
    } catch (const ReadError& e) {
        TALQ_LOG(LogCat::Ui, "layout: " << e.what);
    }
    return false;
}

// If the container is not found, nothing is applied, not even to listed controls that do exist.
// Otherwise the result is true whether or not each listed control was found.
bool ApplyLayoutContainer(const LayoutContainer& container, ILayoutTarget& target) {
    auto c = target.FindControl(container.GetContainName());
    if (!c) {
        TALQ_LOG(LogCat::Ui, "layout: no control " << container.containname << " for a background image");
        return false;
    }
    target.SetAttribute(c, L"bkimage", container.GetBkImage());
    CDuiString n = container.GetNormalImage(), o = container.GetOverImage(),
               d = container.GetDownImage();
    for (const auto& rec : container.controls) rec->Apply(target, n, o, d);
    return true;
}

// Gives the names in file order, including duplicates and controls the window does not have.
std::vector<CDuiString> CollectLayoutControlNames(const LayoutContainer& container) {
    std::vector<CDuiString> names;
    names.reserve(container.controls.size());
    for (const auto& rec : container.controls) names.push_back(rec->GetName());
    return names;
}

CDuiString RectToText(const RECT& r) {
    CDuiString s;
    s.Format(L"%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
    return s;
}

nlohmann::json ReadLayoutFile(const std::string& path, bool* opened) {
    const auto bytes = ReadFileBytes(path);
    // Set before parsing, so a caller can tell a file that could not be read (false) from one with
    // bad JSON (true); both return a null document.
    if (opened) *opened = bytes.has_value();
    if (!bytes) return nlohmann::json();
    try {
        return nlohmann::json::parse(*bytes);
    } catch (const nlohmann::json::exception& e) {
        TALQ_LOG(LogCat::Files, "layout file " << path << ": " << e.what());
    }
    return nlohmann::json();
}

std::vector<CDuiString> ApplyLayoutDocument(const nlohmann::json& doc, ILayoutTarget& target) {
    LayoutContainer container;
    // The result is ignored on purpose of partial use: whatever was read before an error is still
    // applied, and the names are returned even when the container was not found.
    ParseLayout(container, doc);
    ApplyLayoutContainer(container, target);
    return CollectLayoutControlNames(container);
}
