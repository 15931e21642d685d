/*
 * Implements the byte cipher and the escaping that lets a cipher text survive as an INI value.
 * Encipher and Decipher share Shift with opposite signs. StoreCipherText escapes the cipher and
 * may quote it for writing, and LoadCipherText undoes the escaping after the reader has stripped
 * the quotes.
 */
#include "model/config/UserCipher.h"

#include <optional>

namespace {

constexpr char kEsc = '\x1B';

std::string Shift(std::string_view text, std::string_view key, int sign) {
    std::string out(text);
    if (key.empty()) {
        return out;
    }
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned k = static_cast<unsigned char>(key[i % key.size()]);
        const unsigned b = static_cast<unsigned char>(out[i]);
        // unsigned(sign) turns -1 into the largest unsigned value, so the product wraps into a
        // subtraction and & 0xFF keeps it modulo 256: byte 0x10 with key byte 0x20 deciphers to
        // 0xF0.
        out[i] = char((b + unsigned(sign) * k) & 0xFF);
    }
    return out;
}

// The byte that ESC followed by `code` stands for.
std::optional<char> Unescaped(char code) {
    switch (code) {
    case '0':
        return '\0';
    case 'r':
        return '\r';
    case 'n':
        return '\n';
    case 'e':
        return kEsc;
    default:
        return std::nullopt;
    }
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

} // namespace

std::string Encipher(std::string_view text, std::string_view key) {
    return Shift(text, key, 1);
}

std::string Decipher(std::string_view text, std::string_view key) {
    return Shift(text, key, -1);
}

std::string StoreCipherText(std::string_view cipher) {
    std::string value;
    // The length 3 is given because a view built from the literal alone would end at its NUL; a
    // leading ESC forces escaping too, so LoadCipherText cannot mistake a plain text for an
    // escaped one.
    const bool escape = cipher.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos ||
                        (!cipher.empty() && cipher.front() == kEsc);
    if (escape) {
        value.push_back(kEsc);
        for (char c : cipher) {
            switch (c) {
            case '\0':
                // The literal is split so that the hex escape does not absorb the digit '0' that
                // follows it.
                value += "\x1B"
                         "0";
                break;
            case '\r':
                value += "\x1Br";
                break;
            case '\n':
                value += "\x1Bn";
                break;
            case kEsc:
                value += "\x1B"
                         "e";
                break;
            default:
                value.push_back(c);
            }
        }
    } else {
        value = cipher;
    }
    // A value such as 'x' enclosed in matching quotes would lose them to the reader, so it gets an
    // extra pair and is stored as "'x'".
    const bool enclosed = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                          value.back() == value.front();
    if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || enclosed)) {
        value = "\"" + value + "\"";
    }
    return value;
}

std::string LoadCipherText(std::string_view value) {
    // Only a leading ESC marks an escaped value; the loop starts at 1 and so drops it.
    if (value.empty() || value.front() != kEsc) {
        return std::string(value);
    }
    std::string out;
    for (size_t i = 1; i < value.size(); ++i) {
        // An ESC as the last byte has no code after it and is kept as it stands.
        if (value[i] == kEsc && i + 1 < value.size()) {
            if (const auto plain = Unescaped(value[i + 1])) {
                out.push_back(*plain);
                ++i;
                continue;
            }
        }
        out.push_back(value[i]);
    }
    return out;
}
