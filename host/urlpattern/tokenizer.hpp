// The pattern tokenizer of the URL Pattern Standard.
//
// Contract: `tokenize` splits pattern text into tokens. With the strict policy any
// tokenizing error fails with a CompileError; with the lenient policy (used by the
// constructor string parser) the offending text becomes an `InvalidChar` token. The
// returned list always ends with one `End` token. Token indexes are byte offsets into
// the input, which must be well-formed UTF-8.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "urlpattern/compile_error.hpp"

namespace host::urlpattern {

enum class TokenType {
    Open,           // {
    Close,          // }
    Regexp,         // (...) ; value is the text between the parentheses
    Name,           // :name ; value is the name
    Char,           // a plain code point
    EscapedChar,    // \c ; value is c
    OtherModifier,  // ? or +
    Asterisk,       // *
    End,
    InvalidChar,
};

struct Token {
    TokenType type = TokenType::InvalidChar;
    std::size_t index = 0;  // byte offset of the token's first code point
    std::string value;
};

enum class TokenizePolicy { Strict, Lenient };

[[nodiscard]] std::expected<std::vector<Token>, CompileError> tokenize(std::string_view input,
                                                                       TokenizePolicy policy);

}  // namespace host::urlpattern
