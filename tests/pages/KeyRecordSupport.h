#pragma once
// A keyboard model key at a matrix place, for the tests of what reader threads are answered.
#include "keyboard/KBConfig.h"

inline KBKeyRecord Key(const wchar_t* pos, int normal, int fn) {
    KBKeyRecord r;
    r.matrixPos = pos;
    r.KBKey = normal;
    r.FnKey = fn;
    return r;
}
