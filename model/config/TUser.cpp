/*
 * Converts between a user's stored code and its fields: the first character gives the
 * administrator mark and the rest the password. UserCode rebuilds a code, writing '0' for any
 * non-administrator mark.
 */
#include "model/config/TUser.h"

TUser::TUser(std::string name, std::string_view code) : Name(std::move(name)) {
    if (code.empty()) {
        return;
    }
    IsAdmin = code.front() == '1';
    // The code is UTF-8: the password begins after the whole first character.
    size_t next = 1;
    // Skips UTF-8 continuation bytes, so a two-byte first character such as C3 A9 is dropped
    // whole.
    while (next < code.size() && (static_cast<unsigned char>(code[next]) & 0xC0) == 0x80) {
        ++next;
    }
    Password = std::string(code.substr(next));
}

std::string UserCode(bool isAdmin, std::string_view password) {
    std::string code;
    code.reserve(1 + password.size());
    code += isAdmin ? '1' : '0';
    code += password;
    return code;
}

std::string TUser::Code() const {
    return UserCode(IsAdmin, Password);
}

TUser* AddBuiltInAdmin(TUserList& users, std::string_view initialPassword) {
    // Any administrator anywhere in the list stops the append.
    for (const auto& user : users) {
        if (user->IsAdmin) {
            return nullptr;
        }
    }
    users.push_back(
        std::make_unique<TUser>(std::string(kBuiltInAdminName), UserCode(true, initialPassword)));
    return users.back().get();
}
