#pragma once

#include <exception>
#include <string>

// Base of every exception the program raises itself. The message is UTF-8; an upper layer
// extends it only at its end (Extend), the way the controller exchange appends the address of
// the controller that answered.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : m_message(std::move(message)) {}

    const std::string& Message() const noexcept { return m_message; }
    void SetMessage(std::string message) { m_message = std::move(message); }
    void Extend(const std::string& tail) { m_message += tail; }

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// A conversion that the run-time helpers refuse (a bad time, a bad number).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An index outside a list.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};
