// Code page 932 texts: conversion to and from UTF-8, and walking them by character. A trail byte
// may have the value of an ASCII character ('\\' in "表" 0x95 0x5C, '|' in "ポ" 0x83 0x7C), so
// byte searches on such texts must step over double-byte characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv::text {

// nullopt when the input holds an invalid or incomplete sequence, or a character the other side
// cannot represent.
std::optional<std::string> Cp932ToUtf8(std::string_view cp932);
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

// 0x81-0x9F and 0xE0-0xFC open a double-byte character.
constexpr bool IsCp932LeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Length of the character at byte i: 2 for a lead byte with a byte after it, else 1; 0 at the end.
std::size_t Cp932CharLength(std::string_view s, std::size_t i);

// Byte offset of the first / last single-byte character c; npos when there is none.
std::size_t Cp932FindFirst(std::string_view s, char c);
std::size_t Cp932FindLast(std::string_view s, char c);

// The longest prefix of at most maxBytes that ends on a character boundary.
std::size_t Cp932TruncateLength(std::string_view s, std::size_t maxBytes);

}  // namespace qv::text
