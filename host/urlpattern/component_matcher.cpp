/*
 * Turns a component's part list into a matcher and runs it against whole input strings, reporting
 * the captured groups. build refuses Regexp parts, counts the groups and picks one of three kinds:
 * byte equality, a lone wildcard checked for line terminators, or a small instruction program.
 * Builder writes that program into the matcher, with Split holding a preferred and a fallback
 * target and Save recording positions. run_machine executes it by backtracking over an explicit
 * stack, exploring each pair of instruction and position at most once.
 */
#include "urlpattern/component_matcher.hpp"

#include <limits>

#include "urlpattern/unicode.hpp"

namespace host::urlpattern {

namespace {

// Code points that the regular-expression "." does not match.
bool is_line_terminator(char32_t c) {
    return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029;
}

bool has_line_terminator(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n' || b == '\r') return true;
        // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
        if (b == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            return true;
        }
    }
    return false;
}

// Marks a slot that has not been set. Zero would not do, since it is a real position.
constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();

}  // namespace

// Emits the program for a part list. The shapes follow the Standard's generated
// expression part by part, so that preference order (greedy or lazy, which branch is
// tried first) and therefore the reported groups are the same.
class ComponentMatcher::Builder {
  public:
    Builder(ComponentMatcher& m, const ComponentOptions& options) : m_(m), options_(options) {}

    std::size_t pc() const { return m_.program_.size(); }

    std::size_t emit(Op op, std::uint32_t x = 0, std::uint32_t y = 0) {
        m_.program_.push_back(Instruction{op, x, y});
        return m_.program_.size() - 1;
    }

    // first is the branch run_machine tries at once, second the one it falls back to; their order
    // alone makes a loop greedy or lazy.
    void patch_split(std::size_t at, std::size_t first, std::size_t second) {
        m_.program_[at].x = static_cast<std::uint32_t>(first);
        m_.program_[at].y = static_cast<std::uint32_t>(second);
    }

    void literal(std::string_view text) {
        if (text.empty()) return;
        std::u32string code_points = unicode::decode(text).code_points;
        if (options_.ignore_case) {
            // run_machine folds the input the same way; folding just one side would make equal
            // texts differ.
            for (char32_t& c : code_points) c = unicode::fold_case(c);
        }
        m_.literals_.push_back(std::move(code_points));
        emit(Op::Literal, static_cast<std::uint32_t>(m_.literals_.size() - 1));
    }

    // ".*": greedy, any code point but line terminators.
    void any_star() {
        // Emitted at 0 this gives 0 Split(1, 3), 1 Any, 2 Jump 0, with 3 the next instruction. The
        // exit is not known until the body has been emitted, hence the later patch.
        const std::size_t split = emit(Op::Split);
        emit(Op::Any);
        emit(Op::Jump, static_cast<std::uint32_t>(split));
        patch_split(split, split + 1, pc());
    }

    // "[^<delimiter>]+?": lazy, at least one code point.
    void segment() {
        // Emitted at 0 this gives 0 NotDelimiter, 1 Split(4, 2), 2 NotDelimiter, 3 Jump 1. Leaving
        // for 4 is tried first, which makes the loop lazy. The unsigned cast keeps a char above
        // 0x7F from turning into a huge operand.
        emit(Op::NotDelimiter, static_cast<unsigned char>(options_.delimiter));
        const std::size_t split = emit(Op::Split);
        const std::size_t again =
            emit(Op::NotDelimiter, static_cast<unsigned char>(options_.delimiter));
        emit(Op::Jump, static_cast<std::uint32_t>(split));
        patch_split(split, pc(), again);
    }

    void group_value(PartType type) {
        if (type == PartType::FullWildcard)
            any_star();
        else
            segment();
    }

    // Greedy quantifier around whatever `body` emits.
    template <typename Body>
    void quantified(Modifier modifier, Body body) {
        switch (modifier) {
            case Modifier::None:
                body();
                return;
            case Modifier::Optional: {
                const std::size_t split = emit(Op::Split);
                body();
                patch_split(split, split + 1, pc());
                return;
            }
            case Modifier::ZeroOrMore: {
                const std::size_t split = emit(Op::Split);
                body();
                emit(Op::Jump, static_cast<std::uint32_t>(split));
                patch_split(split, split + 1, pc());
                return;
            }
            case Modifier::OneOrMore:
                body();
                // The body is emitted a second time as a loop, "a+" becoming "aa*", so body must
                // be callable more than once.
                quantified(Modifier::ZeroOrMore, body);
                return;
        }
    }

    void save(std::size_t slot) { emit(Op::Save, static_cast<std::uint32_t>(slot)); }

    void part(const Part& part, std::size_t group) {
        if (part.type == PartType::FixedText) {
            // "(?:text)<modifier>"; an empty body only ever matches the empty string.
            if (!part.value.empty()) quantified(part.modifier, [&] { literal(part.value); });
            return;
        }
        // Group 0 owns slots 0 and 1, group 1 owns slots 2 and 3; run_machine reads them back by
        // the same rule.
        const std::size_t open = 2 * group;
        const std::size_t close = open + 1;
        const bool repeated =
            part.modifier == Modifier::ZeroOrMore || part.modifier == Modifier::OneOrMore;
        if (part.prefix.empty() && part.suffix.empty()) {
            if (part.modifier == Modifier::Optional && part.type == PartType::FullWildcard) {
                // "(.*)?": an optional group whose one iteration matches nothing counts
                // as not taken, so the group is tried with at least one code point and
                // otherwise left unset.
                quantified(Modifier::Optional, [&] {
                    save(open);
                    emit(Op::Any);
                    any_star();
                    save(close);
                });
                return;
            }
            if (!repeated) {
                // "(<value>)<modifier>"
                quantified(part.modifier, [&] {
                    save(open);
                    group_value(part.type);
                    save(close);
                });
                return;
            }
            // "((?:<value>)<modifier>)". A repeated ".*" tries its end positions in the
            // same order as a single ".*" (iterations that match nothing are refused), so
            // it is emitted as one.
            save(open);
            if (part.type == PartType::FullWildcard)
                any_star();
            else
                quantified(part.modifier, [&] { segment(); });
            // The saves surround the loop, so zero repetitions of a segment give an empty group,
            // not an unset one.
            save(close);
            return;
        }
        if (!repeated) {
            // "(?:<prefix>(<value>)<suffix>)<modifier>"
            quantified(part.modifier, [&] {
                // The prefix and suffix lie outside the saves: with prefix "/" the input "/7"
                // reports "7".
                literal(part.prefix);
                save(open);
                group_value(part.type);
                save(close);
                literal(part.suffix);
            });
            return;
        }
        // "(?:<prefix>((?:<value>)(?:<suffix><prefix>(?:<value>))*)<suffix>)", optional
        // as a whole for zero-or-more.
        auto body = [&] {
            literal(part.prefix);
            save(open);
            group_value(part.type);
            const std::size_t split = emit(Op::Split);
            // With prefix "/" and no suffix, the input "/a/b" saves 1 as the start, consumes "a",
            // then "/" and "b" in the loop, and saves 4 as the end, so the group is "a/b".
            literal(part.suffix + part.prefix);
            group_value(part.type);
            emit(Op::Jump, static_cast<std::uint32_t>(split));
            patch_split(split, split + 1, pc());
            save(close);
            literal(part.suffix);
        };
        // Skipping the optional body bypasses both saves, so the group is reported as nullopt.
        if (part.modifier == Modifier::ZeroOrMore)
            quantified(Modifier::Optional, body);
        else
            body();
    }

  private:
    ComponentMatcher& m_;
    const ComponentOptions& options_;
};

std::expected<ComponentMatcher, CompileError> ComponentMatcher::build(
    const PartList& parts, const ComponentOptions& options) {
    // Done before anything is built, because group_value would otherwise emit a Regexp part as a
    // plain segment.
    for (const Part& part : parts) {
        if (part.type == PartType::Regexp) {
            return std::unexpected(CompileError{
                "custom regular-expression groups such as \"(" + part.value +
                    ")\" are not supported in URL patterns here; use named groups, '*' or '{...}'",
                true});
        }
    }
    ComponentMatcher m;
    m.ignore_case_ = options.ignore_case;
    std::size_t groups = 0;
    for (const Part& part : parts) {
        if (part.type != PartType::FixedText) ++groups;
    }
    m.group_count_ = groups;

    // exact_ stays empty here, so a pattern without parts matches the empty input alone.
    // Case-insensitive patterns skip both Exact shortcuts because match compares bytes without
    // folding.
    if (!options.ignore_case && parts.empty()) {
        m.kind_ = Kind::Exact;
        return m;
    }
    if (!options.ignore_case && parts.size() == 1 && parts[0].type == PartType::FixedText &&
        parts[0].modifier == Modifier::None) {
        m.kind_ = Kind::Exact;
        m.exact_ = parts[0].value;
        return m;
    }
    if (parts.size() == 1 && parts[0].type == PartType::FullWildcard && parts[0].prefix.empty() &&
        parts[0].suffix.empty() && parts[0].modifier == Modifier::None) {
        m.kind_ = Kind::Anything;
        return m;
    }

    m.kind_ = Kind::Machine;
    Builder builder(m, options);
    std::size_t group = 0;
    for (const Part& part : parts) {
        builder.part(part, group);
        if (part.type != PartType::FixedText) ++group;
    }
    // Branches patched to pc() at the end of the last part point here, so this instruction has to
    // follow directly after the parts.
    builder.emit(Op::Match);
    return m;
}

bool ComponentMatcher::match(std::string_view input,
                             std::vector<std::optional<std::string>>* groups) const {
    switch (kind_) {
        case Kind::Exact:
            if (input != exact_) return false;
            if (groups != nullptr) groups->clear();
            return true;
        case Kind::Anything:
            if (has_line_terminator(input)) return false;
            if (groups != nullptr) groups->assign(1, std::string(input));
            return true;
        case Kind::Machine:
            return run_machine(input, groups);
    }
    return false;
}

bool ComponentMatcher::run_machine(std::string_view input,
                                   std::vector<std::optional<std::string>>* groups) const {
    unicode::Decoded decoded = unicode::decode(input);
    std::u32string& text = decoded.code_points;
    // Groups are cut from input, not from this text, so they keep their original case. Folding
    // replaces code points one for one, so positions still fit the offsets.
    if (ignore_case_) {
        for (char32_t& c : text) c = unicode::fold_case(c);
    }
    const std::size_t n = text.size();
    const std::size_t width = n + 1;

    // A state (instruction, position) that was explored once and failed fails again:
    // the program has no back-references, so the future depends on nothing else.
    std::vector<std::uint64_t> visited((program_.size() * width + 63) / 64, 0);
    // Caps the work at program size times width states. Slots are not part of the key: the first
    // arrival at a state comes from the preferred branch, so its captures are the ones to keep.
    auto first_visit = [&](std::size_t pc, std::size_t sp) {
        // Each instruction owns a row of width bits, one for each position including n. With width
        // 4, instruction 2 at position 3 is bit 11.
        const std::size_t bit = pc * width + sp;
        std::uint64_t& word = visited[bit / 64];
        const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
        if ((word & mask) != 0) return false;
        word |= mask;
        return true;
    };

    std::vector<std::size_t> slots(2 * group_count_, kUnset);
    struct Entry {
        bool restore;
        std::size_t a;  // pc, or slot to restore
        std::size_t b;  // position, or the slot's earlier value
    };
    std::vector<Entry> stack;
    stack.push_back(Entry{false, 0, 0});
    bool matched = false;
    // Stopping as soon as matched is set leaves the remaining restore entries unprocessed, so
    // slots keep the values of the winning path.
    while (!stack.empty() && !matched) {
        const Entry entry = stack.back();
        stack.pop_back();
        if (entry.restore) {
            slots[entry.a] = entry.b;
            continue;
        }
        std::size_t pc = entry.a;
        std::size_t sp = entry.b;
        while (first_visit(pc, sp)) {
            const Instruction& inst = program_[pc];
            bool ok = true;
            switch (inst.op) {
                case Op::Literal: {
                    const std::u32string& lit = literals_[inst.x];
                    if (n - sp < lit.size() || text.compare(sp, lit.size(), lit) != 0) {
                        ok = false;
                        break;
                    }
                    sp += lit.size();
                    ++pc;
                    break;
                }
                case Op::Any:
                    if (sp >= n || is_line_terminator(text[sp])) {
                        ok = false;
                        break;
                    }
                    ++sp;
                    ++pc;
                    break;
                case Op::NotDelimiter:
                    // An operand of 0 means there is no delimiter, and then any code point is
                    // accepted, line terminators included.
                    if (sp >= n || (inst.x != 0 && text[sp] == inst.x)) {
                        ok = false;
                        break;
                    }
                    ++sp;
                    ++pc;
                    break;
                case Op::Split:
                    // The fallback remembers the position from before the preferred branch. The
                    // stack is last in, first out, so the most recent choice is revised first.
                    stack.push_back(Entry{false, inst.y, sp});
                    pc = inst.x;
                    break;
                case Op::Jump:
                    pc = inst.x;
                    break;
                case Op::Save:
                    // This entry lies above older fallbacks on the stack, so the earlier value is
                    // back in place before one of those runs.
                    stack.push_back(Entry{true, inst.x, slots[inst.x]});
                    slots[inst.x] = sp;
                    ++pc;
                    break;
                case Op::Match:
                    ok = false;
                    // A path that reaches the end of the program before the end of the input has
                    // failed, and the search goes on with the next fallback.
                    matched = sp == n;
                    break;
            }
            if (!ok) break;
        }
    }
    // Leaves the caller's groups as they were when nothing matched.
    if (!matched) return false;
    if (groups != nullptr) {
        groups->assign(group_count_, std::nullopt);
        for (std::size_t g = 0; g < group_count_; ++g) {
            const std::size_t begin = slots[2 * g];
            const std::size_t end = slots[2 * g + 1];
            if (begin == kUnset || end == kUnset) continue;
            // Slots count code points while input counts bytes: after a leading two-byte
            // character, position 1 is byte 2. A group may end at n, so offsets needs an entry for
            // that position as well.
            const std::size_t from = decoded.offsets[begin];
            (*groups)[g] = std::string(input.substr(from, decoded.offsets[end] - from));
        }
    }
    return true;
}

}  // namespace host::urlpattern
