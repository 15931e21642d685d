#pragma once

#include <string>

// The locale conventions of formatted numbers and dates. They are fixed to the Russian defaults
// of the program's home installations, not taken from the Linux locale, so that files, logs and
// reports look the same on every machine. Tests may replace the active object.
struct FormatSettings {
    std::string ShortDateFormat = "dd.mm.yyyy";
    std::string LongDateFormat = "d mmmm yyyy";
    std::string ShortTimeFormat = "h:nn";
    std::string LongTimeFormat = "h:nn:ss";
    char DateSeparator = '.';
    char TimeSeparator = ':';
    char DecimalSeparator = ',';
};

// The active settings. Not synchronised: set them once at start-up (or in a test) before any
// thread formats.
FormatSettings& CurrentFormatSettings();
