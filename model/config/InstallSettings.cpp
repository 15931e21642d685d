/*
 * Reads the installation file into InstallSettings. A file that ReadWholeFile cannot read gives
 * the defaults. A file whose mode grants any group or other bit is refused before it is parsed.
 * The [Install] section must give both keys non-empty. Every error is an EConfigError that names
 * the file.
 */
#include "model/config/InstallSettings.h"

#include "model/base/Format.h"
#include "model/config/IniStore.h"

#include <sys/stat.h>

namespace {

constexpr std::string_view kSection = "Install";
constexpr std::string_view kCipherKey = "CipherKey";
constexpr std::string_view kAdminPassword = "AdminPassword";

// Renders the low twelve mode bits as four octal digits, highest first: 0640 gives "0640".
std::string Octal(unsigned mode) {
    std::string digits;
    for (int shift = 9; shift >= 0; shift -= 3) {
        digits.push_back(char('0' + ((mode >> shift) & 7)));
    }
    return digits;
}

} // namespace

InstallSettings DefaultInstallSettings() {
    return InstallSettings{std::string(kDefaultCipherKey), std::string(kDefaultAdminPassword)};
}

InstallSettings LoadInstallSettings(const std::string& fileName) {
    std::string bytes;
    if (!ReadWholeFile(fileName, bytes)) {
        return DefaultInstallSettings();
    }
    struct stat st {};
    // The check runs only when stat succeeds; 077 masks the group and other bits, so mode 0640 is
    // refused and 0600 passes.
    if (::stat(fileName.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        throw EConfigError(Format("Файл установки \"%s\" доступен не только владельцу (права "
                                  "%s): нужны права 0600",
                                  {fileName, Octal(st.st_mode & 07777)}));
    }
    const IniDocument doc = IniDocument::Parse(bytes);
    IniReader reader(doc, std::string(kSection));
    InstallSettings settings;
    const auto key = reader.Raw(kCipherKey);
    const auto password = reader.Raw(kAdminPassword);
    // Checks the keys in order, so when both are missing the error names CipherKey; a key present
    // with an empty value counts as missing.
    for (const auto& [name, value] : {std::pair{kCipherKey, &key}, {kAdminPassword, &password}}) {
        if (!*value || (*value)->empty()) {
            throw EConfigError(Format("В файле установки \"%s\" не задан ключ %s раздела [%s]",
                                      {fileName, name, kSection}));
        }
    }
    settings.CipherKey = *key;
    settings.AdminPassword = reader.ReadString(kAdminPassword);
    return settings;
}
