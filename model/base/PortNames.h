#pragma once

#include <string>
#include <string_view>

// Serial port numbers and the devices behind them. One fixed rule, with a per-number override:
//   port k+1    is /dev/ttyS<k>    (ports 1..100)
//   port 101+k  is /dev/ttyUSB<k>  (ports 101..200)
//   port 201+k  is /dev/ttyACM<k>  (ports 201..255)
// The environment variable KELVO_PORT_<n> maps port n to any device path instead (tests point a
// number at a pseudo-terminal this way).

// The device path of port `number`, or an empty text for a number without a device (0 or
// above 255 without an override).
std::string PortDevicePath(int number);

// The port number of a device name by the fixed rule ("ttyUSB0" or "/dev/ttyUSB0" is 101);
// 0 when the name does not follow the rule or the number would exceed 255.
int PortNumberOfDevice(std::string_view device);

// The override of port `number`, or an empty text.
std::string PortOverride(int number);
