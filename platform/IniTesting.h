#pragma once
// For tests only: how long a file must have been left unchanged before its parsed copy is kept
// between reads (two seconds in the program). Zero lets a test reach the kept copy at once.
#include <chrono>

void IniSetSettledAgeForTests(std::chrono::milliseconds age);
