#pragma once
// The program's one log. Every line belongs to a category and is written to the standard error
// stream only when that category is switched on; all are off unless TALQ_LOG names them:
// "TALQ_LOG=device,apply", "TALQ_LOG=all". Any thread may log; a line is written whole.
//
//     TALQ_LOG(LogCat::Device, "reader started for device " << index);
//
// The parts after the category are formatted only when the category is on.
#include <sstream>
#include <string_view>

enum class LogCat : unsigned {
    Device,   // device discovery, readers, events
    Apply,    // what is pushed to the devices
    Files,    // files read and written, missing or refused
    Ui,       // windows, skins, layouts, and Qt's own messages
    Update,   // the update check
    Macro,    // the macro library and its page
    Ble,      // the Bluetooth LE link
    BleText,  // every text the Bluetooth LE bridge carries (holds the keyboard's reports)
    Count
};

// The category's name in TALQ_LOG ("device", "apply", ...).
std::string_view LogCatName(LogCat cat);

// The set of categories a TALQ_LOG value names, one bit per category. Names are separated by
// commas or blanks, case does not matter, unknown names are skipped; "all" is every category
// but bletext, which is switched on only by its own name.
unsigned ParseLogCategories(std::string_view spec);

// Reads TALQ_LOG again (the first log call reads it by itself) and returns the set.
unsigned ReadLogEnvironment();

bool LogOn(LogCat cat);

// Writes one line of the category, whether it is on or not: "talq <category>: <text>".
void LogWrite(LogCat cat, std::string_view text);

#define TALQ_LOG(cat, parts)                        \
    do {                                            \
        if (::LogOn(cat)) {                         \
            std::ostringstream talq_log_line_;      \
            talq_log_line_ << parts;                \
            ::LogWrite(cat, talq_log_line_.str());  \
        }                                           \
    } while (0)
