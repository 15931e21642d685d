// The configuration file: any bytes parsed as an INI file, every value form tried on its values,
// and the whole configuration read and written back the way a start and a close do. A value or a
// count may be refused; nothing may crash or hang, and these promises hold:
//
//   - the parser keeps every byte: the file serializes back unchanged;
//   - a value written is the value read back, and a cipher text of any bytes comes back whole
//     through its stored form;
//   - a float or date-time that was read is written in a form that reads back as the same value;
//   - a configuration read to its end, written and read again, is written the same way again
//     (one round may change a file's forms, a second changes nothing; empty lines at the end of
//     the procedure, which a close drops one at a time, are dropped at once).
//
// Input: the file's bytes. Its first 48 bytes also serve as a cipher text.

#include "fuzz/FuzzSupport.h"

#include "model/Parameters.h"
#include "model/base/KelvoError.h"
#include "model/config/ConfigFile.h"
#include "model/config/IniDocument.h"
#include "model/config/IniValues.h"
#include "model/config/UserCipher.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr int kDpi = 96;

const InstallSettings& Install() {
    static const InstallSettings install{"abcdefghij", "qwerty"};
    return install;
}

void CheckValueForms(std::string_view value) {
    (void)ParseIniInteger(value);
    if (const auto f = ParseIniFloat(value)) {
        const std::string written = FormatIniFloat(*f);
        const auto back = ParseIniFloat(written);
        KELVO_FUZZ_CHECK(back.has_value());
        KELVO_FUZZ_CHECK(FormatIniFloat(*back) == written);
    }
    if (const auto d = ParseIniDateTime(value)) {
        const auto back = ParseIniDateTime(FormatIniDateTime(*d));
        KELVO_FUZZ_CHECK(back.has_value() && *back == *d);
    }
}

void CheckWrites(const IniDocument& parsed, std::string_view input) {
    const std::string cipher(input.substr(0, 48));
    IniDocument doc = parsed;
    doc.Write("Пользователи", "Name0", StoreCipherText(cipher));
    // Some text of the input as a plain value, where a line can carry it.
    std::string plain(input.substr(input.size() / 2, 40));
    if (plain.find('\n') == std::string::npos) {
        doc.Write("Общие", "Данные", plain);
    }
    const IniDocument back = IniDocument::Parse(doc.Serialize());
    const auto name = back.Value("Пользователи", "Name0");
    KELVO_FUZZ_CHECK(name && LoadCipherText(*name) == cipher);
    if (plain.find('\n') == std::string::npos) {
        KELVO_FUZZ_CHECK(back.Value("Общие", "Данные") == IniDocument::ReadAs(plain));
    }
}

// Reads the configuration; when the reading finished, returns the file as the close writes it.
bool ReadAndWrite(const IniDocument& doc, std::string& written) {
    MainWindowProperties main;
    Parameters params;
    ConfigState state;
    const ConfigReadResult result = ReadConfiguration(doc, Install(), kDpi, main, params, state);
    KELVO_FUZZ_CHECK(result.Finished == result.Error.empty());
    if (!result.Finished)
        return false;
    KELVO_FUZZ_CHECK(!state.Users.empty()); // at least the built-in administrator
    // A procedure text that ends with a line break is written without it, so stored empty last
    // lines go one per close; drop them all here to reach the stable form in one round.
    std::string& text = params.ProcedureText;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    WindowPlacement placement;
    placement.Normal = result.Placement.Normal.value_or(WindowRect{});
    placement.State = result.Placement.State.value_or(WindowShowState::Normal);
    placement.PixelsPerInch = kDpi;
    IniDocument out = doc;
    try {
        ConfigurationWrites(Install(), placement, main, params, state).ApplyTo(out);
    } catch (const EConfigError&) {
        // Only a text with a line feed and a procedure longer than the reader takes are refused,
        // and nothing read can be either.
        KELVO_FUZZ_CHECK(false);
    }
    written = out.Serialize();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietRunTime();
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const IniDocument doc = IniDocument::Parse(input);
    KELVO_FUZZ_CHECK(doc.Serialize() == input);

    // Every value of the file, as a reader would get it.
    for (size_t pos = 0; pos < input.size();) {
        const size_t end = std::min(input.find('\n', pos), input.size());
        const std::string_view line = input.substr(pos, end - pos);
        const size_t eq = line.find('=');
        if (eq != std::string_view::npos)
            CheckValueForms(IniDocument::ReadAs(line.substr(eq + 1)));
        pos = end + 1;
    }

    CheckWrites(doc, input);

    std::string first;
    if (ReadAndWrite(doc, first)) {
        std::string second;
        KELVO_FUZZ_CHECK(ReadAndWrite(IniDocument::Parse(first), second));
        if (second != first) { // else the third round is the second again
            std::string third;
            KELVO_FUZZ_CHECK(ReadAndWrite(IniDocument::Parse(second), third));
            KELVO_FUZZ_CHECK(third == second);
        }
    }
    return 0;
}
