// The Unicode simple upper-case mapping, as a table generated from the
// Unicode Character Database (scripts/gen-unicode-case). Windows compares
// file and computer names by a mapping of this kind, one code point to one.
#pragma once

namespace quorvel {

// The code point's simple upper-case mapping; itself when it has none.
char32_t SimpleUpperCase(char32_t cp);

}  // namespace quorvel
