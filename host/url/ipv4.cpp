/*
 * Splits a domain on dots and reads the parts as numbers, either to decide whether the host must
 * be an IPv4 address or to compute that address. The check and the parser share the splitter and
 * the single-number reader, and both drop one empty part after a trailing dot. The check looks at
 * the last part alone, so the parser can still fail on a domain that passed it.
 */
#include "url/ipv4.hpp"

#include <optional>
#include <vector>

#include "url/code_points.hpp"

namespace host::url {
namespace {

// Returns one part more than there are dots, so the result is never empty and `back()` is valid
// for the callers. "a..b" gives "a", "" and "b"; the parts are views into `input`.
std::vector<std::string_view> split_on_dot(std::string_view input) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = input.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(input.substr(start));
            return parts;
        }
        parts.push_back(input.substr(start, dot - start));
        start = dot + 1;
    }
}

struct Ipv4Number {
    std::uint64_t value;  // saturates above 2^32: such a part can never be valid
    bool non_decimal;
};

// Clamping here keeps long digit strings from overflowing: even 2^40 * 16 + 15 fits in 64 bits,
// while 2^40 stays above the largest limit, 2^32.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

std::optional<Ipv4Number> parse_ipv4_number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    bool non_decimal = false;
    unsigned radix = 10;
    // The prefixes need two characters, so a lone "0" stays decimal. "0x1F" is read as 31 and
    // "017" as 15.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        non_decimal = true;
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        non_decimal = true;
        input.remove_prefix(1);
        radix = 8;
    }
    // Reached with "0x" alone, which counts as zero.
    if (input.empty()) return Ipv4Number{0, true};
    std::uint64_t value = 0;
    for (char ch : input) {
        unsigned digit = 0;
        if (radix == 16) {
            if (!cp::is_ascii_hex_digit(static_cast<unsigned char>(ch))) return std::nullopt;
            digit = cp::hex_value(static_cast<unsigned char>(ch));
        } else {
            if (!cp::is_ascii_digit(static_cast<unsigned char>(ch))) return std::nullopt;
            digit = static_cast<unsigned>(ch - '0');
            if (digit >= radix) return std::nullopt;
        }
        value = value * radix + digit;
        if (value > kSaturated) value = kSaturated;
    }
    return Ipv4Number{value, non_decimal};
}

}  // namespace

bool ends_in_a_number(std::string_view input) {
    auto parts = split_on_dot(input);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    // A last part made of digits counts even when it is not a valid number: "foo.09" returns true
    // here, then fails in `parse_ipv4` because 9 is no octal digit.
    const std::string_view last = parts.back();
    if (!last.empty()) {
        bool all_digits = true;
        for (char ch : last)
            all_digits = all_digits && cp::is_ascii_digit(static_cast<unsigned char>(ch));
        if (all_digits) return true;
    }
    return parse_ipv4_number(last).has_value();
}

std::expected<std::uint32_t, ParseError> parse_ipv4(std::string_view input) {
    auto parts = split_on_dot(input);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();  // IPv4-empty-part
    if (parts.size() > 4) return std::unexpected(ParseError{"IPv4-too-many-parts"});
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : parts) {
        const auto result = parse_ipv4_number(part);
        if (!result) return std::unexpected(ParseError{"IPv4-non-numeric-part"});
        numbers.push_back(result->value);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::unexpected(ParseError{"IPv4-out-of-range-part"});
    // The last part fills all bytes the earlier parts leave over: 2^32 is the limit for one part,
    // 2^8 for four. There are one to four numbers here, so the shift stays between 8 and 32.
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::unexpected(ParseError{"IPv4-out-of-range-part"});
    std::uint64_t ipv4 = numbers.back();
    // "1.2.3" gives 3 + (1 << 24) + (2 << 16), which is 1.2.0.3.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) out.push_back('.');
    }
    return out;
}

}  // namespace host::url
