#pragma once

#include <string>
#include <string_view>

// The cipher of the stored user names and codes, on code page 1251 bytes: byte i of the text is
// increased by byte (i mod key length) of the key, modulo 256; deciphering subtracts. An empty
// text or an empty key leaves the text as it is. With the key "abcdefghij", "Admin" becomes
// A2 C6 D0 CD D3.
std::string Encipher(std::string_view text, std::string_view key);
std::string Decipher(std::string_view text, std::string_view key);

// An enciphered text may hold any byte, and a value line cannot carry every text: the reader
// strips blanks at either end and one pair of enclosing quotes, and NUL, CR and LF end the value
// or the line. StoreCipherText gives the value to write for a cipher text, LoadCipherText turns
// the value read back into it:
//
//   - a text without NUL, CR and LF that does not begin with ESC (0x1B) is written as it is;
//   - otherwise it is escaped: ESC, then the text with NUL written ESC '0', CR ESC 'r', LF ESC 'n'
//     and ESC ESC 'e'. This form is ours alone and is used for nothing else;
//   - then, when the value would lose something to the reader (a blank - space, tab, VT, FF -
//     at either end, or a pair of quotes enclosing it), it is enclosed in one more pair of double
//     quotes, which every reader of such files strips.
//
// LoadCipherText takes a value that begins with ESC as escaped; an ESC followed by anything but
// '0', 'r', 'n' or 'e' is kept as it stands.
std::string StoreCipherText(std::string_view cipher);
std::string LoadCipherText(std::string_view value);
