#pragma once
// Splitting and blank-trimming of UI strings.
#include <vector>

#include "DuiString.h"

// Splits at every occurrence of sep; the text after the last separator is always appended,
// so empty pieces stay. An empty separator gives the text as the only piece.
std::vector<CDuiString> SplitString(CDuiString text, CDuiString sep);

// Only U+0020 counts as a blank; tabs and other white space stay.
CDuiString TrimLeftSpaces(CDuiString text);
CDuiString TrimRightSpaces(CDuiString text);
CDuiString TrimSpaces(CDuiString text);
