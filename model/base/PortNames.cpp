/*
 * Maps the program's port numbers 1 to 255 onto serial device files and back: 1–100 are
 * ttyS0–ttyS99, 101–200 are ttyUSB0–ttyUSB99, and 201–255 are ttyACM0–ttyACM54. KELVO_PORT_<n> in
 * the environment replaces the path of port n, but PortNumberOfDevice does not consult it.
 */
#include "model/base/PortNames.h"

#include <cstdlib>
#include <string>

namespace {

struct Family {
    const char* prefix;
    int first; // port number of index 0
    int last;  // highest port number of the family
};

constexpr Family kFamilies[] = {
    {"ttyS", 1, 100},
    {"ttyUSB", 101, 200},
    {"ttyACM", 201, 255},
};

} // namespace

std::string PortOverride(int number) {
    std::string name = "KELVO_PORT_" + std::to_string(number);
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

std::string PortDevicePath(int number) {
    std::string over = PortOverride(number);
    if (!over.empty()) {
        return over;
    }
    for (const Family& f : kFamilies) {
        if (number >= f.first && number <= f.last) {
            // Port 101 gives /dev/ttyUSB0. A number outside every family gives empty text.
            return std::string("/dev/") + f.prefix + std::to_string(number - f.first);
        }
    }
    return {};
}

int PortNumberOfDevice(std::string_view device) {
    if (device.substr(0, 5) == "/dev/") {
        device.remove_prefix(5);
    }
    for (const Family& f : kFamilies) {
        std::string_view prefix(f.prefix);
        if (device.substr(0, prefix.size()) != prefix) {
            continue;
        }
        std::string_view digits = device.substr(prefix.size());
        if (digits.empty() || digits.size() > 3) {
            continue;
        }
        int index = 0;
        bool ok = true;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                ok = false;
                break;
            }
            index = index * 10 + (c - '0');
        }
        // "ttyS" must not swallow "ttyS1x"; a leading zero is not the kernel's naming either.
        if (!ok || (digits.size() > 1 && digits[0] == '0')) {
            continue;
        }
        int number = f.first + index;
        // The first family whose prefix matches decides. An index past its range gives 0 rather
        // than trying another family: ttyACM55 would be port 256.
        return number <= f.last ? number : 0;
    }
    return 0;
}
