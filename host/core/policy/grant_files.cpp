/*
 * Reads JSON texts into one AccessPolicy, or into a single message naming the file, the place and
 * the problem. from_json passes each text to a Loader in the order given, and the loader's tables
 * grow across files. The first failure ends everything, and the half-filled tables vanish with the
 * loader. Scope numbers used by grants are only noted while reading, because the table that
 * defines them may come in a later file. finish checks those numbers and then moves the tables
 * out, so it must run once, after the last load.
 */
#include "core/policy/grant_files.hpp"

#include <charconv>
#include <exception>
#include <memory>
#include <set>
#include <utility>

#include "core/policy/command_name.hpp"
#include "urlpattern/url_pattern.hpp"

namespace host::policy {

namespace {

using nlohmann::json;

struct LoadError {
    std::string message;
};

template <typename T>
using Result = std::expected<T, LoadError>;

// Collects the tables while the files are read, and knows where it is for messages.
class Loader {
  public:
    // Keeps a view of the host, not a copy, so the caller's text must outlive the loader.
    explicit Loader(std::string_view hosted_host) : hosted_host_(hosted_host) {}

    Result<void> load(const GrantFile& file);
    Result<AccessPolicy> finish() &&;

  private:
    // Builds the message from file_, so it names the right file only while load is working on that
    // file. finish therefore does not use it.
    std::unexpected<LoadError> fail(std::string_view place, std::string_view problem) const {
        std::string msg(file_);
        msg.append(": ").append(place).append(": ").append(problem);
        return std::unexpected(LoadError{std::move(msg)});
    }

    Result<void> check_members(const json& object, std::string_view place,
                               std::initializer_list<std::string_view> allowed) const;
    Result<std::vector<std::string>> string_list(const json& value, const std::string& place) const;
    Result<CommandGrant> grant(const json& value, const std::string& place);
    Result<std::vector<CommandGrant>> grant_list(const json& value, const std::string& place);
    Result<std::shared_ptr<const urlpattern::UrlPattern>> hosted_pattern(const std::string& place);
    Result<ScopeEntry> scope_entry(const json& value, const std::string& place) const;
    Result<void> once(std::string_view member);

    std::string_view hosted_host_;
    // A view of the current file's name, replaced at the start of each load. Text that must last
    // beyond that file has to copy it.
    std::string_view file_;
    // Empty until the first remote grant asks for the pattern; later grants of the same loader
    // share this object.
    std::shared_ptr<const urlpattern::UrlPattern> hosted_pattern_;
    // Outlives a single load, which is how a setting repeated in a second file is noticed.
    std::set<std::string, std::less<>> seen_settings_;
    // Scope references used by grants, checked against the command-scope table at the end.
    std::vector<std::pair<std::uint64_t, std::string>> scope_refs_;

    GrantTable grants_;
    GrantTable refused_;
    CommandScopeTable command_scopes_;
    FacilityScopeTable facility_scopes_;
    bool own_command_manifest_ = false;
};

// Also serves as the type check: callers run it before they look members up, so their find calls
// work on a real object. It stops at the first unknown key, which turns a misspelt optional member
// into an error instead of a silent default.
Result<void> Loader::check_members(const json& object, std::string_view place,
                                   std::initializer_list<std::string_view> allowed) const {
    if (!object.is_object()) return fail(place, "expected an object");
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (const auto a : allowed) known = known || key == a;
        if (!known) return fail(place, "unknown member \"" + key + "\"");
    }
    return {};
}

Result<std::vector<std::string>> Loader::string_list(const json& value,
                                                     const std::string& place) const {
    if (!value.is_array()) return fail(place, "expected an array of strings");
    std::vector<std::string> out;
    for (const auto& item : value) {
        if (!item.is_string()) return fail(place, "expected an array of strings");
        out.push_back(item.get<std::string>());
    }
    return out;
}

Result<std::shared_ptr<const urlpattern::UrlPattern>> Loader::hosted_pattern(
    const std::string& place) {
    // The host is fixed for the loader's lifetime, so a pattern compiled once fits every later
    // remote grant.
    if (hosted_pattern_) return hosted_pattern_;
    // Tested here and not in the constructor, so an empty host is an error only when some grant is
    // remote. Files with local grants alone still load.
    if (hosted_host_.empty()) return fail(place, "the hosted origin has no host");
    std::string text = "https://";
    text.append(hosted_host_);
    auto compiled = urlpattern::UrlPattern::compile_grant(text);
    if (!compiled) {
        return fail(place, "hosted-origin pattern \"" + text +
                               "\" does not compile: " + compiled.error().message);
    }
    hosted_pattern_ = std::make_shared<const urlpattern::UrlPattern>(std::move(*compiled));
    return hosted_pattern_;
}

// Checks one grant in full before returning it. Besides the result it has two effects on the
// loader: it may fill the shared pattern, and it adds a scope number to scope_refs_ for finish to
// check.
Result<CommandGrant> Loader::grant(const json& value, const std::string& place) {
    if (auto ok =
            check_members(value, place, {"context", "origin", "windows", "webviews", "scope"});
        !ok) {
        return std::unexpected(ok.error());
    }
    CommandGrant out;
    const auto context = value.find("context");
    if (context == value.end() || !context->is_string()) {
        return fail(place, "\"context\" must be \"local\" or \"remote\"");
    }
    const auto origin = value.find("origin");
    if (*context == "local") {
        if (origin != value.end()) return fail(place, "a local grant names no \"origin\"");
        out.context.kind = GrantContextKind::Local;
    } else if (*context == "remote") {
        // No separate type check is needed: a number or null compares unequal to the string and is
        // refused here too.
        if (origin == value.end() || *origin != "hosted") {
            return fail(place, "a remote grant needs \"origin\": \"hosted\"");
        }
        auto pattern = hosted_pattern(place);
        if (!pattern) return std::unexpected(pattern.error());
        out.context.kind = GrantContextKind::Remote;
        out.context.pattern_text = "https://" + std::string(hosted_host_);
        out.context.pattern = *pattern;
    } else {
        return fail(place, "\"context\" must be \"local\" or \"remote\"");
    }
    // Pairs each member name with the field it fills, so both lists get the same checks. An absent
    // member leaves its list empty.
    for (const auto& [key, target] :
         {std::pair{"windows", &out.windows}, std::pair{"webviews", &out.webviews}}) {
        if (const auto it = value.find(key); it != value.end()) {
            auto list = string_list(*it, place + "." + key);
            if (!list) return std::unexpected(list.error());
            *target = std::move(*list);
        }
    }
    if (const auto it = value.find("scope"); it != value.end()) {
        // The parser stores non-negative whole numbers as unsigned, so 3 passes while -3, 3.0 and
        // "3" fail. A whole number too large for 64 bits is parsed as floating point and fails as
        // well.
        if (!it->is_number_unsigned()) return fail(place, "\"scope\" must be an unsigned integer");
        out.scope = it->get<std::uint64_t>();
        // The file name is copied into the text now, because file_ will name another file by the
        // time finish reports a missing scope.
        scope_refs_.emplace_back(*out.scope, std::string(file_) + ": " + place);
    }
    return out;
}

// Shared by "grants" and "refused", so an empty list is an error in both. The index goes into the
// place: the second grant of "grants" is reported as grants[1].
Result<std::vector<CommandGrant>> Loader::grant_list(const json& value, const std::string& place) {
    if (!value.is_array() || value.empty())
        return fail(place, "expected a non-empty array of grants");
    std::vector<CommandGrant> out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto g = grant(value[i], place + "[" + std::to_string(i) + "]");
        if (!g) return std::unexpected(g.error());
        out.push_back(std::move(*g));
    }
    return out;
}

// Checks only the shape of an entry. The url is kept as written, without testing it as a pattern,
// and an absent "application" stays nullopt, distinct from an empty string.
Result<ScopeEntry> Loader::scope_entry(const json& value, const std::string& place) const {
    if (auto ok = check_members(value, place, {"url", "application"}); !ok) {
        return std::unexpected(ok.error());
    }
    const auto url = value.find("url");
    if (url == value.end() || !url->is_string()) return fail(place, "\"url\" must be a string");
    ScopeEntry entry{url->get<std::string>(), std::nullopt};
    if (const auto app = value.find("application"); app != value.end()) {
        if (!app->is_string()) return fail(place, "\"application\" must be a string");
        entry.application = app->get<std::string>();
    }
    return entry;
}

// Records the member name on first use and fails on the second. load calls it before reading the
// member's content, so the tables behind these members are filled from one file at most.
Result<void> Loader::once(std::string_view member) {
    if (!seen_settings_.insert(std::string(member)).second) {
        return fail(member, "already set by an earlier file");
    }
    return {};
}

// Adds one file to the tables. Entries made before a failure are not rolled back, so after an
// error the loader must be dropped, as from_json does.
Result<void> Loader::load(const GrantFile& file) {
    file_ = file.name;
    json doc;
    // Caught here so that a syntax error is reported with the file's name; the outer handler in
    // from_json has no file to name.
    try {
        doc = json::parse(file.text);
    } catch (const json::exception& e) {
        return fail("(document)", e.what());
    }
    if (auto ok = check_members(doc, "(document)",
                                {"facility", "commands", "grants", "refused", "command_scopes",
                                 "facility_scopes", "own_command_manifest"});
        !ok) {
        return ok;
    }

    // Commands and their grants.
    std::string facility;
    if (const auto it = doc.find("facility"); it != doc.end()) {
        // The type test must come first, since get_ref throws when the value is not a string.
        if (!it->is_string() || !is_name_part(it->get_ref<const std::string&>())) {
            return fail("facility", "expected a name of a-z, 0-9 and _");
        }
        facility = it->get<std::string>();
        if (!doc.contains("commands")) return fail("facility", "names no \"commands\"");
    }
    if (const auto it = doc.find("commands"); it != doc.end()) {
        auto names = string_list(*it, "commands");
        if (!names) return std::unexpected(names.error());
        const auto grants_it = doc.find("grants");
        if (grants_it == doc.end()) return fail("commands", "come without \"grants\"");
        // Parsed once per file, before the loop over names, so each scope number is noted once per
        // grant and not once per command.
        auto grants = grant_list(*grants_it, "grants");
        if (!grants) return std::unexpected(grants.error());
        // Local to this call: a name repeated within one file is an error, while the same name in
        // another file adds to its list.
        std::set<std::string, std::less<>> seen;
        for (const std::string& name : *names) {
            if (!is_name_part(name))
                return fail("commands", "malformed command name \"" + name + "\"");
            if (!seen.insert(name).second)
                return fail("commands", "\"" + name + "\" is listed twice");
            // The first use of a key creates an empty list. The grants are copied, not moved,
            // because the next name in the loop needs them too; copies of a remote grant still
            // share one compiled pattern.
            auto& list = grants_[facility.empty() ? name : qualified_name(facility, name)];
            list.insert(list.end(), grants->begin(), grants->end());
        }
    } else if (doc.contains("grants")) {
        return fail("grants", "come without \"commands\"");
    }

    if (const auto it = doc.find("refused"); it != doc.end()) {
        if (auto ok = once("refused"); !ok) return ok;
        if (!it->is_object()) return fail("refused", "expected an object");
        for (const auto& [name, grants] : it->items()) {
            const CommandName parts = split_command_name(name);
            // The facility part is checked only when the key has one, so a bare command name
            // passes on its command part alone.
            if (!is_name_part(parts.command) ||
                (parts.qualified && !is_name_part(parts.facility))) {
                return fail("refused", "malformed command name \"" + name + "\"");
            }
            auto list = grant_list(grants, "refused." + name);
            if (!list) return std::unexpected(list.error());
            refused_.emplace(name, std::move(*list));
        }
    }

    if (const auto it = doc.find("command_scopes"); it != doc.end()) {
        if (auto ok = once("command_scopes"); !ok) return ok;
        if (!it->is_object()) return fail("command_scopes", "expected an object");
        for (const auto& [key, value] : it->items()) {
            std::uint64_t ref = 0;
            const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), ref);
            // Each test catches a different key: "12a" stops before the end, and a number beyond
            // 64 bits sets ec. Refusing leading zeros keeps one spelling per number; otherwise "7"
            // and "07" would meet at the same key and emplace would drop the second.
            if (key.empty() || ec != std::errc{} || end != key.data() + key.size() ||
                (key.size() > 1 && key[0] == '0')) {
                return fail("command_scopes", "key \"" + key + "\" is not an unsigned integer");
            }
            command_scopes_.emplace(ref, value);
        }
    }

    if (const auto it = doc.find("facility_scopes"); it != doc.end()) {
        if (auto ok = once("facility_scopes"); !ok) return ok;
        if (!it->is_object()) return fail("facility_scopes", "expected an object");
        for (const auto& [name, value] : it->items()) {
            const std::string place = "facility_scopes." + name;
            if (!is_name_part(name)) return fail(place, "malformed facility name");
            if (auto ok = check_members(value, place, {"allow", "deny"}); !ok) return ok;
            FacilityScope scope;
            for (const auto& [key, target] :
                 {std::pair{"allow", &scope.allow}, std::pair{"deny", &scope.deny}}) {
                const auto list = value.find(key);
                // Either list may be missing. A facility with neither still gets an entry, with
                // both lists empty.
                if (list == value.end()) continue;
                if (!list->is_array()) return fail(place + "." + key, "expected an array");
                for (std::size_t i = 0; i < list->size(); ++i) {
                    auto entry =
                        scope_entry((*list)[i], place + "." + key + "[" + std::to_string(i) + "]");
                    if (!entry) return std::unexpected(entry.error());
                    target->push_back(std::move(*entry));
                }
            }
            facility_scopes_.emplace(name, std::move(scope));
        }
    }

    if (const auto it = doc.find("own_command_manifest"); it != doc.end()) {
        if (auto ok = once("own_command_manifest"); !ok) return ok;
        if (!it->is_boolean()) return fail("own_command_manifest", "expected true or false");
        own_command_manifest_ = it->get<bool>();
    }
    return {};
}

// Callable only on an rvalue because it empties the tables. References are checked first: a grant
// with scope 7 in the first file is fine if any file's "command_scopes" has the key "7".
Result<AccessPolicy> Loader::finish() && {
    for (const auto& [ref, where] : scope_refs_) {
        if (!command_scopes_.contains(ref)) {
            // Made directly rather than through fail, since where already holds the file and place
            // of the grant.
            return std::unexpected(LoadError{where + ": scope " + std::to_string(ref) +
                                             " is not in the command-scope table"});
        }
    }
    return AccessPolicy(std::move(grants_), std::move(refused_), std::move(command_scopes_),
                        std::move(facility_scopes_), own_command_manifest_);
}

}  // namespace

// With no files the result is a policy with empty tables, not an error.
std::expected<AccessPolicy, std::string> AccessPolicy::from_json(std::span<const GrantFile> files,
                                                                 std::string_view hosted_host) {
    try {
        Loader loader(hosted_host);
        for (const GrantFile& file : files) {
            if (auto ok = loader.load(file); !ok)
                return std::unexpected(std::move(ok.error().message));
        }
        auto policy = std::move(loader).finish();
        if (!policy) return std::unexpected(std::move(policy.error().message));
        return std::move(*policy);
    } catch (const std::exception& e) {
        // Only allocation failures can land here; keep them inside the result.
        return std::unexpected(std::string("grant files: ") + e.what());
    }
}

}  // namespace host::policy
