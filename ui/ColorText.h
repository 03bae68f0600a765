#pragma once
// Reading the colour picker's text fields.
#include "platform/DuiString.h"
#include "platform/WinTypes.h"

// "colorHex": hexadecimal digits, most significant first, either case. Empty gives 0. A
// character that is not a hexadecimal digit, or more than eight digits (beyond a 32-bit
// colour), gives fallback instead.
DWORD ParseHexColourText(const CDuiString& text, DWORD fallback);
// "colorR", "colorG", "colorB": a decimal number; anything outside 0..255 (negative numbers
// and numbers too large to hold included) gives 255, text without digits 0.
int ParseChannelText(const CDuiString& text);
// The three fields' texts for a colour's low 24 bits: hex "%06X", red, green, blue.
struct ColourTexts {
    CDuiString hex, red, green, blue;
};
ColourTexts ColourToTexts(DWORD colour);
