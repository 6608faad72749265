/*
 * Splits the input by walking its token list with a state machine that remembers where the current
 * component began. Finding a separator token cuts the raw text between that start and the
 * separator into the matching field, then moves the start past it. Where the kind of text can't be
 * known until a later token, the walk looks ahead in a holding state and rewinds to read the same
 * tokens again. The protocol is compiled midway, because whether it can match a special scheme
 * decides how the rest is read.
 */
#include "urlpattern/constructor_string_parser.hpp"

#include <cstddef>
#include <vector>

#include "urlpattern/canonicalize.hpp"
#include "urlpattern/component.hpp"
#include "urlpattern/tokenizer.hpp"

namespace host::urlpattern {

namespace {

// Init and Authority own no field: they scan ahead for a deciding token, then hand the same tokens
// to another state. Apart from Done, the other states each name the component being collected.
enum class State {
    Init,
    Protocol,
    Authority,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash,
    Done
};

class ConstructorStringParser {
  public:
    // `input` must be the very text the tokens came from, since components are cut from it by
    // token offsets.
    ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
        : input_(input), tokens_(std::move(tokens)) {}

    [[nodiscard]] std::expected<UrlPatternInit, CompileError> run() {
        while (token_index_ < tokens_.size()) {
            // Advance by one unless a state change or rewind below sets this to 0, which makes the
            // next pass examine the new position itself instead of stepping over it.
            token_increment_ = 1;
            // Tested before the group checks, so the end is still handled when a "{" was left
            // open.
            if (tokens_[token_index_].type == TokenType::End) {
                if (state_ == State::Init) {
                    // No protocol terminator: a relative pattern starting at the pathname,
                    // the search or the hash.
                    rewind();
                    if (is_hash_prefix())
                        change_state(State::Hash, 1);
                    else if (is_search_prefix())
                        change_state(State::Search, 1);
                    else
                        change_state(State::Pathname, 0);
                    token_index_ += token_increment_;
                    continue;
                }
                if (state_ == State::Authority) {
                    // No "@": there is no username or password.
                    rewind_and_set_state(State::Hostname);
                    token_index_ += token_increment_;
                    continue;
                }
                // Stores the component still being read. Components after it stay absent, because
                // moving to Done fills in no defaults.
                change_state(State::Done, 0);
                break;
            }
            if (is_group_open()) {
                // Component boundaries never lie inside "{...}".
                ++group_depth_;
                token_index_ += token_increment_;
                continue;
            }
            if (group_depth_ > 0) {
                // A closing brace falls through to the switch, but its token type fits none of the
                // separator tests, so it is just passed over.
                if (is_group_close()) {
                    --group_depth_;
                } else {
                    token_index_ += token_increment_;
                    continue;
                }
            }
            switch (state_) {
                case State::Init:
                    // Going back lets Protocol meet this same ":" with the whole protocol text
                    // behind it.
                    if (is_protocol_suffix()) rewind_and_set_state(State::Protocol);
                    break;
                case State::Protocol:
                    if (is_protocol_suffix()) {
                        // Must run before the state change: it reads the protocol text from the
                        // current position, and its flag chooses the next state here and the
                        // default pathname later.
                        if (auto r = compute_protocol_matches_special_scheme(); !r)
                            return std::unexpected(r.error());
                        // Without slashes or a special scheme the rest is a pathname and only ":"
                        // is skipped: "a:/x" gives protocol "a" and pathname "/x". With "//" all
                        // three tokens are skipped. A special scheme leads to Authority even when
                        // the slashes are missing.
                        State next = State::Pathname;
                        std::size_t skip = 1;
                        if (next_is_authority_slashes()) {
                            next = State::Authority;
                            skip = 3;
                        } else if (protocol_matches_special_scheme_) {
                            next = State::Authority;
                        }
                        change_state(next, skip);
                    }
                    break;
                case State::Authority:
                    // An "@" seen before any "/", "?" or "#" means credentials come first. Either
                    // way the text is read again from the start of the authority, so nothing
                    // scanned here is lost.
                    if (is_identity_terminator()) {
                        rewind_and_set_state(State::Username);
                    } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
                        rewind_and_set_state(State::Hostname);
                    }
                    break;
                case State::Username:
                    if (is_password_prefix())
                        change_state(State::Password, 1);
                    else if (is_identity_terminator())
                        change_state(State::Hostname, 1);
                    break;
                case State::Password:
                    if (is_identity_terminator()) change_state(State::Hostname, 1);
                    break;
                case State::Hostname:
                    // Colons inside brackets belong to the address: "[::1]:80" gives hostname
                    // "[::1]" and port "80".
                    if (is_ipv6_open())
                        ++ipv6_bracket_depth_;
                    else if (is_ipv6_close())
                        --ipv6_bracket_depth_;
                    else if (is_port_prefix() && ipv6_bracket_depth_ == 0)
                        change_state(State::Port, 1);
                    else if (is_pathname_start())
                        change_state(State::Pathname, 0);
                    else if (is_search_prefix())
                        change_state(State::Search, 1);
                    else if (is_hash_prefix())
                        change_state(State::Hash, 1);
                    break;
                case State::Port:
                    if (is_pathname_start())
                        change_state(State::Pathname, 0);
                    else if (is_search_prefix())
                        change_state(State::Search, 1);
                    else if (is_hash_prefix())
                        change_state(State::Hash, 1);
                    break;
                case State::Pathname:
                    if (is_search_prefix())
                        change_state(State::Search, 1);
                    else if (is_hash_prefix())
                        change_state(State::Hash, 1);
                    break;
                case State::Search:
                    if (is_hash_prefix()) change_state(State::Hash, 1);
                    break;
                // The hash runs to the end of the input, so further "#" or "?" tokens are part of
                // it.
                case State::Hash:
                case State::Done:
                    break;
            }
            token_index_ += token_increment_;
        }
        // A hostname without a port means the scheme's default port.
        if (result_.hostname && !result_.port) result_.port = std::string();
        return std::move(result_);
    }

  private:
    static bool in(State s, std::initializer_list<State> set) {
        for (const State x : set) {
            if (x == s) return true;
        }
        return false;
    }

    // The default branch returns the hash, so callers must keep Init, Authority and Done out;
    // `change_state` does so before calling.
    std::optional<std::string>& field(State s) {
        switch (s) {
            case State::Protocol:
                return result_.protocol;
            case State::Username:
                return result_.username;
            case State::Password:
                return result_.password;
            case State::Hostname:
                return result_.hostname;
            case State::Port:
                return result_.port;
            case State::Pathname:
                return result_.pathname;
            case State::Search:
                return result_.search;
            default:
                return result_.hash;
        }
    }

    // Ends the current component just before the current token and starts the next one `skip`
    // tokens later. A skip of 1 drops a separator such as "?", while 0 keeps the "/" as part of
    // the pathname. The text must be stored first, because the lines below move both ends of the
    // range.
    void change_state(State new_state, std::size_t skip) {
        if (!in(state_, {State::Init, State::Authority, State::Done}))
            field(state_) = make_component_string();
        if (state_ != State::Init && new_state != State::Done) {
            if (in(state_, {State::Protocol, State::Authority, State::Username, State::Password}) &&
                in(new_state, {State::Port, State::Pathname, State::Search, State::Hash}) &&
                !result_.hostname) {
                result_.hostname = std::string();
            }
            if (in(state_, {State::Protocol, State::Authority, State::Username, State::Password,
                            State::Hostname, State::Port}) &&
                in(new_state, {State::Search, State::Hash}) && !result_.pathname) {
                result_.pathname.emplace(protocol_matches_special_scheme_ ? "/" : "");
            }
            if (in(state_, {State::Protocol, State::Authority, State::Username, State::Password,
                            State::Hostname, State::Port, State::Pathname}) &&
                new_state == State::Hash && !result_.search) {
                result_.search = std::string();
            }
        }
        state_ = new_state;
        token_index_ += skip;
        component_start_ = token_index_;
        token_increment_ = 0;
    }

    void rewind() {
        token_index_ = component_start_;
        token_increment_ = 0;
    }

    // Stores no text, so it suits only the states that have no field of their own.
    void rewind_and_set_state(State s) {
        rewind();
        state_ = s;
    }

    // Lookahead past the end yields the last token, which lets the slash test read two tokens on
    // without a bounds check. The list must not be empty.
    const Token& safe_token(std::size_t index) const {
        if (index < tokens_.size()) return tokens_[index];
        return tokens_.back();
    }

    // The type is checked as well as the text, so a character that the tokenizer took as pattern
    // syntax doesn't count as a separator. An escaped one does.
    bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
        const Token& token = safe_token(index);
        if (token.value != value) return false;
        return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
               token.type == TokenType::InvalidChar;
    }

    bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ":"); }
    bool next_is_authority_slashes() const {
        return is_non_special_pattern_char(token_index_ + 1, "/") &&
               is_non_special_pattern_char(token_index_ + 2, "/");
    }
    bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, "@"); }
    bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
    bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
    bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, "/"); }
    bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, "#"); }
    bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, "["); }
    bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, "]"); }
    bool is_group_open() const { return tokens_[token_index_].type == TokenType::Open; }
    bool is_group_close() const { return tokens_[token_index_].type == TokenType::Close; }

    // A "?" is either the search separator or the "optional" modifier, and the token before it
    // decides. In "/a?b" it follows a plain character and starts the search "b"; in "/:id?b" it
    // follows a name and stays in the pathname. An escaped "?" passes the first test whatever
    // precedes it.
    bool is_search_prefix() const {
        if (is_non_special_pattern_char(token_index_, "?")) return true;
        if (tokens_[token_index_].value != "?") return false;
        if (token_index_ == 0) return true;
        const TokenType previous = safe_token(token_index_ - 1).type;
        return !(previous == TokenType::Name || previous == TokenType::Regexp ||
                 previous == TokenType::Close || previous == TokenType::Asterisk);
    }

    // Cuts from the raw input instead of joining token values, so escapes and braces survive for
    // the later parse of the component.
    std::string make_component_string() const {
        const Token& token = tokens_[token_index_];
        const std::size_t start = safe_token(component_start_).index;
        return std::string(input_.substr(start, token.index - start));
    }

    // The protocol may itself be a pattern, such as "http{s}?", so it is compiled and tested
    // against the special schemes instead of being compared as text.
    [[nodiscard]] std::expected<void, CompileError> compute_protocol_matches_special_scheme() {
        const std::string protocol_string = make_component_string();
        auto component = compile_component(
            protocol_string, [](std::string_view v) { return canon::protocol(v); },
            kDefaultOptions);
        if (!component) return std::unexpected(component.error());
        if (matches_special_scheme(*component)) protocol_matches_special_scheme_ = true;
        return {};
    }

    std::string_view input_;
    std::vector<Token> tokens_;
    UrlPatternInit result_;
    // Counts tokens, not bytes; `make_component_string` converts it to an offset.
    std::size_t component_start_ = 0;
    std::size_t token_index_ = 0;
    std::size_t token_increment_ = 1;
    std::size_t group_depth_ = 0;
    // Signed because an unmatched "]" takes it below zero.
    std::ptrdiff_t ipv6_bracket_depth_ = 0;
    bool protocol_matches_special_scheme_ = false;
    State state_ = State::Init;
};

}  // namespace

std::expected<UrlPatternInit, CompileError> parse_constructor_string(std::string_view input) {
    auto tokens = tokenize(input, TokenizePolicy::Lenient);
    if (!tokens) return std::unexpected(tokens.error());
    return ConstructorStringParser(input, std::move(*tokens)).run();
}

}  // namespace host::urlpattern
