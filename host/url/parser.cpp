// The basic URL parser: one loop over the input's code points, driven by the Standard's
// state machine, with or without a base URL and with or without a state override.
#include <cstddef>
#include <string>

#include "url/code_points.hpp"
#include "url/percent_encode.hpp"
#include "url/url.hpp"
#include "url/utf8.hpp"

namespace host::url {
namespace {

// Lies outside the Unicode range, so no decoded character can equal it. `at` returns it for any
// position outside the input.
constexpr char32_t kEof = 0xFFFFFFFF;

// Failure names for state-override runs that the Standard fails without naming a
// validation error: the closest named error where one fits, otherwise "invalid-scheme".
constexpr std::string_view kInvalidScheme = "invalid-scheme";

// Accepts exactly two characters; the '|' form is rewritten to ':' when it becomes the first path
// segment of a file URL.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && cp::is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
           (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}

// The letter must be followed by the end or a delimiter: "C|/x" qualifies, "C|x" does not.
bool starts_with_windows_drive_letter(std::u32string_view s) {
    if (s.size() < 2 || !cp::is_ascii_alpha(s[0]) || (s[1] != ':' && s[1] != '|')) return false;
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (cp::ascii_lower(static_cast<unsigned char>(a[i])) !=
            cp::ascii_lower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The path buffer keeps escapes as written, so an encoded dot, in either letter case, has to be
// recognized here.
bool is_single_dot_segment(std::string_view s) {
    return s == "." || ascii_iequals(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") ||
           ascii_iequals(s, "%2e%2e");
}

// Drops the last segment, but a file URL never loses a lone drive letter: ".." at "/C:" stays at
// "/C:". An empty path is left alone.
void shorten_path(Url& url) {
    if (url.scheme == "file" && url.path.size() == 1 &&
        is_normalized_windows_drive_letter(url.path[0]))
        return;
    if (!url.path.empty()) url.path.pop_back();
}

// Counts the bytes that are not UTF-8 continuation bytes. It serves to turn the length of
// `buffer_` into a number of positions in `input_`, which holds whole code points.
std::size_t code_point_length(std::string_view utf8_text) {
    std::size_t count = 0;
    for (char ch : utf8_text)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
    return count;
}

// Holds the position, the current state and the text collected so far for one run. It writes
// straight into `url_`, so after a failure that object may be half filled; both callers pass a
// local one. The flags and the buffer are set up at construction only, so each run needs a new
// Parser.
class Parser {
  public:
    Parser(std::u32string input, const Url* base, Url& url, std::optional<State> state_override)
        : input_(std::move(input)),
          base_(base),
          url_(url),
          override_(state_override),
          state_(state_override.value_or(State::SchemeStart)) {}

    [[nodiscard]] std::expected<void, ParseError> run();

  private:
    char32_t at(std::ptrdiff_t i) const {
        return i >= 0 && static_cast<std::size_t>(i) < input_.size()
                   ? input_[static_cast<std::size_t>(i)]
                   : kEof;
    }
    char32_t c() const { return at(pointer_); }
    // "remaining starts with": the code points after the pointer.
    bool remaining_starts_with(char32_t a) const { return at(pointer_ + 1) == a; }
    bool remaining_starts_with(char32_t a, char32_t b) const {
        return at(pointer_ + 1) == a && at(pointer_ + 2) == b;
    }
    bool remaining_starts_with_two_hex_digits() const {
        return cp::is_ascii_hex_digit(at(pointer_ + 1)) && cp::is_ascii_hex_digit(at(pointer_ + 2));
    }
    // Includes the current code point, unlike the "remaining" checks, which begin one position
    // later.
    std::u32string_view from_pointer() const {
        const auto p = static_cast<std::size_t>(pointer_ < 0 ? 0 : pointer_);
        return p >= input_.size() ? std::u32string_view() : std::u32string_view(input_).substr(p);
    }
    bool special_backslash(char32_t ch) const { return url_.is_special() && ch == '\\'; }

    static std::unexpected<ParseError> fail(std::string_view name) {
        return std::unexpected(ParseError{name});
    }

    // Needs a non-null `base_`. Path and query are left out because their treatment depends on the
    // state.
    void copy_authority_from_base() {
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.port = base_->port;
    }

    std::u32string input_;
    // Borrowed and possibly null; it must outlive the run.
    const Url* base_;
    Url& url_;
    // When set, the run starts in this state and handles one component, and several states return
    // early instead of moving on.
    std::optional<State> override_;
    State state_;
    std::string buffer_;  // UTF-8
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
    // Signed, because it drops to -1 when a state wants the first code point read again; the step
    // at the end of the loop brings it back to 0.
    std::ptrdiff_t pointer_ = 0;
};

// Each turn hands one code point, or finally `kEof`, to the current state and then advances. A
// state that decrements `pointer_` passes the same code point on to the next state. The end is
// handled as a turn of its own, which is where the last buffer gets stored.
std::expected<void, ParseError> Parser::run() {
    const auto eof_index = static_cast<std::ptrdiff_t>(input_.size());
    for (;;) {
        const char32_t ch = c();
        switch (state_) {
            case State::SchemeStart:
                if (cp::is_ascii_alpha(ch)) {
                    buffer_.push_back(static_cast<char>(cp::ascii_lower(ch)));
                    state_ = State::Scheme;
                } else if (!override_) {
                    // The decrement cancels the advance at the end of the turn, so NoScheme sees
                    // this same code point.
                    state_ = State::NoScheme;
                    --pointer_;
                } else {
                    return fail(kInvalidScheme);
                }
                break;

            case State::Scheme:
                if (cp::is_ascii_alphanumeric(ch) || ch == '+' || ch == '-' || ch == '.') {
                    buffer_.push_back(static_cast<char>(cp::ascii_lower(ch)));
                } else if (ch == ':') {
                    // An override may be refused without an error: the run returns success and
                    // leaves the scheme as it was. This applies to a change between special and
                    // non-special schemes, to "file" with credentials or a port, and to leaving
                    // "file" while the host is empty.
                    if (override_) {
                        if (url_.is_special() != is_special_scheme(buffer_)) return {};
                        if ((url_.includes_credentials() || url_.port) && buffer_ == "file")
                            return {};
                        if (url_.scheme == "file" && url_.host &&
                            url_.host->type == HostType::Empty)
                            return {};
                    }
                    url_.scheme = buffer_;
                    if (override_) {
                        // The port may have become the default of the new scheme: changing http to
                        // https with port 443 drops the port.
                        if (url_.port && url_.port == default_port(url_.scheme)) url_.port.reset();
                        return {};
                    }
                    buffer_.clear();
                    if (url_.scheme == "file") {
                        state_ =
                            State::File;  // special-scheme-missing-following-solidus if no "//"
                    } else if (url_.is_special() && base_ && base_->scheme == url_.scheme) {
                        // With a base of the same special scheme, "http:foo" is read as a relative
                        // reference.
                        state_ = State::SpecialRelativeOrAuthority;
                    } else if (url_.is_special()) {
                        state_ = State::SpecialAuthoritySlashes;
                    } else if (remaining_starts_with('/')) {
                        state_ = State::PathOrAuthority;
                        // Skips the slash just looked at, so PathOrAuthority judges the one after
                        // it.
                        ++pointer_;
                    } else {
                        // With no slash after the colon, as in "mailto:x", the rest is one opaque
                        // string kept in `path[0]`.
                        url_.has_opaque_path = true;
                        url_.path.assign(1, std::string());
                        state_ = State::OpaquePath;
                    }
                } else if (!override_) {
                    // What was collected is not a scheme, as in "foo/bar". Forget it and read the
                    // whole input again as a relative reference.
                    buffer_.clear();
                    state_ = State::NoScheme;
                    pointer_ = -1;  // start over from the first code point
                } else {
                    return fail(kInvalidScheme);
                }
                break;

            case State::NoScheme:
                // A base with an opaque path has no segments to resolve against, so only a
                // fragment can be applied to it: "#b" on "mailto:a" gives "mailto:a#b".
                if (!base_ || (base_->has_opaque_path && ch != '#')) {
                    return fail("missing-scheme-non-relative-URL");
                } else if (base_->has_opaque_path && ch == '#') {
                    url_.scheme = base_->scheme;
                    url_.has_opaque_path = true;
                    url_.path = base_->path;
                    url_.query = base_->query;
                    url_.fragment = std::string();
                    state_ = State::Fragment;
                } else if (base_->scheme != "file") {
                    state_ = State::Relative;
                    --pointer_;
                } else {
                    state_ = State::File;
                    --pointer_;
                }
                break;

            case State::SpecialRelativeOrAuthority:
                if (ch == '/' && remaining_starts_with('/')) {
                    state_ = State::SpecialAuthorityIgnoreSlashes;
                    ++pointer_;
                } else {
                    // A single slash or none after the scheme does not start an authority here, so
                    // the text is resolved against the base.
                    state_ = State::Relative;
                    --pointer_;
                }
                break;

            case State::PathOrAuthority:
                if (ch == '/') {
                    state_ = State::Authority;
                } else {
                    // Just one slash followed the scheme: there is no host, and the path starts
                    // here.
                    state_ = State::Path;
                    --pointer_;
                }
                break;

            case State::Relative:
                // `base_` is set when NoScheme or SpecialRelativeOrAuthority leads here. The
                // scheme must be copied first, because whether a backslash acts as a slash depends
                // on it.
                url_.scheme = base_->scheme;
                if (ch == '/' || special_backslash(ch)) {
                    state_ = State::RelativeSlash;  // a backslash: invalid-reverse-solidus
                } else {
                    copy_authority_from_base();
                    url_.has_opaque_path = base_->has_opaque_path;
                    url_.path = base_->path;
                    url_.query = base_->query;
                    // '?' replaces the base's query and '#' keeps it. At the end of the input
                    // nothing more happens, so an empty reference yields the base without its
                    // fragment.
                    if (ch == '?') {
                        url_.query = std::string();
                        state_ = State::Query;
                    } else if (ch == '#') {
                        url_.fragment = std::string();
                        state_ = State::Fragment;
                    } else if (ch != kEof) {
                        // A relative path replaces the base's last segment and its query: "c" on
                        // "/a/b?q" shortens the path to "/a", and the Path state then adds "c".
                        url_.query.reset();
                        shorten_path(url_);
                        state_ = State::Path;
                        --pointer_;
                    }
                }
                break;

            case State::RelativeSlash:
                if (url_.is_special() && (ch == '/' || ch == '\\')) {
                    state_ = State::SpecialAuthorityIgnoreSlashes;
                } else if (ch == '/') {
                    state_ = State::Authority;
                } else {
                    // A single leading slash keeps the base's authority, but its path is not
                    // copied, so the new path starts from the root.
                    copy_authority_from_base();
                    state_ = State::Path;
                    --pointer_;
                }
                break;

            case State::SpecialAuthoritySlashes:
                if (ch == '/' && remaining_starts_with('/')) {
                    state_ = State::SpecialAuthorityIgnoreSlashes;
                    ++pointer_;
                } else {
                    // Missing slashes are tolerated: without a base, "http:example" still reads
                    // "example" as the host.
                    state_ = State::SpecialAuthorityIgnoreSlashes;
                    --pointer_;
                }
                break;

            case State::SpecialAuthorityIgnoreSlashes:
                if (ch != '/' && ch != '\\') {
                    state_ = State::Authority;
                    --pointer_;
                }
                break;

            case State::Authority:
                if (ch == '@') {
                    // The earlier '@' turned out to belong to the credentials, so it is put back
                    // in encoded form. For "a@b@c" the username is "a" first and then "a%40b".
                    if (at_sign_seen_) buffer_.insert(0, "%40");
                    at_sign_seen_ = true;
                    for (char32_t code_point : utf8::decode(buffer_)) {
                        // Only the first colon separates name from password; later ones are
                        // password text. The flag outlives the buffer, so the split still holds
                        // after a further '@'.
                        if (code_point == ':' && !password_token_seen_) {
                            password_token_seen_ = true;
                            continue;
                        }
                        percent_encode_code_point(
                            password_token_seen_ ? url_.password : url_.username, code_point,
                            EncodeSet::Userinfo);
                    }
                    buffer_.clear();
                } else if (ch == kEof || ch == '/' || ch == '?' || ch == '#' ||
                           special_backslash(ch)) {
                    if (at_sign_seen_ && buffer_.empty()) return fail("host-missing");
                    // The buffer held the host, not credentials. Go back over it and the
                    // delimiter, so that the advance lands on its first code point: with "é" at 7
                    // and '/' at 8, 8 - 2 gives 6 and the next turn reads 7. Counting bytes would
                    // go back too far.
                    pointer_ -= static_cast<std::ptrdiff_t>(code_point_length(buffer_)) + 1;
                    buffer_.clear();
                    state_ = State::Host;
                } else {
                    utf8::append(buffer_, ch);
                }
                break;

            case State::Host:
            case State::Hostname:
                if (override_ && url_.scheme == "file") {
                    // File hosts follow their own rules, so an override on a file URL is passed on
                    // with the same code point.
                    --pointer_;
                    state_ = State::FileHost;
                } else if (ch == ':' && !inside_brackets_) {
                    // A port needs a host in front of it. Colons inside brackets belong to an IPv6
                    // address and do not reach this branch.
                    if (buffer_.empty()) return fail("host-missing");
                    // A hostname override must not touch the port, so a colon ends it with an
                    // error.
                    if (override_ == State::Hostname) return fail("host-invalid-code-point");
                    auto parsed = parse_host(buffer_, !url_.is_special());
                    if (!parsed) return std::unexpected(parsed.error());
                    url_.host = *std::move(parsed);
                    buffer_.clear();
                    state_ = State::Port;
                } else if (ch == kEof || ch == '/' || ch == '?' || ch == '#' ||
                           special_backslash(ch)) {
                    // Leaves the delimiter for PathStart to examine.
                    --pointer_;
                    if (url_.is_special() && buffer_.empty()) return fail("host-missing");
                    if (override_ && buffer_.empty() && (url_.includes_credentials() || url_.port))
                        return fail("host-missing");
                    auto parsed = parse_host(buffer_, !url_.is_special());
                    if (!parsed) return std::unexpected(parsed.error());
                    url_.host = *std::move(parsed);
                    buffer_.clear();
                    state_ = State::PathStart;
                    if (override_) return {};
                } else {
                    // Brackets are only tracked here, to tell an IPv6 colon from the port
                    // separator; whether they are well placed is left to `parse_host`.
                    if (ch == '[') inside_brackets_ = true;
                    if (ch == ']') inside_brackets_ = false;
                    utf8::append(buffer_, ch);
                }
                break;

            case State::Port:
                if (cp::is_ascii_digit(ch)) {
                    buffer_.push_back(static_cast<char>(ch));
                } else if (ch == kEof || ch == '/' || ch == '?' || ch == '#' ||
                           special_backslash(ch) || override_) {
                    if (!buffer_.empty()) {
                        std::uint32_t port = 0;
                        for (char digit : buffer_) {
                            port = port * 10 + static_cast<std::uint32_t>(digit - '0');
                            // Checked after each digit, so a long number fails before the 32-bit
                            // value can overflow.
                            if (port > 0xFFFF) return fail("port-out-of-range");
                        }
                        if (default_port(url_.scheme) == port)
                            url_.port.reset();
                        else
                            url_.port = static_cast<std::uint16_t>(port);
                        // The path segments are collected in the same buffer, so the digits must
                        // be gone before the state changes.
                        buffer_.clear();
                        if (override_) return {};
                    }
                    // Reached with an override when no digit was read at all.
                    if (override_) return fail("port-invalid");
                    state_ = State::PathStart;
                    --pointer_;
                } else {
                    return fail("port-invalid");
                }
                break;

            case State::File:
                url_.scheme = "file";
                // A file URL has an empty host instead of none; the branches below replace it when
                // a host is inherited or parsed.
                url_.host = Host{};
                if (ch == '/' || ch == '\\') {
                    state_ = State::FileSlash;
                } else if (base_ && base_->scheme == "file") {
                    url_.host = base_->host;
                    url_.has_opaque_path = base_->has_opaque_path;
                    url_.path = base_->path;
                    url_.query = base_->query;
                    if (ch == '?') {
                        url_.query = std::string();
                        state_ = State::Query;
                    } else if (ch == '#') {
                        url_.fragment = std::string();
                        state_ = State::Fragment;
                    } else if (ch != kEof) {
                        // As in the Relative state, a new path drops the base's query and last
                        // segment. A drive letter in the input, as in "C|/x", discards the base's
                        // whole path instead.
                        url_.query.reset();
                        if (!starts_with_windows_drive_letter(from_pointer())) {
                            shorten_path(url_);
                        } else {
                            url_.path.clear();  // file-invalid-Windows-drive-letter
                        }
                        state_ = State::Path;
                        --pointer_;
                    }
                } else {
                    state_ = State::Path;
                    --pointer_;
                }
                break;

            case State::FileSlash:
                if (ch == '/' || ch == '\\') {
                    state_ = State::FileHost;
                } else {
                    if (base_ && base_->scheme == "file") {
                        url_.host = base_->host;
                        if (!starts_with_windows_drive_letter(from_pointer()) &&
                            !base_->has_opaque_path && !base_->path.empty() &&
                            is_normalized_windows_drive_letter(base_->path[0]))
                            url_.path.push_back(base_->path[0]);
                    }
                    state_ = State::Path;
                    --pointer_;
                }
                break;

            case State::FileHost:
                if (ch == kEof || ch == '/' || ch == '\\' || ch == '?' || ch == '#') {
                    --pointer_;
                    if (!override_ && is_windows_drive_letter(buffer_)) {
                        // file-invalid-Windows-drive-letter-host: the buffer becomes the path's
                        // first segment.
                        state_ = State::Path;
                    } else if (buffer_.empty()) {
                        url_.host = Host{};
                        if (override_) return {};
                        state_ = State::PathStart;
                    } else {
                        auto parsed = parse_host(buffer_, !url_.is_special());
                        if (!parsed) return std::unexpected(parsed.error());
                        if (parsed->type == HostType::Domain && parsed->serialized == "localhost")
                            *parsed = Host{};
                        url_.host = *std::move(parsed);
                        if (override_) return {};
                        buffer_.clear();
                        state_ = State::PathStart;
                    }
                } else {
                    utf8::append(buffer_, ch);
                }
                break;

            case State::PathStart:
                if (url_.is_special()) {
                    state_ = State::Path;
                    if (ch != '/' && ch != '\\') --pointer_;
                } else if (!override_ && ch == '?') {
                    url_.query = std::string();
                    state_ = State::Query;
                } else if (!override_ && ch == '#') {
                    url_.fragment = std::string();
                    state_ = State::Fragment;
                } else if (ch != kEof) {
                    state_ = State::Path;
                    // The leading slash is consumed, since segments are stored without it; any
                    // other character is handed to the Path state as the start of a segment.
                    if (ch != '/') --pointer_;
                } else if (override_ && !url_.host) {
                    url_.path.emplace_back();
                }
                break;

            case State::Path:
                // With an override, '?' and '#' do not end the path; they fall to the last branch
                // and are encoded as path characters.
                if (ch == kEof || ch == '/' || special_backslash(ch) ||
                    (!override_ && (ch == '?' || ch == '#'))) {
                    const bool slash = ch == '/' || special_backslash(ch);
                    // A dot segment at the very end leaves an empty segment, which keeps the
                    // trailing slash: "/a/b/.." shortens to "/a" and then becomes "/a/". When a
                    // slash follows, the next segment does that job, so nothing is added.
                    if (is_double_dot_segment(buffer_)) {
                        shorten_path(url_);
                        if (!slash) url_.path.emplace_back();
                    } else if (is_single_dot_segment(buffer_) && !slash) {
                        url_.path.emplace_back();
                    } else if (!is_single_dot_segment(buffer_)) {
                        // Stores "C|" as "C:", but only as the first segment of a file URL, the
                        // one place where `shorten_path` protects it.
                        if (url_.scheme == "file" && url_.path.empty() &&
                            is_windows_drive_letter(buffer_))
                            buffer_[1] = ':';
                        url_.path.push_back(std::move(buffer_));
                    }
                    // The buffer may have been moved from, so it is reset before the next segment
                    // is collected.
                    buffer_.clear();
                    if (ch == '?') {
                        url_.query = std::string();
                        state_ = State::Query;
                    }
                    if (ch == '#') {
                        url_.fragment = std::string();
                        state_ = State::Fragment;
                    }
                } else {
                    percent_encode_code_point(buffer_, ch, EncodeSet::Path);
                }
                break;

            case State::OpaquePath:
                // The code below writes to `path[0]`, so make sure it exists even when a run
                // starts in this state.
                if (!url_.has_opaque_path || url_.path.size() != 1) {
                    url_.has_opaque_path = true;
                    url_.path.assign(1, std::string());
                }
                if (ch == '?') {
                    url_.query = std::string();
                    state_ = State::Query;
                } else if (ch == '#') {
                    url_.fragment = std::string();
                    state_ = State::Fragment;
                } else if (ch == ' ') {
                    // A space right before '?' or '#' is encoded; other spaces are kept as they
                    // are.
                    if (remaining_starts_with('?') || remaining_starts_with('#'))
                        url_.path[0] += "%20";
                    else
                        url_.path[0].push_back(' ');
                } else if (ch != kEof) {
                    percent_encode_code_point(url_.path[0], ch, EncodeSet::C0Control);
                }
                break;

            case State::Query:
                // The query is collected raw and encoded in one go when it ends, with a set that
                // depends on whether the scheme is special. With an override '#' is plain query
                // text.
                if ((!override_ && ch == '#') || ch == kEof) {
                    const EncodeSet set =
                        url_.is_special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
                    // The text is appended to what is already there. The states that lead here set
                    // the query to "" first, so nothing of a base's query remains in front.
                    if (!url_.query) url_.query = std::string();
                    *url_.query += percent_encode(buffer_, set);
                    buffer_.clear();
                    if (ch == '#') {
                        url_.fragment = std::string();
                        state_ = State::Fragment;
                    }
                } else if (ch != kEof) {
                    utf8::append(buffer_, ch);
                }
                break;

            case State::Fragment:
                if (ch != kEof) {
                    // Only needed when the run starts in this state, since the transitions to it
                    // set the fragment themselves. New text is appended to an existing fragment.
                    if (!url_.fragment) url_.fragment = std::string();
                    percent_encode_code_point(*url_.fragment, ch, EncodeSet::Fragment);
                }
                break;
        }
        // Tested after the state has run and perhaps stepped back: a state that gave `kEof` back
        // stands before the end, so the next state still gets its turn with it.
        if (pointer_ >= eof_index) break;
        ++pointer_;
    }
    return {};
}

// Tabs and newlines are removed everywhere, also inside the text, so "ht\ntp:" reads as "http:".
// Trimming at the ends also covers spaces and other control characters and is done only on
// request.
std::u32string trimmed_code_points(std::string_view input, bool trim_c0_and_space) {
    std::u32string text = utf8::decode(input);
    if (trim_c0_and_space) {
        std::size_t begin = 0, end = text.size();
        while (begin < end && cp::is_c0_control_or_space(text[begin])) ++begin;
        while (end > begin && cp::is_c0_control_or_space(text[end - 1])) --end;
        text = text.substr(begin, end - begin);
    }
    std::erase_if(text, [](char32_t c) { return cp::is_ascii_tab_or_newline(c); });
    return text;
}

}  // namespace

// `base` may be null, and then a relative reference fails. `href` is filled last, because it is
// computed from the finished components.
std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
    Url url;
    Parser parser(trimmed_code_points(input, true), base, url, std::nullopt);
    auto result = parser.run();
    if (!result) return std::unexpected(result.error());
    url.href = url.serialize();
    return url;
}

// Runs on a copy, so on failure `url` keeps its old value. There is no base, and leading or
// trailing spaces are kept as part of the value.
std::expected<void, ParseError> parse_with_override(std::string_view input, Url& url,
                                                    State state_override) {
    Url working = url;
    Parser parser(trimmed_code_points(input, false), nullptr, working, state_override);
    auto result = parser.run();
    if (!result) return result;
    // Also runs when the parser refused the change without an error; `href` is then rebuilt from
    // the unchanged parts.
    working.href = working.serialize();
    url = std::move(working);
    return {};
}

}  // namespace host::url
