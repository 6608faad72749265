/*
 * Converts labels between Unicode and ASCII by recording where each non-ASCII code point is
 * inserted among the others. Both directions walk the same states, a code point n and a position
 * in the string built so far, and each number written counts the states skipped before the next
 * insertion. Encoder and decoder must feed the digit thresholds and the bias adaptation matching
 * values, or later digits are misread.
 */
#include "url/punycode.hpp"

#include <cstdint>
#include <limits>

namespace host::url {
namespace {

constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 0x80;
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
constexpr char kDelimiter = '-';

// Derives the next bias from the delta just coded. The first delta is divided by 700 instead of 2,
// and each pass of the loop divides by 35 and raises the bias by one digit step of 36.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first_time) {
    delta = first_time ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
    if (k <= bias) return kTMin;
    if (k >= bias + kTMax) return kTMax;
    return k - bias;
}

char encode_digit(std::uint32_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

std::optional<std::uint32_t> decode_digit(char ch) {
    if (ch >= 'a' && ch <= 'z') return static_cast<std::uint32_t>(ch - 'a');
    if (ch >= 'A' && ch <= 'Z') return static_cast<std::uint32_t>(ch - 'A');
    if (ch >= '0' && ch <= '9') return static_cast<std::uint32_t>(ch - '0' + 26);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view label) {
    std::string out;
    for (const char32_t c : label)
        if (c < kInitialN) out.push_back(static_cast<char>(c));
    const auto basic = static_cast<std::uint32_t>(out.size());
    if (label.size() >= kMax) return std::nullopt;
    if (basic > 0) out.push_back(kDelimiter);

    std::uint32_t n = kInitialN;
    std::uint32_t delta = 0;
    std::uint32_t bias = kInitialBias;
    std::uint32_t handled = basic;
    while (handled < label.size()) {
        char32_t m = std::numeric_limits<char32_t>::max();
        for (const char32_t c : label)
            if (c >= n && c < m) m = c;
        // Raising n to m skips handled + 1 positions per value; dividing here keeps the product
        // below from overflowing.
        if ((m - n) > (kMax - delta) / (handled + 1)) return std::nullopt;
        delta += (m - n) * (handled + 1);
        n = m;
        for (const char32_t c : label) {
            if (c < n && ++delta == 0) return std::nullopt;
            if (c != n) continue;
            // For "bücher" delta is 124 * 6 + 1 = 745; thresholds 1, 1 and 26 give the digits 10,
            // 21 and 0, so the result is "bcher-kva".
            std::uint32_t q = delta;
            for (std::uint32_t k = kBase;; k += kBase) {
                const std::uint32_t t = threshold(k, bias);
                if (q < t) break;
                out.push_back(encode_digit(t + (q - t) % (kBase - t)));
                q = (q - t) / (kBase - t);
            }
            out.push_back(encode_digit(q));
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        // All positions for n are used up, so the state moves on to position 0 of n + 1.
        ++delta;
        ++n;
    }
    return out;
}

std::optional<std::u32string> punycode_decode(std::string_view encoded) {
    std::u32string out;
    // The last hyphen is the delimiter because the basic part may hold hyphens too. If it is at
    // index 0 it isn't skipped, and then fails as a digit.
    const std::size_t delimiter = encoded.rfind(kDelimiter);
    std::size_t in = 0;
    if (delimiter != std::string_view::npos && delimiter > 0) {
        for (std::size_t i = 0; i < delimiter; ++i) {
            const auto ch = static_cast<unsigned char>(encoded[i]);
            if (ch >= kInitialN) return std::nullopt;
            out.push_back(ch);
        }
        in = delimiter + 1;
    }

    std::uint32_t n = kInitialN;
    std::uint32_t i = 0;
    std::uint32_t bias = kInitialBias;
    while (in < encoded.size()) {
        const std::uint32_t old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = kBase;; k += kBase) {
            if (in >= encoded.size()) return std::nullopt;
            const auto digit = decode_digit(encoded[in++]);
            if (!digit) return std::nullopt;
            if (*digit > (kMax - i) / w) return std::nullopt;
            i += *digit * w;
            const std::uint32_t t = threshold(k, bias);
            if (*digit < t) break;
            if (w > kMax / (kBase - t)) return std::nullopt;
            w *= kBase - t;
        }
        const auto length = static_cast<std::uint32_t>(out.size() + 1);
        // old_i is 0 only for the first number, as each insertion leaves i at 1 or more.
        bias = adapt(i - old_i, length, old_i == 0);
        if (i / length > kMax - n) return std::nullopt;
        // For "bcher-kva", 745 / 6 raises n by 124 to U+00FC, and the remainder 1 is the insert
        // position.
        n += i / length;
        i %= length;
        if (n < kInitialN || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
        out.insert(out.begin() + i, static_cast<char32_t>(n));
        ++i;
    }
    return out;
}

}  // namespace host::url
