#include "exchange/SysError.h"

#include <cstring>

std::string SysErrorMessage(int error) {
    char buf[256];
    // GNU strerror_r: returns the text, which may or may not live in buf.
    const char* text = ::strerror_r(error, buf, sizeof buf);
    return text ? std::string(text) : std::string();
}
