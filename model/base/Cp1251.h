#pragma once

#include <string>
#include <string_view>

// Code page 1251 at the file boundaries (configuration file, logs, value streams). Text lives in
// memory as UTF-8. A character that the code page does not hold becomes '?'; an invalid UTF-8
// sequence becomes '?' as well.
std::string Utf8ToCp1251(std::string_view utf8);
std::string Cp1251ToUtf8(std::string_view cp1251);
