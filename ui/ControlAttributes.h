#pragma once
// Position files: a JSON document that names one container control of a window, gives it a
// background and three full-panel image sheets (normal, hover, pressed), and lists controls
// inside it with a kind, a name, an optional rectangle and an optional visibility. Applying one
// moves each listed control and cuts its state images out of the sheets at the same rectangle.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/DuiString.h"
#include "toolkit/UIDefs.h"

class CPaintManagerUI;

// How the engine reaches the controls of one window. The toolkit form wraps a paint manager;
// tests record the attribute calls.
class ILayoutTarget {
public:
    using Control = void*;
    virtual ~ILayoutTarget() = default;
    virtual Control FindControl(const CDuiString& name) = 0;
    // A descendant of parent with that name, or null.
    virtual Control FindChild(Control parent, const CDuiString& name) = 0;
    virtual void SetAttribute(Control control, const CDuiString& attr, const CDuiString& value) = 0;
};

inline constexpr const char* kVisNoChange = "VisNoChange";
inline constexpr const char* kPosNotExist = "PosNotExist";

class CControlAttributes {
public:
    virtual ~CControlAttributes() = default;
    // Fills the record from one "Controlinfo" entry; false when the entry was bad. A bad entry
    // keeps its name but changes nothing (no move, no images, no visibility change).
    virtual bool Parse(const nlohmann::json& entry);
    virtual CDuiString GetName() const;
    virtual RECT GetRect() const { return m_rect; }
    virtual CDuiString GetVisible() const;
    // True when the named control was found.
    virtual bool Apply(ILayoutTarget& target, const CDuiString& normal, const CDuiString& over,
                       const CDuiString& down) = 0;
    CDuiString GetPosText() const;

    const std::string& name() const { return m_name; }
    const std::string& visible() const { return m_visible; }
    const std::string& posMarker() const { return m_pos; }

protected:
    bool HasPos() const { return m_pos != kPosNotExist; }
    bool ChangesVisibility() const { return m_visible != kVisNoChange; }
    bool ReadPos(const nlohmann::json& entry);
    void ApplyPos(ILayoutTarget& target, ILayoutTarget::Control c);
    CDuiString Cut(const CDuiString& sheet) const;
    // The normal, hot and pushed images, each cut from its sheet at the control's rectangle.
    void SetStateImages(ILayoutTarget& target, ILayoutTarget::Control c, const CDuiString& normal,
                        const CDuiString& over, const CDuiString& down) const;

    std::string m_name;
    RECT m_rect;
    std::string m_visible;
    std::string m_pos;
};

class CButtonAttributes : public CControlAttributes {
public:
    bool Apply(ILayoutTarget& target, const CDuiString& normal, const CDuiString& over,
               const CDuiString& down) override;
};

class CComboAttributes : public CControlAttributes {
public:
    bool Apply(ILayoutTarget& target, const CDuiString& normal, const CDuiString& over,
               const CDuiString& down) override;
};

class CLabelAttributes : public CControlAttributes {
public:
    bool Apply(ILayoutTarget& target, const CDuiString& normal, const CDuiString& over,
               const CDuiString& down) override;
};

class COptionAttributes : public CControlAttributes {
public:
    bool Apply(ILayoutTarget& target, const CDuiString& normal, const CDuiString& over,
               const CDuiString& down) override;
};

class SliderAttributes : public CControlAttributes {
public:
    bool Parse(const nlohmann::json& entry) override;
    bool Apply(ILayoutTarget& target, const CDuiString& normal, const CDuiString& over,
               const CDuiString& down) override;
    const std::string& thumbimage() const { return m_thumb; }

private:
    std::string m_thumb;
};

// An option that is also a container ("optver"); its skin gives it "switch", "value", "color".
class VerExAuttributes : public CControlAttributes {
public:
    bool Apply(ILayoutTarget& target, const CDuiString& normal, const CDuiString& over,
               const CDuiString& down) override;
};

struct LayoutContainer {
    std::string containname;
    int width = 0;
    int height = 0;
    std::string bkimage;
    std::string normalimage;
    std::string overimage;
    std::string downimage;
    std::vector<std::unique_ptr<CControlAttributes>> controls;

    CDuiString GetContainName() const;
    CDuiString GetBkImage() const;
    CDuiString GetNormalImage() const;
    CDuiString GetOverImage() const;
    CDuiString GetDownImage() const;
};

// Fills the container from a parsed file; stops at the first bad container key or non-object
// entry and keeps what was read. False when anything was bad.
bool ParseLayout(LayoutContainer& container, const nlohmann::json& doc);
bool ApplyLayoutContainer(const LayoutContainer& container, ILayoutTarget& target);
bool ApplyLayoutContainer(const LayoutContainer& container, CPaintManagerUI* pm);
std::vector<CDuiString> CollectLayoutControlNames(const LayoutContainer& container);
CDuiString RectToText(const RECT& rect);

// Reads a position file; an unreadable file or bad JSON gives an empty (null) document, and
// opened is set to whether the file could be read.
nlohmann::json ReadLayoutFile(const std::string& path, bool* opened);
// Parse, apply and collect the names in one go, for an already-read document.
std::vector<CDuiString> ApplyLayoutDocument(const nlohmann::json& doc, ILayoutTarget& target);
