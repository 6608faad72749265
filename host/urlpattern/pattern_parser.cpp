/*
 * Turns one component's pattern text into a list of parts and writes such a list back as pattern
 * text. Parsing tokenizes the whole input first, then walks the tokens once: plain characters
 * gather in a pending buffer, and a name, group, wildcard or modified brace group first flushes
 * that buffer as one fixed part, then adds its own. The first error ends the run and no partial
 * list is returned. The generator goes the other way and looks at each part's neighbours, adding
 * braces or backslashes where the bare text would parse into different parts.
 */
#include "urlpattern/pattern_parser.hpp"

#include <cstddef>
#include <vector>

#include "urlpattern/tokenizer.hpp"
#include "urlpattern/unicode.hpp"

namespace host::urlpattern {

namespace {

constexpr std::string_view kFullWildcardRegexp = ".*";

bool is_regexp_syntax_char(char c) {
    switch (c) {
        case '.':
        case '+':
        case '*':
        case '?':
        case '^':
        case '$':
        case '{':
        case '}':
        case '(':
        case ')':
        case '[':
        case ']':
        case '|':
        case '/':
        case '\\':
            return true;
        default:
            return false;
    }
}

// Builds the regexp text that stands for "one or more characters up to the delimiter". Delimiter
// '/' gives "[^\/]+?", while '\0' means no delimiter and gives "[^]+?". Parser and generator both
// use this text, and the parser recognizes a segment wildcard by comparing with it, so the
// spelling must stay the same for both.
std::string segment_wildcard_regexp(const ComponentOptions& options) {
    std::string result = "[^";
    if (options.delimiter != '\0') {
        if (is_regexp_syntax_char(options.delimiter)) result.push_back('\\');
        result.push_back(options.delimiter);
    }
    result += "]+?";
    return result;
}

std::string_view token_description(TokenType type) {
    switch (type) {
        case TokenType::Open:
            return "'{'";
        case TokenType::Close:
            return "'}'";
        case TokenType::Regexp:
            return "a regular expression group";
        case TokenType::Name:
            return "a named group";
        case TokenType::Char:
            return "a character";
        case TokenType::EscapedChar:
            return "an escaped character";
        case TokenType::OtherModifier:
            return "a modifier";
        case TokenType::Asterisk:
            return "'*'";
        case TokenType::End:
            return "the end of the pattern";
        case TokenType::InvalidChar:
            return "an invalid character";
    }
    return "a token";
}

// Serves a single run(), which moves the finished parts out. It keeps a view of the input and
// references to the options and callback, so those must outlive it.
class PatternParser {
  public:
    PatternParser(std::string_view input, const ComponentOptions& options,
                  const EncodingCallback& encode)
        : input_(input),
          options_(options),
          encode_(encode),
          segment_wildcard_(segment_wildcard_regexp(options)) {}

    [[nodiscard]] std::expected<PartList, CompileError> run() {
        auto tokens = tokenize(input_, TokenizePolicy::Strict);
        if (!tokens) return std::unexpected(tokens.error());
        tokens_ = std::move(*tokens);

        while (index_ < tokens_.size()) {
            // The order matters: a character directly before a name or group may be its prefix, as
            // '/' is in "/:id". If neither follows, the consumed character is still held in
            // char_token and becomes fixed text further down.
            const Token* char_token = try_consume(TokenType::Char);
            const Token* name_token = try_consume(TokenType::Name);
            const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
            if (name_token != nullptr || regexp_or_wildcard != nullptr) {
                std::string prefix = char_token != nullptr ? char_token->value : std::string();
                // The character stays a prefix just when it is the single byte set in the options.
                // Otherwise it joins the fixed text: with prefix '/', "a:id" gives fixed text "a"
                // and a part with an empty prefix. A multi-byte character fails the size test.
                if (!prefix.empty() && !(prefix.size() == 1 && options_.prefix != '\0' &&
                                         prefix[0] == options_.prefix)) {
                    pending_fixed_ += prefix;
                    prefix.clear();
                }
                if (auto r = maybe_add_part_from_pending(); !r) return std::unexpected(r.error());
                const Token* modifier_token = try_consume_modifier();
                if (auto r = add_part(prefix, name_token, regexp_or_wildcard, "", modifier_token);
                    !r)
                    return std::unexpected(r.error());
                continue;
            }
            const Token* fixed_token = char_token;
            if (fixed_token == nullptr) fixed_token = try_consume(TokenType::EscapedChar);
            if (fixed_token != nullptr) {
                pending_fixed_ += fixed_token->value;
                continue;
            }
            // A brace group is text, then an optional name and matcher, then text, then '}'. The
            // pending text is not flushed here, because add_part() may still merge a plain group
            // into it.
            if (try_consume(TokenType::Open) != nullptr) {
                std::string prefix = consume_text();
                name_token = try_consume(TokenType::Name);
                regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
                std::string suffix = consume_text();
                if (auto r = consume_required(TokenType::Close); !r)
                    return std::unexpected(r.error());
                const Token* modifier_token = try_consume_modifier();
                if (auto r =
                        add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier_token);
                    !r)
                    return std::unexpected(r.error());
                continue;
            }
            // Reached at the End token or at a token that cannot start anything here, such as a
            // stray '}' or '+'. The second kind fails in consume_required(); consuming End moves
            // the index past the list and stops the loop.
            if (auto r = maybe_add_part_from_pending(); !r) return std::unexpected(r.error());
            if (auto r = consume_required(TokenType::End); !r) return std::unexpected(r.error());
        }
        return std::move(parts_);
    }

  private:
    // Advances only on a match; a null result leaves the position unchanged, so callers can try
    // one type after another. The returned pointer refers into tokens_, which must not be changed
    // while parsing.
    const Token* try_consume(TokenType type) {
        if (index_ >= tokens_.size()) return nullptr;
        const Token& next = tokens_[index_];
        if (next.type != type) return nullptr;
        ++index_;
        return &next;
    }

    const Token* try_consume_modifier() {
        if (const Token* t = try_consume(TokenType::OtherModifier)) return t;
        return try_consume(TokenType::Asterisk);
    }

    // After a name, '*' is left for try_consume_modifier(): ":id*" is a repeated name, not a name
    // and a wildcard. Without a name, the first '*' of "**" is the wildcard and the second its
    // modifier.
    const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
        const Token* t = try_consume(TokenType::Regexp);
        if (name_token == nullptr && t == nullptr) t = try_consume(TokenType::Asterisk);
        return t;
    }

    [[nodiscard]] std::expected<void, CompileError> consume_required(TokenType type) {
        if (try_consume(type) != nullptr) return {};
        std::string message = "invalid pattern \"" + std::string(input_) + "\": expected " +
                              std::string(token_description(type));
        if (index_ < tokens_.size()) {
            message += " but found " + std::string(token_description(tokens_[index_].type));
            if (tokens_[index_].type != TokenType::End)
                message += " '" + tokens_[index_].value + "'";
            message += " at byte " + std::to_string(tokens_[index_].index);
        }
        return std::unexpected(CompileError{std::move(message)});
    }

    // Joins plain and escaped characters until some other token comes up. The result may be empty
    // and is not yet encoded.
    std::string consume_text() {
        std::string result;
        while (true) {
            const Token* t = try_consume(TokenType::Char);
            if (t == nullptr) t = try_consume(TokenType::EscapedChar);
            if (t == nullptr) break;
            result += t->value;
        }
        return result;
    }

    // Empty text skips the callback, so a canonicalizer is not asked to judge a missing prefix or
    // suffix.
    [[nodiscard]] std::expected<std::string, CompileError> encode(std::string_view text) const {
        if (text.empty()) return std::string();
        return encode_(text);
    }

    // Encodes the collected text as one piece, so the callback sees "abc" and not three single
    // characters. With nothing pending it adds no part and succeeds.
    [[nodiscard]] std::expected<void, CompileError> maybe_add_part_from_pending() {
        if (pending_fixed_.empty()) return {};
        auto encoded = encode(pending_fixed_);
        if (!encoded) return std::unexpected(encoded.error());
        pending_fixed_.clear();
        parts_.push_back(
            Part{PartType::FixedText, std::move(*encoded), Modifier::None, {}, {}, {}});
        return {};
    }

    [[nodiscard]] std::expected<void, CompileError> add_part(const std::string& prefix,
                                                             const Token* name_token,
                                                             const Token* regexp_or_wildcard,
                                                             const std::string& suffix,
                                                             const Token* modifier_token) {
        Modifier modifier = Modifier::None;
        if (modifier_token != nullptr) {
            // The token type alone is not enough, since '?' and '+' share OtherModifier; the
            // token's text decides.
            if (modifier_token->value == "?")
                modifier = Modifier::Optional;
            else if (modifier_token->value == "*")
                modifier = Modifier::ZeroOrMore;
            else if (modifier_token->value == "+")
                modifier = Modifier::OneOrMore;
        }
        // The suffix needs no handling here: with no name or matcher in between, the first
        // consume_text() has already taken the text up to the brace, leaving the suffix empty.
        if (name_token == nullptr && regexp_or_wildcard == nullptr && modifier == Modifier::None) {
            // A plain "{text}" group merges with the surrounding fixed text.
            pending_fixed_ += prefix;
            return {};
        }
        // From here on the group stands apart, so earlier text has to go in first to keep the
        // order. This holds even for an empty group: "a{}b" gives one part "ab", but "a{}?b" gives
        // "a" and "b".
        if (auto r = maybe_add_part_from_pending(); !r) return r;
        if (name_token == nullptr && regexp_or_wildcard == nullptr) {
            // "{text}?" and the like: fixed text with a modifier stands alone.
            if (prefix.empty()) return {};
            auto encoded = encode(prefix);
            if (!encoded) return std::unexpected(encoded.error());
            parts_.push_back(Part{PartType::FixedText, std::move(*encoded), modifier, {}, {}, {}});
            return {};
        }
        std::string regexp_value;
        if (regexp_or_wildcard == nullptr)
            regexp_value = segment_wildcard_;
        else if (regexp_or_wildcard->type == TokenType::Asterisk)
            regexp_value = kFullWildcardRegexp;
        else
            regexp_value = regexp_or_wildcard->value;

        PartType type = PartType::Regexp;
        // Types are settled by the regexp text and not by the token, so "(.*)" becomes the same
        // part type as "*", and a hand-written segment expression the same as a bare name. The
        // value is cleared because the type already says it.
        if (regexp_value == segment_wildcard_) {
            type = PartType::SegmentWildcard;
            regexp_value.clear();
        } else if (regexp_value == kFullWildcardRegexp) {
            type = PartType::FullWildcard;
            regexp_value.clear();
        }

        std::string name;
        if (name_token != nullptr) {
            name = name_token->value;
        } else {
            name = std::to_string(next_numeric_name_);
            ++next_numeric_name_;
        }
        // Fixed parts carry an empty name and so cannot match here, since a group's name is not
        // empty.
        for (const Part& part : parts_) {
            if (part.name == name) {
                return std::unexpected(CompileError{"invalid pattern \"" + std::string(input_) +
                                                    "\": the group name \"" + name +
                                                    "\" is used twice"});
            }
        }
        // Prefix and suffix are encoded separately, while the regexp value goes into the part as
        // written. Both encodings must succeed before the part is added.
        auto encoded_prefix = encode(prefix);
        if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
        auto encoded_suffix = encode(suffix);
        if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
        parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name),
                              std::move(*encoded_prefix), std::move(*encoded_suffix)});
        return {};
    }

    std::string_view input_;
    const ComponentOptions& options_;
    const EncodingCallback& encode_;
    std::string segment_wildcard_;
    // Filled once at the start of run(); the Token pointers handed around during parsing point
    // into it.
    std::vector<Token> tokens_;
    PartList parts_;
    // Raw fixed text not yet encoded or added; it belongs before the next part in the list.
    std::string pending_fixed_;
    std::size_t index_ = 0;
    unsigned next_numeric_name_ = 0;
};

std::string_view modifier_string(Modifier modifier) {
    switch (modifier) {
        case Modifier::ZeroOrMore:
            return "*";
        case Modifier::Optional:
            return "?";
        case Modifier::OneOrMore:
            return "+";
        case Modifier::None:
            return "";
    }
    return "";
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Asks whether the text would lengthen a name written just before it, hence the check for a
// continuing character and not a starting one: "1" counts, though no name can begin with it.
bool starts_with_name_code_point(std::string_view text) {
    if (text.empty()) return false;
    return unicode::is_valid_name_code_point(unicode::code_point_at(text, 0), false);
}

// A '\0' option means that no prefix character is set, so it matches nothing.
bool ends_with(std::string_view text, char c) {
    return c != '\0' && !text.empty() && text.back() == c;
}

}  // namespace

std::expected<PartList, CompileError> parse_pattern_string(std::string_view input,
                                                           const ComponentOptions& options,
                                                           const EncodingCallback& encode) {
    return PatternParser(input, options, encode).run();
}

std::string escape_pattern_string(std::string_view input) {
    std::string result;
    result.reserve(input.size());
    // Working byte by byte is enough for UTF-8, because bytes of multi-byte characters are 0x80 or
    // higher and cannot equal one of these ASCII signs.
    for (const char c : input) {
        switch (c) {
            case '+':
            case '*':
            case '?':
            case ':':
            case '{':
            case '}':
            case '(':
            case ')':
            case '\\':
                result.push_back('\\');
                break;
            default:
                break;
        }
        result.push_back(c);
    }
    return result;
}

std::string generate_pattern_string(const PartList& parts, const ComponentOptions& options) {
    std::string result;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        const Part& part = parts[index];
        const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
        const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
        if (part.type == PartType::FixedText) {
            if (part.modifier == Modifier::None) {
                result += escape_pattern_string(part.value);
                continue;
            }
            // A modifier needs braces to cover the whole text: optional "ab" is written "{ab}?".
            result += '{';
            result += escape_pattern_string(part.value);
            result += '}';
            result += modifier_string(part.modifier);
            continue;
        }
        // Names that start with a digit were assigned by the parser. They are left out of the
        // text, and parsing it again numbers the parts anew.
        const bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
        const bool prefix_is_option =
            part.prefix.size() == 1 && options.prefix != '\0' && part.prefix[0] == options.prefix;
        // Braces are needed for a suffix, or for a prefix the parser would not attach by itself.
        // With option '/', prefix "/" can be written bare as in "/:id".
        bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && !prefix_is_option);
        // A bare name must not swallow what follows. Name "id" before text "x" would read as
        // ":idx", so it becomes "{:id}x"; before an unnamed group, ":id(x)" would make the group
        // the name's own matcher. A modifier or a following prefix or suffix already separates
        // them.
        if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
            part.modifier == Modifier::None && next != nullptr && next->prefix.empty() &&
            next->suffix.empty()) {
            if (next->type == PartType::FixedText) {
                needs_grouping = starts_with_name_code_point(next->value);
            } else {
                needs_grouping = !next->name.empty() && is_ascii_digit(next->name[0]);
            }
        }
        // Keeps a '/' that belongs to the preceding text from being taken as this part's prefix:
        // fixed "/" and an unprefixed "id" are written "/{:id}".
        if (!needs_grouping && part.prefix.empty() && previous != nullptr &&
            previous->type == PartType::FixedText && ends_with(previous->value, options.prefix)) {
            needs_grouping = true;
        }
        if (needs_grouping) result += '{';
        result += escape_pattern_string(part.prefix);
        if (custom_name) {
            result += ':';
            result += part.name;
        }
        if (part.type == PartType::Regexp) {
            result += '(';
            result += part.value;
            result += ')';
        } else if (part.type == PartType::SegmentWildcard && !custom_name) {
            // An unnamed segment wildcard has no short form, so its expression is spelled out; the
            // parser turns that exact text back into the same type.
            result += '(';
            result += segment_wildcard_regexp(options);
            result += ')';
        } else if (part.type == PartType::FullWildcard) {
            // A '*' right after an unmodified group or name would be read as its modifier, so
            // "(a)" followed by a wildcard is written "(a)(.*)". The short form is used where
            // text, an earlier modifier, a brace or a prefix stands in between, or nothing
            // precedes it.
            if (!custom_name &&
                (previous == nullptr || previous->type == PartType::FixedText ||
                 previous->modifier != Modifier::None || needs_grouping || !part.prefix.empty())) {
                result += '*';
            } else {
                result += '(';
                result += kFullWildcardRegexp;
                result += ')';
            }
        }
        // Inside braces the suffix would run into the name. For name "a" and suffix "b", the
        // backslash gives "{:a\b}", which reads back as name and escaped character.
        if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
            starts_with_name_code_point(part.suffix)) {
            result += '\\';
        }
        result += escape_pattern_string(part.suffix);
        if (needs_grouping) result += '}';
        // Comes after the closing brace so that it applies to prefix and suffix as well.
        result += modifier_string(part.modifier);
    }
    return result;
}

}  // namespace host::urlpattern
