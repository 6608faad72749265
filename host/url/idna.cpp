// The URL Standard's domain to ASCII, using ICU's UTS #46 implementation for the
// Unicode work: non-transitional processing with CheckBidi and CheckJoiners, and
// (unless strict) without STD3 rules, CheckHyphens or DNS length checks. ICU always
// reports hyphen and length problems, so those reports are dropped when not strict.
//
// The installed ICU may carry an older IDNA Mapping Table than the web platform uses, so
// the mapping step runs first with the table compiled in (idna_mapping_table.cpp):
// mapped and ignored code points are replaced, disallowed ones fail. ICU then sees
// only already-mapped text, and does normalization, Punycode and the validity checks.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <unicode/uidna.h>

#include "url/code_points.hpp"
#include "url/host.hpp"
#include "url/idna_mapping_table.hpp"
#include "url/utf8.hpp"

namespace host::url {
namespace {

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using IdnaPtr = std::unique_ptr<UIDNA, IdnaCloser>;

// ICU's UTS #46 objects are immutable once opened and safe to share between threads.
const UIDNA* uts46(bool strict) {
    static const IdnaPtr relaxed = [] {
        UErrorCode status = U_ZERO_ERROR;
        return IdnaPtr(uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                           UIDNA_NONTRANSITIONAL_TO_ASCII |
                                           UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                       &status));
    }();
    static const IdnaPtr strict_idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        return IdnaPtr(uidna_openUTS46(UIDNA_USE_STD3_RULES | UIDNA_CHECK_BIDI |
                                           UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                           UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                       &status));
    }();
    return strict ? strict_idna.get() : relaxed.get();
}

std::optional<std::string> map_code_points(std::u32string_view domain);

constexpr std::uint32_t kRelaxedIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                          UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                          UIDNA_ERROR_LEADING_HYPHEN |
                                          UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Unicode ToASCII; nullopt when an error that the chosen parameters care about was recorded.
std::optional<std::string> unicode_to_ascii(const std::string& input, bool strict) {
    const auto mapped = map_code_points(utf8::decode(input));
    if (!mapped) return std::nullopt;
    const std::string& domain = *mapped;
    const UIDNA* idna = uts46(strict);
    if (idna == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4))
        return std::nullopt;
    std::string out(domain.size() * 2 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length = uidna_nameToASCII_UTF8(
            idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
            static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status)) return std::nullopt;
        std::uint32_t errors = info.errors;
        if (!strict) errors &= ~kRelaxedIgnored;
        if (errors != 0) return std::nullopt;
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return std::nullopt;
}

const idna_table::Range& range_of(char32_t c) {
    const idna_table::Range* begin = idna_table::kRanges;
    const idna_table::Range* end = begin + idna_table::kRangeCount;
    const auto* it = std::upper_bound(begin, end, c, [](char32_t value, const idna_table::Range& r) {
        return value < r.first;
    });
    return *(it - 1);  // the first range starts at U+0000
}

// The UTS #46 mapping step; nullopt when a disallowed code point is found.
std::optional<std::string> map_code_points(std::u32string_view domain) {
    std::string out;
    out.reserve(domain.size());
    for (char32_t c : domain) {
        const auto& range = range_of(c);
        switch (range.status) {
            case 'M':
            case 'I':
                out += range.mapping;
                break;
            case 'X':
                return std::nullopt;
            default:  // valid and deviation (kept: processing is non-transitional)
                utf8::append(out, c);
        }
    }
    return out;
}

std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 0x20);
    return out;
}

}  // namespace

std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain_utf8,
                                                        bool be_strict) {
    constexpr ParseError kError{"domain-to-ASCII"};
    // Only scalar values reach ICU: invalid UTF-8 becomes U+FFFD (which IDNA rejects).
    const std::string domain = utf8::encode(utf8::decode(domain_utf8));

    std::optional<std::string> result;
    if (be_strict) {
        result = unicode_to_ascii(domain, true);
        if (!result) return std::unexpected(kError);
        return *std::move(result);
    }
    if (utf8::is_ascii(domain)) {
        // ASCII input is kept (lower-cased) whatever Unicode ToASCII would say of it.
        result = ascii_lowercase(domain);
    } else {
        result = unicode_to_ascii(domain, false);
        if (!result) return std::unexpected(kError);
    }
    if (result->empty()) return std::unexpected(kError);
    for (char ch : *result)
        if (cp::is_forbidden_domain(static_cast<unsigned char>(ch))) return std::unexpected(kError);
    return *std::move(result);
}

}  // namespace host::url
