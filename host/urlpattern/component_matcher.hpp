// Matching of one URL component against its parsed pattern.
//
// Contract: `ComponentMatcher::build` turns a part list into a matcher that gives
// exactly the result of the URL Pattern Standard's generated regular expression
// (ECMAScript semantics, "v" flag, plus "i" when ignoring case): whether the whole input
// matches, and the value of every group in part order (nullopt where the group did not
// take part). Fixed text and the lone full wildcard match without any regular-expression
// machinery. Other part lists run on a small backtracking machine that remembers failed
// states, so matching time is bounded by pattern size × input length and no recursion
// is used. Custom regular-expression parts are refused with an `unsupported` error.
// A built matcher is immutable and safe to use from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "urlpattern/compile_error.hpp"
#include "urlpattern/part.hpp"

namespace host::urlpattern {

class ComponentMatcher {
  public:
    [[nodiscard]] static std::expected<ComponentMatcher, CompileError> build(
        const PartList& parts, const ComponentOptions& options);

    // Whether `input` matches; fills `groups` (one entry per group) when given and matched.
    bool match(std::string_view input, std::vector<std::optional<std::string>>* groups) const;

    // True when every input without line terminators matches (the lone "*").
    bool matches_any_line() const { return kind_ == Kind::Anything; }

  private:
    enum class Kind { Exact, Anything, Machine };
    enum class Op : std::uint8_t { Literal, Any, NotDelimiter, Split, Jump, Save, Match };
    struct Instruction {
        Op op = Op::Match;
        std::uint32_t x = 0;  // literal index, delimiter, first branch, jump target, slot
        std::uint32_t y = 0;  // second branch of Split
    };

    class Builder;

    bool run_machine(std::string_view input, std::vector<std::optional<std::string>>* groups) const;

    Kind kind_ = Kind::Exact;
    bool ignore_case_ = false;
    std::string exact_;
    std::size_t group_count_ = 0;
    std::vector<Instruction> program_;
    std::vector<std::u32string> literals_;
};

}  // namespace host::urlpattern
