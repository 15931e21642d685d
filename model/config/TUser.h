#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A user of the program: a name, a password held in plain text in memory, and the administrator
// mark. Made from a name and the stored code: "1" (administrator) or any other first character
// (not), followed by the password; an empty code gives a user who is not an administrator and
// has an empty password.
class TUser {
public:
    TUser(std::string name, std::string_view code);

    // "1" or "0", then the password: what the configuration file keeps.
    std::string Code() const;

    bool IsAdmin = false;
    std::string Password;
    std::string Name;
};

// The stored code of a user: "1" for an administrator, else "0", then the password.
std::string UserCode(bool isAdmin, std::string_view password);

// The main window's users in their order; the list owns them.
using TUserList = std::vector<std::unique_ptr<TUser>>;

// The built-in administrator: when no user of the list is an administrator (also when the list is
// empty), "Admin" with the administrator mark and `initialPassword` is appended and returned, to
// become the current user. Otherwise nothing changes and the result is null.
TUser* AddBuiltInAdmin(TUserList& users, std::string_view initialPassword);

constexpr std::string_view kBuiltInAdminName = "Admin";
