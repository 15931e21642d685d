#pragma once

#include <string>
#include <vector>

// The list of serial ports for the port menu: port numbers (model/base/PortNames.h gives the rule
// between numbers and devices).

// Appends the number of every serial port the system has to `list`, sorted ascending with
// CompareComPorts when `sort` is true. `list` is not emptied first and duplicates are kept.
// Answers false, leaving `list` as it was, when the device list cannot be read.
//
// A port is a tty under /sys/class/tty with a driver behind it (on-board UARTs, USB serial
// adapters, USB modems of the ACM class) whose name follows the port-number rule; a serial-core
// slot whose UART type reads 0 (no chip answered at that address) is left out. A number
// overridden by KELVO_PORT_<n> is listed when the device it names exists, and the device the rule
// would give that number is not.
bool EnumComPorts(std::vector<int>& list, bool sort);

// The same over another tree (tests): `sysClassTty` stands for /sys/class/tty.
bool EnumComPortsIn(const std::string& sysClassTty, std::vector<int>& list, bool sort);

// The device map read by EnumComPorts: one text per serial port, "COM<n>". Kept apart so that the
// parsing rule below sees what the listing found. Answers false when `sysClassTty` cannot be read.
bool ReadSerialDeviceMap(const std::string& sysClassTty, std::vector<std::string>& texts);

// Appends to `list` the port number of every text that contains "COM" (upper case): every "COM"
// is removed, blanks and control characters are stripped at both ends, and what is left must be a
// whole number (optional sign and decimal digits, within int). Other texts are skipped.
// "COM3", " COM10 ", "COMCOM4" give 3, 10, 4; "CNCA0", "com5", "COM", "COM1a" are skipped.
void ParseComPortTexts(const std::vector<std::string>& texts, std::vector<int>& list);

// a - b, as a sort comparison: negative when port a comes first.
int CompareComPorts(int a, int b);
