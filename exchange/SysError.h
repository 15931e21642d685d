#pragma once

#include <string>

// The system's message for an errno value, in the user's language where the system has it
// (Windows' SysErrorMessage, as the port shows it in its status and its errors).
std::string SysErrorMessage(int error);
