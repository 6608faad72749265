// Runs the web-platform-tests URL Pattern cases (urlpatterntestdata.json) against
// UrlPattern: construction (or its error), the normalized component patterns, test() and
// exec() with their inputs and groups. Cases that need custom regular-expression groups
// must fail to compile as unsupported and are counted as skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "url/url.hpp"
#include "urlpattern/url_pattern.hpp"

namespace {

using host::urlpattern::CompileError;
using host::urlpattern::ComponentResult;
using host::urlpattern::MatchInput;
using host::urlpattern::MatchResult;
using host::urlpattern::PatternOptions;
using host::urlpattern::UrlPattern;
using host::urlpattern::UrlPatternInit;
using json = nlohmann::json;

// Runs the whole data file in a single test, recording failures without stopping so that one bad
// entry does not hide the rest. The text is first cleared of surrogate escapes and parsed; each
// entry's argument list is then turned into a call of compile(). Entries that should compile go on
// to check_case, which works out the expected component patterns, runs the inputs and returns its
// findings as text, where an empty string means success. Each entry ends up in exactly one of
// three counters, whose sum is checked at the end.
const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                   "port",     "pathname", "search",   "hash"};

std::string data_dir() {
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("KALMORA_WPT_DIR"); env != nullptr && *env != '\0')
        return env;
    // Here the name is a macro giving a directory fixed at build time; the quoted name above is
    // the environment variable.
    return KALMORA_WPT_DIR;
}

// Expects a code point of at most 0x10FFFF that is not a surrogate; neither is checked. The lead
// byte holds the top bits and each following byte six more: 0xFFFD is split into 0xF, 0x3F and
// 0x3D and becomes EF BF BD.
void append_utf8(std::string& out, unsigned long c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// JSON text whose \uXXXX surrogate escapes become UTF-8: pairs as their code point,
// lone surrogates as U+FFFD (what a JavaScript USVString conversion gives).
std::string resolve_surrogate_escapes(const std::string& in) {
    std::string out;
    // A replacement is shorter than the escapes it stands for (3 bytes for 6 characters, 4 for
    // 12), so the output fits into this reservation.
    out.reserve(in.size());
    auto hex4 = [&](std::size_t at, unsigned long& value) {
        if (at + 6 > in.size() || in[at] != '\\' || in[at + 1] != 'u') return false;
        value = std::stoul(in.substr(at + 2, 4), nullptr, 16);
        return true;
    };
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        unsigned long unit = 0;
        // Escapes outside the surrogate range fall through and are left to the JSON parser.
        if (hex4(i, unit) && unit >= 0xD800 && unit <= 0xDFFF) {
            unsigned long low = 0;
            if (unit <= 0xDBFF && hex4(i + 6, low) && low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // The pair takes twelve characters; the loop's own increment supplies the last
                // step, as it does for the six of a single escape below.
                i += 11;
            } else {
                append_utf8(out, 0xFFFD);
                i += 5;
            }
            continue;
        }
        out += in[i];
        if (i + 1 < in.size()) out += in[++i];  // keep the escaped character as it is
    }
    return out;
}

// Keys that are absent or not strings leave their field unset. That differs from an empty string,
// which is a component given as empty.
UrlPatternInit to_init(const json& j) {
    UrlPatternInit init;
    auto get = [&](const char* key, std::optional<std::string>& field) {
        if (j.contains(key) && j[key].is_string()) field = j[key].get<std::string>();
    };
    get("protocol", init.protocol);
    get("username", init.username);
    get("password", init.password);
    get("hostname", init.hostname);
    get("port", init.port);
    get("pathname", init.pathname);
    get("search", init.search);
    get("hash", init.hash);
    get("baseURL", init.base_url);
    return init;
}

std::string pattern_component(const UrlPattern& p, const std::string& name) {
    if (name == "protocol") return p.protocol();
    if (name == "username") return p.username();
    if (name == "password") return p.password();
    if (name == "hostname") return p.hostname();
    if (name == "port") return p.port();
    if (name == "pathname") return p.pathname();
    if (name == "search") return p.search();
    // Catches every remaining name, so callers have to pass a name from kComponents.
    return p.hash();
}

// Returns a reference into the match result, which therefore has to outlive its use.
const ComponentResult& result_component(const MatchResult& r, const std::string& name) {
    if (name == "protocol") return r.protocol;
    if (name == "username") return r.username;
    if (name == "password") return r.password;
    if (name == "hostname") return r.hostname;
    if (name == "port") return r.port;
    if (name == "pathname") return r.pathname;
    if (name == "search") return r.search;
    return r.hash;
}

// The value of `component` that the URL API gives for `url`, without its separator.
std::string url_component(const host::url::Url& url, const std::string& name) {
    if (name == "protocol") {
        std::string p = url.protocol();
        // The getter includes the colon and the pattern does not: "https:" becomes "https". The
        // test for empty keeps size() - 1 from wrapping around.
        return p.empty() ? p : p.substr(0, p.size() - 1);
    }
    if (name == "hostname") return url.hostname();
    if (name == "port") return url.port_api();
    if (name == "pathname") return url.pathname();
    // Drops the leading question mark. The check for empty is needed because substr(1) throws on
    // an empty string.
    if (name == "search") return url.search().empty() ? "" : url.search().substr(1);
    if (name == "hash") return url.hash().empty() ? "" : url.hash().substr(1);
    // User name and password end here; check_case does not take them from a base.
    return "";
}

bool listed(const json& entry, const char* key, const std::string& component) {
    // The entry is const, and its operator[] must not be used with a key that is absent.
    if (!entry.contains(key)) return false;
    for (const auto& c : entry[key]) {
        if (c == component) return true;
    }
    return false;
}

// Compiles the pattern the way the JavaScript constructor's overloads would take the
// argument list; argument lists that no overload accepts are errors.
std::expected<UrlPattern, CompileError> construct(const json& args) {
    auto options_of = [](const json& j) {
        PatternOptions o;
        if (j.contains("ignoreCase")) o.ignore_case = j["ignoreCase"].get<bool>();
        return o;
    };
    const std::size_t n = args.size();
    // An empty argument list is treated as an init without any component.
    if (n == 0) return UrlPattern::compile(UrlPatternInit{});
    if (args[0].is_object()) {
        if (n == 1) return UrlPattern::compile(to_init(args[0]));
        if (n == 2 && args[1].is_object())
            return UrlPattern::compile(to_init(args[0]), options_of(args[1]));
        // Component patterns carry their base in the baseURL key, so a separate base is an error,
        // as is any longer list that starts with an object.
        return std::unexpected(CompileError{"a base URL cannot accompany component patterns"});
    }
    const std::string pattern = args[0].get<std::string>();
    if (n == 1) return UrlPattern::compile(pattern);
    if (n == 2 && args[1].is_string())
        return UrlPattern::compile(pattern, args[1].get<std::string>());
    // An object in second place can only be the options. The base is passed as nullopt to reach
    // the options parameter.
    if (n == 2 && args[1].is_object())
        return UrlPattern::compile(pattern, std::nullopt, options_of(args[1]));
    if (n == 3 && args[1].is_string() && args[2].is_object())
        return UrlPattern::compile(pattern, args[1].get<std::string>(), options_of(args[2]));
    // Reached, for example, by a second argument that is null or by more than three arguments
    // after a pattern string.
    return std::unexpected(CompileError{"no constructor form takes these arguments"});
}

// Prints an unset group as undefined and an empty one as two quotes, so a message tells them
// apart.
std::string groups_text(const std::map<std::string, std::optional<std::string>>& groups) {
    std::string s = "{";
    for (const auto& [k, v] : groups) s += k + ":" + (v ? "\"" + *v + "\"" : "undefined") + " ";
    return s + "}";
}

// Checks one case that compiled; returns a description of every mismatch.
std::string check_case(const json& entry, const UrlPattern& pattern) {
    std::ostringstream problems;
    const json& args = entry["pattern"];
    // Usually not every component is spelled out; those left out of this object are derived below
    // from the arguments and the base.
    const json expected_obj = entry.contains("expected_obj") && entry["expected_obj"].is_object()
                                  ? entry["expected_obj"]
                                  : json::object();
    // Comes from the baseURL key or from a string in second place. If that is empty or does not
    // parse, the base stays unset and nothing is inherited from it.
    std::optional<host::url::Url> base;
    if (!args.empty() && args[0].is_object() && args[0].contains("baseURL") &&
        !args[0]["baseURL"].get<std::string>().empty()) {
        if (auto b = host::url::parse(args[0]["baseURL"].get<std::string>())) base = *b;
    } else if (args.size() > 1 && args[1].is_string()) {
        if (auto b = host::url::parse(args[1].get<std::string>())) base = *b;
    }
    static const std::map<std::string, std::vector<std::string>> kEarlier = {
        {"protocol", {}},
        {"hostname", {"protocol"}},
        {"port", {"protocol", "hostname"}},
        {"username", {}},
        {"password", {}},
        {"pathname", {"protocol", "hostname", "port"}},
        {"search", {"protocol", "hostname", "port", "pathname"}},
        {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
    };
    for (const std::string component : kComponents) {
        std::string expected;
        // The first rule that applies decides: the stated expectation, the list of empty
        // components, the pattern's own text, the base, and finally a star.
        if (expected_obj.contains(component)) {
            expected = expected_obj[component].get<std::string>();
        } else if (listed(entry, "exactly_empty_components", component)) {
            expected = "";
        } else if (!args.empty() && args[0].is_object() && args[0].contains(component) &&
                   !args[0][component].get<std::string>().empty()) {
            // This is a comparison with the text as written, so a component that normalization
            // changes has to be stated in expected_obj.
            expected = args[0][component].get<std::string>();
        } else if (base && component != "username" && component != "password" &&
                   !(!args.empty() && args[0].is_object() &&
                     std::any_of(kEarlier.at(component).begin(), kEarlier.at(component).end(),
                                 [&](const std::string& c) { return args[0].contains(c); }))) {
            expected = url_component(*base, component);
        } else {
            expected = "*";
        }
        const std::string actual = pattern_component(pattern, component);
        if (actual != expected)
            problems << "pattern " << component << " is \"" << actual << "\", expected \""
                     << expected << "\"; ";
    }

    const json inputs = entry.value("inputs", json::array());
    // A case without inputs is matched against an init with no components.
    MatchInput input = UrlPatternInit{};
    std::optional<std::string> input_base;
    if (!inputs.empty()) {
        if (inputs[0].is_object())
            input = to_init(inputs[0]);
        else
            input = inputs[0].get<std::string>();
    }
    if (inputs.size() > 1) input_base = inputs[1].get<std::string>();
    // The result has two levels: an error if the input could not be used, otherwise an optional
    // that is empty when nothing matched.
    auto exec = pattern.exec_input(input, input_base);

    // The string "error" demands a failure, an object demands a match, and any other value means
    // no match.
    const json& expected_match = entry["expected_match"];
    if (expected_match.is_string() && expected_match == "error") {
        if (exec) problems << "exec() succeeded where an error was expected; ";
        return problems.str();
    }
    if (!exec) {
        problems << "exec() failed: " << exec.error().message << "; ";
        return problems.str();
    }
    const bool expect_match = expected_match.is_object();
    // Repeats the call on the same pattern and input, so an outcome that depended on an earlier
    // call would show. value() relies on the check for an error above.
    const bool tested = pattern.exec_input(input, input_base).value().has_value();
    if (tested != expect_match) problems << "test() gave " << tested << "; ";
    if (!expect_match) {
        if (exec->has_value()) problems << "exec() matched where no match was expected; ";
        return problems.str();
    }
    if (!exec->has_value()) {
        problems << "exec() gave no match; ";
        return problems.str();
    }
    // The first star unwraps the expected and the second the optional; both were checked above.
    const MatchResult& result = **exec;

    // Unless the case says otherwise, the result should report the inputs it was given, or one
    // empty object if there were none.
    const json expected_inputs = expected_match.contains("inputs")
                                     ? expected_match["inputs"]
                                     : (inputs.empty() ? json::array({json::object()}) : inputs);
    if (expected_inputs.size() != result.inputs.size()) {
        problems << "exec() inputs has " << result.inputs.size() << " entries; ";
    } else {
        for (std::size_t i = 0; i < result.inputs.size(); ++i) {
            const MatchInput& got = result.inputs[i];
            if (expected_inputs[i].is_string()) {
                // get_if gives null when the variant holds the other alternative, so an input
                // returned in the wrong form counts as different.
                const auto* s = std::get_if<std::string>(&got);
                if (s == nullptr || *s != expected_inputs[i].get<std::string>())
                    problems << "exec() inputs[" << i << "] differs; ";
            } else {
                const auto* d = std::get_if<UrlPatternInit>(&got);
                const UrlPatternInit want = to_init(expected_inputs[i]);
                if (d == nullptr || *d != want) problems << "exec() inputs[" << i << "] differs; ";
            }
        }
    }

    for (const std::string component : kComponents) {
        std::string want_input;
        std::map<std::string, std::optional<std::string>> want_groups;
        if (expected_match.contains(component)) {
            const json& c = expected_match[component];
            want_input = c["input"].get<std::string>();
            for (const auto& [k, v] : c["groups"].items()) {
                // JSON null marks a group that took no part in the match, as opposed to one that
                // captured an empty string.
                want_groups[k] =
                    v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>());
            }
        } else if (!listed(entry, "exactly_empty_components", component)) {
            // A component the case does not mention is expected to be a star matched against empty
            // text, so its group 0 is present and empty. A component listed as empty has an empty
            // pattern and therefore no group.
            want_groups["0"] = "";
        }
        const ComponentResult& got = result_component(result, component);
        std::map<std::string, std::optional<std::string>> got_groups(got.groups.begin(),
                                                                     got.groups.end());
        if (got.input != want_input)
            problems << "exec() " << component << ".input is \"" << got.input << "\", expected \""
                     << want_input << "\"; ";
        if (got_groups != want_groups)
            problems << "exec() " << component << ".groups is " << groups_text(got_groups)
                     << ", expected " << groups_text(want_groups) << "; ";
    }
    return problems.str();
}

TEST(WptUrlPattern, UrlPatternTestData) {
    const std::string path = data_dir() + "/urlpatterntestdata.json";
    std::ifstream file(path);
    if (!file) GTEST_SKIP() << "WPT data missing: no " << path << " (set KALMORA_WPT_DIR)";
    std::stringstream buffer;
    buffer << file.rdbuf();
    // The escapes are resolved before parsing because the JSON library throws on a lone surrogate.
    const json data = json::parse(resolve_surrogate_escapes(buffer.str()));
    ASSERT_TRUE(data.is_array());

    int passed = 0;
    int skipped = 0;
    int failed = 0;
    for (const json& entry : data) {
        const std::string label = "pattern " + entry["pattern"].dump() + " inputs " +
                                  entry.value("inputs", json::array()).dump();
        auto pattern = construct(entry["pattern"]);
        const bool expect_error = entry.contains("expected_obj") &&
                                  entry["expected_obj"].is_string() &&
                                  entry["expected_obj"] == "error";
        // Tested before the unsupported flag, so an expected error counts as passed whatever its
        // reason.
        if (expect_error) {
            if (pattern) {
                ++failed;
                ADD_FAILURE() << label << ": compiled where an error was expected";
            } else {
                ++passed;
            }
            continue;
        }
        if (!pattern) {
            // Only this flag excuses a pattern that should have compiled; any other error is a
            // failure.
            if (pattern.error().unsupported) {
                ++skipped;
            } else {
                ++failed;
                ADD_FAILURE() << label << ": did not compile: " << pattern.error().message;
            }
            continue;
        }
        const std::string problems = check_case(entry, *pattern);
        if (problems.empty()) {
            ++passed;
        } else {
            ++failed;
            ADD_FAILURE() << label << ": " << problems;
        }
    }
    // Printed on success too, because skipped entries would otherwise leave no trace in the
    // output.
    std::cout << "[ urlpattern ] passed " << passed << " / skipped (unsupported features) "
              << skipped << " / failed " << failed << " / total " << data.size() << "\n";
    // Guards the loop itself: a new branch that forgets to count its entry makes the sum fall
    // short.
    EXPECT_EQ(passed + skipped + failed, static_cast<int>(data.size()));
}

}  // namespace
