/*
 * Reduces a suggested download name to a plain file name and derives numbered alternatives from
 * it. The cleaning steps run in a fixed order, because decoding needs repaired UTF-8, the device
 * check needs the leading dots and spaces gone, and the length limit must count an underscore put
 * in front. Shortening and numbering find the extension by the same rule.
 */
#include "core/download/file_name.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "url/utf8.hpp"

namespace host::download {
namespace {

constexpr std::string_view kFallbackName = "Download";
// An extension longer than this is taken as part of the name when shortening.
constexpr std::size_t kMaxExtensionBytes = 16;

bool is_replaced(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return true;
    // Bidirectional formatting: "rechnung<RLO>fdp.exe" must not show as "rechnungexe.pdf".
    if (c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069))
        return true;
    if (c == 0xFEFF) return true;
    return std::u32string_view(U"<>:\"|?*").find(c) != std::u32string_view::npos;
}

bool is_trimmed(char c) {
    return c == ' ' || c == '.';
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The part before the first dot names a device on Windows whatever the extension.
bool is_device_name(std::string_view name) {
    static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
    const std::string stem = lower_ascii(name.substr(0, name.find('.')));
    if (std::ranges::find(kPlain, stem) != kPlain.end()) return true;
    // Matches com1 to com9 and lpt1 to lpt9 only: "com0" fails the digit test and "com10" the
    // length test.
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

// Where the extension starts ("bericht.csv" -> 7, "daten.tar.gz" -> 5), or the size.
std::size_t extension_start(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name.size();
    const std::string stem = lower_ascii(name.substr(0, dot));
    // In "daten.tar.gz" the last dot is at 9 and the stem is "daten.tar", so the result is 9 - 4 =
    // 5. The size test keeps ".tar.gz" from yielding 0, which would leave nothing before the
    // extension.
    if (stem.ends_with(".tar") && stem.size() > 4) return dot - 4;
    return dot;
}

// The longest prefix of `text` of at most `bytes` bytes that ends on a character boundary.
std::string_view prefix_of(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    // text[end] is the first byte cut off; while it is a UTF-8 continuation byte, cutting there
    // would split a character, so the cut moves back.
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string shorten(std::string name) {
    if (name.size() <= kMaxNameBytes) return name;
    const std::size_t ext = extension_start(name);
    std::string_view extension = std::string_view(name).substr(ext);
    if (extension.size() > kMaxExtensionBytes) extension = {};
    // A 300-byte name ending in ".pdf" keeps at most 200 - 4 = 196 bytes before it; an overlong
    // extension counts as 0 here.
    std::string out(prefix_of(name, kMaxNameBytes - extension.size()));
    out.append(extension);
    return out;
}

}  // namespace

std::string safe_file_name(std::string_view suggested) {
    const std::string valid = url::utf8::make_valid(suggested);
    std::string_view last = valid;
    if (const auto slash = last.find_last_of("/\\"); slash != std::string_view::npos)
        last = last.substr(slash + 1);

    std::string name;
    for (std::size_t pos = 0; pos < last.size();) {
        const char32_t c = url::utf8::next(last, pos);
        url::utf8::append(name, is_replaced(c) ? U'_' : c);
    }
    const auto first = name.find_first_not_of(" .");
    if (first == std::string::npos) return std::string(kFallbackName);
    name.erase(0, first);
    while (!name.empty() && is_trimmed(name.back())) name.pop_back();
    if (is_device_name(name)) name.insert(0, "_");
    // The cut can leave a space or dot at the end when no extension is put back, so the trailing
    // trim has to run again afterwards.
    name = shorten(std::move(name));
    while (!name.empty() && is_trimmed(name.back())) name.pop_back();
    return name.empty() ? std::string(kFallbackName) : name;
}

std::string numbered_name(std::string_view name, unsigned n) {
    const std::size_t ext = extension_start(name);
    std::string out(name.substr(0, ext));
    out += " (" + std::to_string(n) + ")";
    out.append(name.substr(ext));
    return out;
}

}  // namespace host::download
