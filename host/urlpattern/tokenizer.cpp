/*
 * Splits pattern text into tokens in one pass from left to right. The text is decoded first, and
 * scanning works on code point positions; these become byte offsets when a token is stored. The
 * main loop reads one code point, lets it pick the token type and stores the token, which also
 * moves the start position on. Errors go through a single function that either stops the run or
 * stores an invalid token and lets the loop continue.
 */
#include "urlpattern/tokenizer.hpp"

#include "urlpattern/unicode.hpp"

namespace host::urlpattern {

namespace {

bool is_ascii(char32_t c) {
    return c < 0x80;
}

class Tokenizer {
  public:
    Tokenizer(std::string_view input, TokenizePolicy policy)
        : input_(input), decoded_(unicode::decode(input)), policy_(policy) {}

    [[nodiscard]] std::expected<std::vector<Token>, CompileError> run() {
        const std::size_t length = decoded_.code_points.size();
        while (index_ < length) {
            // Reading restarts from index_ each time, because scanning a name reads one code point
            // too far.
            seek_and_get_next(index_);
            if (cp_ == U'*') {
                add_token_default(TokenType::Asterisk);
                continue;
            }
            if (cp_ == U'+' || cp_ == U'?') {
                add_token_default(TokenType::OtherModifier);
                continue;
            }
            if (cp_ == U'\\') {
                // There is no next code point to escape, so this check has to come before
                // get_next().
                if (index_ == length - 1) {
                    if (!tokenizing_error(next_index_, index_, "a pattern cannot end with '\\'"))
                        return std::unexpected(error_);
                    continue;
                }
                // The value is the escaped code point without its backslash, while the token's
                // index still points at the backslash.
                const std::size_t escaped_index = next_index_;
                get_next();
                add_token_default_length(TokenType::EscapedChar, next_index_, escaped_index);
                continue;
            }
            if (cp_ == U'{') {
                add_token_default(TokenType::Open);
                continue;
            }
            if (cp_ == U'}') {
                add_token_default(TokenType::Close);
                continue;
            }
            if (cp_ == U':') {
                std::size_t name_position = next_index_;
                const std::size_t name_start = name_position;
                // name_position moves on only after a code point is accepted, so it ends just past
                // the name. In ":id/" it stops at the '/', which is then read again as its own
                // token.
                while (name_position < length) {
                    seek_and_get_next(name_position);
                    const bool first = name_position == name_start;
                    if (!unicode::is_valid_name_code_point(cp_, first)) break;
                    name_position = next_index_;
                }
                // Nothing was accepted, as in ":1" or a final ':'. Under the lenient policy the
                // ':' alone becomes invalid and scanning goes on right behind it.
                if (name_position <= name_start) {
                    if (!tokenizing_error(name_start, index_,
                                          "':' must be followed by a group name"))
                        return std::unexpected(error_);
                    continue;
                }
                add_token_default_length(TokenType::Name, name_position, name_start);
                continue;
            }
            if (cp_ == U'(') {
                if (!regexp()) return std::unexpected(error_);
                continue;
            }
            add_token_default(TokenType::Char);
        }
        // Here index_ equals the length; the extra last entry in the offsets list makes this
        // lookup valid and gives the total byte length.
        add_token_default_length(TokenType::End, index_, index_);
        return std::move(tokens_);
    }

  private:
    // Returns false when a strict-policy error ends tokenizing.
    bool regexp() {
        const std::size_t length = decoded_.code_points.size();
        // Counts open parentheses, the outer one included. On failure just that outer '(' is
        // reported, so the lenient policy goes on with the text inside as ordinary tokens.
        int depth = 1;
        std::size_t regexp_position = next_index_;
        const std::size_t regexp_start = regexp_position;
        bool error = false;
        const char* reason = "";
        while (regexp_position < length) {
            seek_and_get_next(regexp_position);
            if (!is_ascii(cp_)) {
                error = true;
                reason = "a regular expression group may contain only ASCII characters";
                break;
            }
            if (regexp_position == regexp_start && cp_ == U'?') {
                error = true;
                reason = "a regular expression group cannot start with '?'";
                break;
            }
            // The escaped code point is stepped over unexamined apart from the ASCII check, so
            // "\)" does not close the group.
            if (cp_ == U'\\') {
                if (regexp_position == length - 1) {
                    error = true;
                    reason = "a regular expression group cannot end with '\\'";
                    break;
                }
                get_next();
                if (!is_ascii(cp_)) {
                    error = true;
                    reason = "a regular expression group may contain only ASCII characters";
                    break;
                }
                regexp_position = next_index_;
                continue;
            }
            if (cp_ == U')') {
                --depth;
                if (depth == 0) {
                    regexp_position = next_index_;
                    break;
                }
            } else if (cp_ == U'(') {
                ++depth;
                // A '(' at the very end has no following code point, and the look-ahead below
                // would read past the list.
                if (regexp_position == length - 1) {
                    error = true;
                    reason = "unbalanced '(' in a regular expression group";
                    break;
                }
                // Looks one code point ahead for the required '?', then restores the position so
                // that the '?' is scanned normally.
                const std::size_t temporary_position = next_index_;
                get_next();
                if (cp_ != U'?') {
                    error = true;
                    reason =
                        "nested capturing groups are not allowed in a regular expression group";
                    break;
                }
                next_index_ = temporary_position;
            }
            regexp_position = next_index_;
        }
        if (error) return tokenizing_error(regexp_start, index_, reason);
        if (depth != 0)
            return tokenizing_error(regexp_start, index_,
                                    "unbalanced '(' in a regular expression group");
        // regexp_position is one past the ')', which must not count. For "(ab)c" it is 4 and the
        // start is 1, so the length is 4 - 1 - 1 = 2.
        const std::size_t regexp_length = regexp_position - regexp_start - 1;
        if (regexp_length == 0)
            return tokenizing_error(regexp_start, index_, "empty regular expression group '()'");
        add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
        return true;
    }

    void get_next() {
        cp_ = decoded_.code_points[next_index_];
        ++next_index_;
    }

    void seek_and_get_next(std::size_t index) {
        next_index_ = index;
        get_next();
    }

    // Takes code point positions and cuts the value by byte offsets. In "é:a" the ':' is code
    // point 1 but byte 2. index_ is still the token's start when its offset is read, so it must be
    // updated last.
    void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                   std::size_t value_length) {
        const std::size_t begin = decoded_.offsets[value_position];
        const std::size_t end = decoded_.offsets[value_position + value_length];
        tokens_.push_back(
            Token{type, decoded_.offsets[index_], std::string(input_.substr(begin, end - begin))});
        index_ = next_position;
    }

    // Fits tokens whose value reaches right up to the next token; a group's closing parenthesis
    // does not allow that.
    void add_token_default_length(TokenType type, std::size_t next_position,
                                  std::size_t value_position) {
        add_token(type, next_position, value_position, next_position - value_position);
    }

    void add_token_default(TokenType type) { add_token_default_length(type, next_index_, index_); }

    // Strict stores the message and returns false, and the caller must then return error_. Lenient
    // returns true after moving index_ past the bad text. The position in the message counts code
    // points, unlike a token's index.
    bool tokenizing_error(std::size_t next_position, std::size_t value_position,
                          const char* reason) {
        if (policy_ == TokenizePolicy::Strict) {
            error_.message = "invalid pattern \"" + std::string(input_) + "\": " + reason +
                             " (at character " + std::to_string(value_position) + ")";
            return false;
        }
        add_token_default_length(TokenType::InvalidChar, next_position, value_position);
        return true;
    }

    std::string_view input_;
    unicode::Decoded decoded_;
    TokenizePolicy policy_;
    std::vector<Token> tokens_;
    // index_ is where the current token starts, next_index_ the next code point to read.
    std::size_t index_ = 0;
    std::size_t next_index_ = 0;
    char32_t cp_ = 0;
    CompileError error_;
};

}  // namespace

std::expected<std::vector<Token>, CompileError> tokenize(std::string_view input,
                                                         TokenizePolicy policy) {
    return Tokenizer(input, policy).run();
}

}  // namespace host::urlpattern
