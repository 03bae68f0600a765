// Selected member of an option group.
#include "toolkit/OptionHelpers.h"

#include "toolkit/UIControls.h"

int GetSelectedOptionIndex(CPaintManagerUI* pm, CDuiString group) {
    if (!pm) return -1;
    CStdPtrArray* members = pm->GetOptionGroup(group);
    if (!members) return -1;
    for (int i = 0; i < members->GetSize(); ++i) {
        auto* option = static_cast<COptionUI*>(members->GetAt(i));
        if (option && option->IsSelected()) return i;
    }
    return -1;
}

bool SelectOptionByIndex(CPaintManagerUI* pm, CDuiString group, int index) {
    if (!pm) return true;
    CStdPtrArray* members = pm->GetOptionGroup(group);
    if (!members) return true;
    auto* option = static_cast<COptionUI*>(members->GetAt(index));
    if (!option) return true;
    // The colour is set again so that it is applied again; then a clear and a select, both
    // with notifications, so the page hears the selection even when it was selected already.
    option->SetSelectedTextColor(option->GetSelectedTextColor());
    option->Selected(false, true);
    option->Selected(true, true);
    return true;
}
