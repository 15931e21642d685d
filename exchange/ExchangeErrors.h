#pragma once

#include "model/base/KelvoError.h"

// The exchange's exception classes; each carries only its message.

// Port errors, and a controller command's refused answer or mismatching parameter number.
class EPortException : public Exception {
public:
    using Exception::Exception;
};

// Frame bounds and formats.
class EShareFT3Exception : public Exception {
public:
    using Exception::Exception;
};

// The message of an index outside a frame's bytes.
inline constexpr char kOutOfBounds[] = "Выход за границы массива";

// No answer, no leader, wrong length, failed send, and an answer whose blocks end before its
// payload does.
class ENoReply : public Exception {
public:
    using Exception::Exception;
};

// Checksum mismatch.
class EErrCRC : public Exception {
public:
    using Exception::Exception;
};

// The controller reported an error or an error state.
class EDevState : public Exception {
public:
    using Exception::Exception;
};
