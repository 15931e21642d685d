#pragma once

#include <string>
#include <string_view>

// Two settings of an installation: the key of the users' cipher and the password that the
// built-in administrator "Admin" gets when the configuration holds no administrator.
//
// They come from the installation file beside the configuration file (InstallFileName() of
// ConfigPaths.h), an initialisation file in code page 1251 that only its owner may read or write
// (mode 0600):
//
//     [Install]
//     CipherKey=<the key>
//     AdminPassword=<the initial password>
//
// Without that file the defaults below apply. Every installation should have its own file: with
// the defaults, anyone who reads the configuration file can decipher the passwords.
struct InstallSettings {
    std::string CipherKey;     // code page 1251 bytes, not empty
    std::string AdminPassword; // UTF-8
};

// The defaults: ten and six lowercase Latin letters.
constexpr std::string_view kDefaultCipherKey = "kelvoshifr";
constexpr std::string_view kDefaultAdminPassword = "zernoe";

InstallSettings DefaultInstallSettings();

// The settings of the installation file, the defaults when it does not exist. A file that others
// may read or write (any group or other bit in its mode), that cannot be read, or that lacks
// either key or gives it empty, raises EConfigError naming the file: the users are then not read,
// since another key would decipher them wrongly.
InstallSettings LoadInstallSettings(const std::string& fileName);
