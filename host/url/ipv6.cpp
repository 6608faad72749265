/*
 * Converts between the text of an IPv6 address and its eight 16-bit pieces. The parser walks the
 * bytes with one pointer, writes pieces from the left and remembers where "::" stood; once the
 * input is used up, it moves the pieces after that spot to the right end. The serializer first
 * picks the zero run to shorten, then prints the pieces in lower-case hex. Neither side handles
 * the brackets.
 */
#include "url/ipv6.hpp"

#include <optional>
#include <utility>

#include "url/code_points.hpp"

namespace host::url {
namespace {

std::unexpected<ParseError> fail(std::string_view name) {
    return std::unexpected(ParseError{name});
}

}  // namespace

std::expected<Ipv6Pieces, ParseError> parse_ipv6(std::string_view input) {
    Ipv6Pieces address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    const std::size_t n = input.size();
    // Non-ASCII bytes never match any of the characters looked for, so working on bytes
    // gives the same result as working on code points.
    auto c = [&]() -> char32_t {
        // Reading past the end yields a value that matches no digit or separator, so the lookups
        // below need no bounds checks, and a NUL byte in the input is not mistaken for the end.
        return pointer < n ? static_cast<unsigned char>(input[pointer]) : char32_t{0xFFFFFFFF};
    };
    constexpr char32_t kEof = 0xFFFFFFFF;

    // A leading colon is valid only as part of "::". Counting one piece here means "::" stands for
    // at least one zero piece.
    if (c() == ':') {
        if (pointer + 1 >= n || input[pointer + 1] != ':') return fail("IPv6-invalid-compression");
        pointer += 2;
        ++piece_index;
        compress = piece_index;
    }
    while (c() != kEof) {
        // Tested before anything is stored, which keeps `address[piece_index]` in bounds and
        // rejects a ninth piece.
        if (piece_index == 8) return fail("IPv6-too-many-pieces");
        // The separator after a piece was already consumed below, so a colon seen here is the
        // second one of "::".
        if (c() == ':') {
            if (compress) return fail("IPv6-multiple-compression");
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // Stops after four digits; a fifth digit is neither '.' nor ':' and fails below.
        while (length < 4 && cp::is_ascii_hex_digit(c())) {
            value = value * 0x10 + cp::hex_value(c());
            ++pointer;
            ++length;
        }
        if (c() == '.') {
            if (length == 0) return fail("IPv4-in-IPv6-invalid-code-point");
            // The digits just read as hex were really the first decimal number, so step back and
            // read them again in base 10.
            pointer -= length;
            // The dotted tail fills two pieces, so it can start at index 6 at the latest.
            if (piece_index > 6) return fail("IPv4-in-IPv6-too-many-pieces");
            int numbers_seen = 0;
            while (c() != kEof) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (c() == '.' && numbers_seen < 4)
                        ++pointer;
                    else
                        return fail("IPv4-in-IPv6-invalid-code-point");
                }
                if (!cp::is_ascii_digit(c())) return fail("IPv4-in-IPv6-invalid-code-point");
                while (cp::is_ascii_digit(c())) {
                    const unsigned number = c() - '0';
                    // A digit after a leading zero is refused: "0" is accepted, "01" is not.
                    if (!ipv4_piece)
                        ipv4_piece = number;
                    else if (*ipv4_piece == 0)
                        return fail("IPv4-in-IPv6-invalid-code-point");
                    else
                        ipv4_piece = *ipv4_piece * 10 + number;
                    // Checking after each digit bounds the value, so a long run of digits cannot
                    // overflow.
                    if (*ipv4_piece > 255) return fail("IPv4-in-IPv6-out-of-range-part");
                    ++pointer;
                }
                // Two numbers share one piece: for 192.168, 0xC0 * 0x100 + 0xA8 gives 0xC0A8. The
                // index therefore moves on after the second and fourth number.
                address[piece_index] =
                    static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return fail("IPv4-in-IPv6-too-few-parts");
            // The inner loop ran to the end of the input, so nothing can follow the dotted tail,
            // and its pieces are already stored.
            break;
        } else if (c() == ':') {
            ++pointer;
            // A single trailing colon, as in "1:", is an error; in "1::" the next character is a
            // colon and the loop goes on.
            if (c() == kEof) return fail("IPv6-invalid-code-point");
        } else if (c() != kEof) {
            return fail("IPv6-invalid-code-point");
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    // Swaps the pieces after "::" to the end, last one first. "1::2:3" is read as 1,0,2,3 with
    // `compress` 2 and two swaps: the 3 goes to index 7, the 2 to index 6, and zeros take their
    // places.
    if (compress) {
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return fail("IPv6-too-few-pieces");
    }
    return address;
}

std::string serialize_ipv6(const Ipv6Pieces& address) {
    // Find the first longest run of two or more zero pieces.
    std::optional<std::size_t> longest_index, found_index;
    // Starting at 1 with a strict comparison leaves a single zero piece uncompressed and lets the
    // first of two equally long runs win. A run that reaches the last piece is not closed in the
    // loop, so it is compared afterwards.
    std::size_t longest_size = 1, found_size = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        if (address[i] != 0) {
            if (found_size > longest_size) {
                longest_index = found_index;
                longest_size = found_size;
            }
            found_index.reset();
            found_size = 0;
        } else {
            if (!found_index) found_index = i;
            ++found_size;
        }
    }
    const std::optional<std::size_t> compress =
        found_size > longest_size ? found_index : longest_index;

    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (compress == i) {
            // Past the first piece, the previous one has already written its colon, so one more
            // completes "::". Pieces 1,0,0,0,0,0,0,1 become "1:" + ":" + "1".
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        const unsigned v = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (v >> shift) & 0xF;
            // Skips leading zeros but keeps the last digit, so a zero piece prints as "0".
            if (digit != 0 || started || shift == 0) {
                out.push_back(hex[digit]);
                started = true;
            }
        }
        if (i != 7) out.push_back(':');
    }
    return out;
}

}  // namespace host::url
