#pragma once

#include "model/base/KelvoError.h"

// A value stream that ends early, carries an unknown tag or a value of the wrong kind.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

// A value that the encoding cannot carry, or a device that refuses the bytes.
class EWriteError : public Exception {
public:
    using Exception::Exception;
};

// The texts the stream errors carry; the data-file commands show them to the operator.
inline constexpr const char* kStreamReadError = "Stream read error";
inline constexpr const char* kInvalidPropertyValue = "Invalid property value";
inline constexpr const char* kStreamWriteError = "Stream write error";
