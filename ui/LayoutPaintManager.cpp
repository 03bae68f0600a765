// The layout engine applied to a window's controls.
#include "toolkit/UIManager.h"
#include "ui/ControlAttributes.h"

namespace {

// Lets the layout engine work on real controls: its opaque Control handles are CControlUI pointers
// here, so each cast back relies on handles that came from this same adapter.
class PaintManagerTarget : public ILayoutTarget {
public:
    explicit PaintManagerTarget(CPaintManagerUI* pm) : m_pm(pm) {}
    Control FindControl(const CDuiString& name) override {
        return name.IsEmpty() ? nullptr : m_pm->FindControl(name);
    }
    Control FindChild(Control parent, const CDuiString& name) override {
        return m_pm->FindSubControlByName(static_cast<CControlUI*>(parent), name);
    }
    void SetAttribute(Control c, const CDuiString& attr, const CDuiString& value) override {
        static_cast<CControlUI*>(c)->SetAttribute(attr, value);
    }

private:
    // Borrowed, not owned; the adapter lives on the stack for one call.
    CPaintManagerUI* m_pm;
};

}  // namespace

bool ApplyLayoutContainer(const LayoutContainer& container, CPaintManagerUI* pm) {
    if (!pm) return false;
    PaintManagerTarget target(pm);
    // Passing an ILayoutTarget picks the other overload, so this does not recurse.
    return ApplyLayoutContainer(container, target);
}
