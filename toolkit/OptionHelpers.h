#pragma once
// Reading and setting the selected member of an option group.
#include "toolkit/UIManager.h"

// Index of the first selected member of the group, -1 when the group is missing, empty or
// has none selected.
int GetSelectedOptionIndex(CPaintManagerUI* pm, CDuiString group);
// Selects the member at index with notifications (also when it is selected already: the
// page hears "selectchanged" again). Always true.
bool SelectOptionByIndex(CPaintManagerUI* pm, CDuiString group, int index);
