/*
 * Lists the system's serial ports as port numbers. ReadSerialDeviceMap walks the tty class folder
 * and keeps each name that PortNumberOfDevice maps to a non-zero number and that has a driver and
 * a fitted UART. It then adds the numbers of KELVO_PORT_<n> environment entries whose device
 * exists and emits one "COM<n>" text per distinct number. ParseComPortTexts turns those texts back
 * into integers. EnumComPortsIn chains the two steps and sorts the result when asked.
 */
#include "model/base/ComPorts.h"

#include "model/base/PortNames.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// The process environment, scanned directly so that every KELVO_PORT_ entry is found without
// knowing its number in advance.
extern char** environ;

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The serial core's "type" attribute: 0 is a slot without a UART (the 8250 driver reserves a few
// ttyS names whether or not a chip is fitted). Absent for USB and ACM devices.
bool UartMissing(const std::string& ttyFolder) {
    std::FILE* f = std::fopen((ttyFolder + "/type").c_str(), "r");
    if (!f) {
        return false;
    }
    int type = -1;
    bool read = std::fscanf(f, "%d", &type) == 1;
    std::fclose(f);
    return read && type == 0;
}

// "KELVO_PORT_<n>=<device>" entries of the environment, by number.
std::map<int, std::string> PortOverrides() {
    static constexpr std::string_view kPrefix = "KELVO_PORT_";
    std::map<int, std::string> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        if (text.substr(0, kPrefix.size()) != kPrefix) {
            continue;
        }
        text.remove_prefix(kPrefix.size());
        std::size_t equals = text.find('=');
        // The number part must have 1 to 9 characters, which keeps it within int without overflow
        // checks; "KELVO_PORT_=x" and a ten-digit number are skipped.
        if (equals == std::string_view::npos || equals == 0 || equals > 9) {
            continue;
        }
        int number = 0;
        bool digits = true;
        for (char c : text.substr(0, equals)) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            // Leading zeros are accepted, so KELVO_PORT_03 overrides port 3.
            number = number * 10 + (c - '0');
        }
        std::string_view device = text.substr(equals + 1);
        if (digits && !device.empty()) {
            // A later entry with the same number replaces an earlier one, and an empty device text
            // is ignored.
            result[number] = std::string(device);
        }
    }
    return result;
}

bool IsBlank(char c) {
    // Space and every control character count as blank; bytes above 0x7F do not, because the cast
    // makes them large values.
    return static_cast<unsigned char>(c) <= ' ';
}

bool ParseWholeNumber(std::string_view text, int& value) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    long long magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        magnitude = magnitude * 10 + (c - '0');
        // The loop stops once the magnitude passes INT_MAX + 1, which bounds the long long and
        // still lets "-2147483648" through.
        if (magnitude > static_cast<long long>(INT_MAX) + 1) {
            return false;
        }
    }
    long long signedValue = negative ? -magnitude : magnitude;
    // This rejects "+2147483648" while accepting "-2147483648".
    if (signedValue > INT_MAX || signedValue < INT_MIN) {
        return false;
    }
    value = static_cast<int>(signedValue);
    return true;
}

} // namespace

bool ReadSerialDeviceMap(const std::string& sysClassTty, std::vector<std::string>& texts) {
    DIR* dir = ::opendir(sysClassTty.c_str());
    if (!dir) {
        return false;
    }
    // The overrides are read before the walk so that their numbers can be skipped during it.
    const std::map<int, std::string> overrides = PortOverrides();
    std::set<int> found;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        int number = PortNumberOfDevice(name);
        // An overridden number drops the device the rule maps to it, even when that device is
        // present.
        if (number == 0 || overrides.count(number)) {
            continue; // not a port by the rule, or its number names another device
        }
        std::string folder = sysClassTty + '/' + name;
        // Virtual terminals, pseudo-terminals and the console have no driver behind them.
        if (!Exists(folder + "/device/driver") || UartMissing(folder)) {
            continue;
        }
        found.insert(number);
    }
    ::closedir(dir);
    for (const auto& [number, device] : overrides) {
        // An override device is tested only for existence, not for a driver or a UART type.
        if (Exists(device)) {
            found.insert(number);
        }
    }
    // found is a std::set, so the texts come out ascending and without duplicates, and they are
    // appended to whatever `texts` already held.
    for (int number : found) {
        texts.push_back("COM" + std::to_string(number));
    }
    return true;
}

void ParseComPortTexts(const std::vector<std::string>& texts, std::vector<int>& list) {
    static constexpr std::string_view kCom = "COM";
    for (const std::string& original : texts) {
        if (original.find(kCom) == std::string::npos) {
            continue;
        }
        std::string text;
        for (std::size_t i = 0; i < original.size();) {
            // Every "COM" is removed wherever it stands, so "COMCOM4" leaves "4" and "XCOM5"
            // leaves "X5", which then fails to parse.
            if (original.compare(i, kCom.size(), kCom) == 0) {
                i += kCom.size();
            } else {
                text.push_back(original[i++]);
            }
        }
        std::string_view rest(text);
        while (!rest.empty() && IsBlank(rest.front())) {
            rest.remove_prefix(1);
        }
        while (!rest.empty() && IsBlank(rest.back())) {
            rest.remove_suffix(1);
        }
        int number = 0;
        // A text that leaves no whole number, such as a bare "COM", adds nothing.
        if (ParseWholeNumber(rest, number)) {
            list.push_back(number);
        }
    }
}

int CompareComPorts(int a, int b) {
    // The difference is taken in long long and clamped, so extreme values such as INT_MIN against
    // INT_MAX still compare with the right sign instead of wrapping.
    long long difference = static_cast<long long>(a) - b;
    return static_cast<int>(std::clamp<long long>(difference, INT_MIN, INT_MAX));
}

bool EnumComPortsIn(const std::string& sysClassTty, std::vector<int>& list, bool sort) {
    std::vector<std::string> texts;
    if (!ReadSerialDeviceMap(sysClassTty, texts)) {
        return false;
    }
    ParseComPortTexts(texts, list);
    if (sort) {
        // stable_sort keeps equal numbers in their original order, and the order is ascending
        // because the comparison is a - b.
        std::stable_sort(list.begin(), list.end(),
                         [](int a, int b) { return CompareComPorts(a, b) < 0; });
    }
    return true;
}

bool EnumComPorts(std::vector<int>& list, bool sort) {
    return EnumComPortsIn("/sys/class/tty", list, sort);
}
