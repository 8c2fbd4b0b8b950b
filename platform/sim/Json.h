// A strict JSON reader for the substitute's world files: one pass over the text,
// a tree in which every value and every key keeps the line it starts on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/InputError.h"

namespace quorvel::sim {

struct JsonMember;

struct JsonNode {
    enum class Kind { Null, Boolean, Integer, Unsigned, Real, Text, List, Object };

    Kind kind = Kind::Null;
    std::size_t line = 1;
    bool boolean = false;
    std::int64_t integer = 0;    // Integer
    std::uint64_t unsignedValue = 0;  // Unsigned: an integer above the int64 range
    double real = 0;
    std::string text;
    std::vector<JsonNode> items;       // List
    std::vector<JsonMember> members;   // Object, in the file's order

    // The member's value, or null when the object has no such key.
    const JsonNode* Find(std::string_view key) const;
};

struct JsonMember {
    std::string key;
    std::size_t line = 1;
    JsonNode value;
};

// A key or text as a message shows it: escaped as in the transcript, and
// shortened (at a character's start) when long.
std::string JsonShown(std::string_view text);

// How deep lists and objects may nest.
inline constexpr std::size_t kJsonMaxDepth = 64;

// Parses the whole text (RFC 8259, UTF-8, an optional byte-order mark): one
// value, no text after it, integers within 64 bits, no key twice in an
// object, nesting at most kJsonMaxDepth deep. Throws InputError.
JsonNode ParseJson(std::string_view text);

}  // namespace quorvel::sim
