// Unicode character data for domain to ASCII, generated from the Unicode Character Database
// by unicode_data_gen.py (same Unicode version as the IDNA Mapping Table).
//
// Contract: `record_of(c)` gives the combining class, Bidi_Class, Joining_Type and flags of
// any `c` up to U+10FFFF (code points above read as unassigned: class 0, L, U, no flags).
// `kDecompositions` is sorted by code point and lists the full canonical decomposition
// (`length` code points of `kDecompositionText` from `offset`) of every code point that
// has one, Hangul syllables excepted. `kCompositions` is sorted by (first, second) and lists
// the primary composites. All data is constant.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::url::unicode_data {

enum class BidiClass : std::uint8_t {
    L,
    R,
    AL,
    EN,
    ES,
    ET,
    AN,
    CS,
    NSM,
    BN,
    B,
    S,
    WS,
    ON,
    LRE,
    LRO,
    RLE,
    RLO,
    PDF,
    LRI,
    RLI,
    FSI,
    PDI
};

// U is non-joining, the value of every code point not listed.
enum class JoiningType : std::uint8_t { U, C, D, L, R, T };

inline constexpr std::uint8_t kFlagMark = 1;       // General_Category is M*
inline constexpr std::uint8_t kFlagNfcNotYes = 2;  // NFC quick check is "no" or "maybe"
inline constexpr unsigned kBlockShift = 7;
inline constexpr std::uint8_t kViramaClass = 9;

struct Record {
    std::uint8_t combining_class;
    BidiClass bidi;
    JoiningType joining;
    std::uint8_t flags;
};

struct Decomposition {
    char32_t code_point;
    std::uint16_t offset;
    std::uint8_t length;
};

struct Composition {
    char32_t first;
    char32_t second;
    char32_t composite;
};

extern const char* const kUnicodeVersion;
// Every code point below this one has combining class 0 and NFC quick check "yes".
extern const char32_t kQuickCheckLimit;
extern const Record kRecords[];
extern const std::uint16_t kBlockIndex[];
extern const std::uint8_t kBlocks[];
extern const Decomposition kDecompositions[];
extern const std::size_t kDecompositionCount;
extern const char32_t kDecompositionText[];
extern const Composition kCompositions[];
extern const std::size_t kCompositionCount;

inline const Record& record_of(char32_t c) {
    if (c > 0x10FFFF) return kRecords[0];
    const std::size_t block = kBlockIndex[c >> kBlockShift];
    const std::size_t mask = (std::size_t{1} << kBlockShift) - 1;
    return kRecords[kBlocks[(block << kBlockShift) | (c & mask)]];
}

}  // namespace host::url::unicode_data
