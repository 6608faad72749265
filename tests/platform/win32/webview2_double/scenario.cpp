/*
 * Turns a JSON text into a Scenario, or into one message naming the place of the first mistake.
 * load_scenario finds the file through an environment variable and hands its text to
 * parse_scenario, which fills the top-level members, the page rules and the schemes, and passes
 * each entry of the step lists to parse_step. A Reader wraps each JSON object with its position
 * and keeps the first error, so the step helpers share the caller's Reader and merely return
 * false. Absent members leave the target's default in place, while unknown members are refused.
 * Steps can nest, because a new-window step carries the steps of its popup.
 */
#include "scenario.hpp"

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>

#include "com_object.hpp"

namespace kalmora::wv2double {
namespace {

using nlohmann::json;

// Reads one JSON object member by member; remembers the first problem met.
class Reader {
  public:
    // The object is held by reference, so the parsed document must outlive the reader. The
    // position text is copied and becomes the start of the error messages, such as "steps[3]".
    Reader(const json& object, std::string where) : object_(object), where_(std::move(where)) {}

    // Call this before the typed readers. It is the one place that insists on an object: find and
    // contains on another JSON type just report the key as absent, so a list or a number would
    // otherwise pass as an object with nothing set. Refusing unknown names turns a misspelt member
    // into an error instead of a silently kept default.
    [[nodiscard]] bool check_members(std::initializer_list<std::string_view> allowed) {
        if (!object_.is_object()) return fail(where_ + " must be an object");
        for (const auto& [key, value] : object_.items()) {
            bool known = false;
            for (const auto name : allowed) known = known || key == name;
            if (!known) return fail(where_ + ": unknown member \"" + key + "\"");
        }
        return true;
    }
    // An absent key counts as success and leaves out untouched, so the caller puts the default
    // there beforehand. The other typed readers follow the same rule; required is the separate
    // test for presence.
    bool string(const char* key, std::string& out) {
        const auto found = object_.find(key);
        if (found == object_.end()) return true;
        if (!found->is_string()) return fail(where_ + "." + key + " must be a string");
        out = found->get<std::string>();
        return true;
    }
    bool optional_string(const char* key, std::optional<std::string>& out) {
        const auto found = object_.find(key);
        if (found == object_.end()) return true;
        // An explicit null clears a value that out already held, whereas an absent key keeps it. A
        // scenario can therefore say "no value" even where the default is a value.
        if (found->is_null()) {
            out.reset();
            return true;
        }
        if (!found->is_string()) return fail(where_ + "." + key + " must be a string or null");
        out = found->get<std::string>();
        return true;
    }
    bool boolean(const char* key, bool& out) {
        const auto found = object_.find(key);
        if (found == object_.end()) return true;
        if (!found->is_boolean()) return fail(where_ + "." + key + " must be true or false");
        out = found->get<bool>();
        return true;
    }
    bool integer(const char* key, int& out) {
        const auto found = object_.find(key);
        if (found == object_.end()) return true;
        if (!found->is_number_integer()) return fail(where_ + "." + key + " must be an integer");
        out = found->get<int>();
        return true;
    }
    // Tests presence alone; a null or a wrongly typed value passes here and is left to the typed
    // reader called for the same key.
    bool required(const char* key) {
        if (object_.contains(key)) return true;
        return fail(where_ + " needs the member \"" + key + "\"");
    }
    // Later calls do not overwrite the first message, so the error reported is the earliest in
    // reading order. It returns false to let callers write "return fail(...)" and chain reads with
    // || or &&, where the first false stops the rest.
    bool fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }
    const std::string& error() const { return error_; }

  private:
    const json& object_;
    std::string where_;
    std::string error_;
};

struct ActName {
    std::string_view name;
    Step::Act act;
};
// The texts accepted for a step's "act". parse_step refuses a name without a row here, so a new
// act needs a row as well as its enumerator.
constexpr ActName kActs[] = {
    {"navigation", Step::Act::navigation},
    {"web_message", Step::Act::web_message},
    {"resource_request", Step::Act::resource_request},
    {"new_window", Step::Act::new_window},
    {"process_failed", Step::Act::process_failed},
    {"close_window", Step::Act::close_window},
    {"end_session", Step::Act::end_session},
    {"download", Step::Act::download},
    {"script_close", Step::Act::script_close},
};

struct SourceName {
    std::string_view name;
    Step::Source source;
};
// Used in both directions: parse_source goes from text to enumerator and source_name goes back, so
// the names and the enumerators must each stay unique.
constexpr SourceName kSources[] = {
    {"main_frame", Step::Source::main_frame},
    {"same_origin_frame", Step::Source::same_origin_frame},
    {"cross_origin_frame", Step::Source::cross_origin_frame},
    {"dedicated_worker", Step::Source::dedicated_worker},
    {"shared_worker", Step::Source::shared_worker},
    {"service_worker", Step::Source::service_worker},
    {"fetch", Step::Source::fetch},
};

// An empty "from" is treated like an absent one and keeps the step's default source. A name that
// is not in kSources is recorded in the caller's reader, which parse_step then reads its error
// from.
[[nodiscard]] bool parse_source(Reader& reader, const std::string& where, Step& step) {
    std::string from;
    if (!reader.string("from", from)) return false;
    if (from.empty()) return true;
    for (const auto& entry : kSources) {
        if (entry.name == from) {
            step.from = entry.source;
            return true;
        }
    }
    return reader.fail(where + ": unknown request source \"" + from + "\"");
}

// Builds the list in a local vector and returns it only when every entry has passed, so a bad
// entry yields an error and no partial list.
[[nodiscard]] std::expected<std::vector<SchemeRegistration>, std::string> parse_schemes(
    const json& value) {
    const std::string where = "scenario.running_instance_schemes";
    if (!value.is_array()) return std::unexpected(where + " must be a list");
    std::vector<SchemeRegistration> out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        Reader reader(value[i], where + "[" + std::to_string(i) + "]");
        SchemeRegistration scheme;
        if (!reader.check_members(
                {"name", "treat_as_secure", "has_authority_component", "allowed_origins"}) ||
            !reader.required("name") || !reader.string("name", scheme.name) ||
            !reader.boolean("treat_as_secure", scheme.treat_as_secure) ||
            !reader.boolean("has_authority_component", scheme.has_authority_component))
            return std::unexpected(reader.error());
        // Reader has no call for lists, so this one is walked by hand. Looking it up with find is
        // sound here because check_members has already established that value[i] is an object.
        if (const auto origins = value[i].find("allowed_origins"); origins != value[i].end()) {
            if (!origins->is_array())
                return std::unexpected(where + ".allowed_origins must be a list");
            for (const auto& origin : *origins) {
                if (!origin.is_string())
                    return std::unexpected(where + ".allowed_origins must hold texts");
                scheme.allowed_origins.push_back(origin.get<std::string>());
            }
        }
        out.push_back(std::move(scheme));
    }
    return out;
}

// Standard base64 (RFC 4648, with padding); nothing when the text is not that.
std::optional<std::string> from_base64(std::string_view text) {
    // Padded base64 comes in groups of four characters, so another length is refused at once. This
    // also ensures that the last group is complete and flushed when the loop ends. An empty text
    // passes and gives an empty result.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    std::uint32_t chunk = 0;
    int bits = 0;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        int value = -1;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        if (c >= '0' && c <= '9') value = c - '0' + 52;
        if (c == '+') value = 62;
        if (c == '/') value = 63;
        // "=" is accepted in the last two positions only, where it supplies six zero bits. Once
        // one has been seen, another character fails in the next branch: "TQ=b" is refused at "b",
        // and "a=bc" already at its "=".
        if (c == '=' && i + 2 >= text.size()) {
            ++padding;
            value = 0;
        } else if (padding > 0 || value < 0) {
            return std::nullopt;
        }
        chunk = (chunk << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        // Four characters of six bits fill 24 bits, which leave as three bytes, highest first.
        // "TQ==" gives 19, 16, 0, 0, so the chunk is 0x4D0000 and the bytes are 4D 00 00.
        if (bits == 24) {
            for (int k = 2; k >= 0; --k) out += static_cast<char>((chunk >> (8 * k)) & 0xFF);
            chunk = 0;
            bits = 0;
        }
    }
    // Each "=" stands for one byte the group did not really hold. For "TQ==" two of the three
    // bytes go, leaving "M". Padding is at most two and its group has just added three bytes, so
    // the subtraction cannot go below zero.
    out.resize(out.size() - padding);
    return out;
}

// A download's response: its bytes (given, or `size` bytes of a fixed pattern), its headers
// and how it ends.
[[nodiscard]] bool parse_download(Reader& reader, const json& value, const std::string& where,
                                  Step& step) {
    // Set before reading because an absent "outcome" leaves it alone, so a download completes
    // unless the scenario says otherwise.
    std::string outcome = "completed";
    if (!reader.string("suggested_name", step.suggested_name) ||
        !reader.string("content_disposition", step.content_disposition) ||
        !reader.string("mime_type", step.mime_type) ||
        !reader.boolean("length_known", step.length_known) || !reader.string("outcome", outcome) ||
        !reader.integer("interrupt_reason", step.interrupt_reason))
        return false;
    if (outcome == "completed" || outcome == "interrupted")
        step.completes = outcome == "completed";
    else
        return reader.fail(where + ".outcome must be \"completed\" or \"interrupted\"");
    const bool has_bytes = value.contains("bytes_base64");
    const bool has_size = value.contains("size");
    // Equal flags mean that both members are given or neither is; both cases are refused, so the
    // source of the bytes is never ambiguous.
    if (has_bytes == has_size)
        return reader.fail(where + ": a download has either \"bytes_base64\" or \"size\"");
    if (has_bytes) {
        std::string text;
        if (!reader.string("bytes_base64", text)) return false;
        auto bytes = from_base64(text);
        if (!bytes) return reader.fail(where + ".bytes_base64 is not base64");
        step.bytes = std::move(*bytes);
        return true;
    }
    int size = 0;
    if (!reader.integer("size", size)) return false;
    // Must come before the cast to size_t, which would turn a negative number into an enormous
    // length for resize.
    if (size < 0) return reader.fail(where + ".size must not be negative");
    // The content depends on the index alone, so a reader of the download can recompute what it
    // should get. The bytes start 3, 10, 17; index 35 gives 248 and index 36 gives 255 % 251 = 4.
    // As 7 and 251 share no factor, the pattern repeats after 251 bytes.
    step.bytes.resize(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < step.bytes.size(); ++i)
        step.bytes[i] = static_cast<char>((i * 7 + 3) % 251);
    return true;
}

// Declared ahead because the calls form a loop: parse_step calls parse_new_window, that calls
// parse_popup, and parse_popup calls parse_step for the popup's own steps.
[[nodiscard]] std::expected<Step, std::string> parse_step(const json& value, std::size_t index);

// A pair of window features: both members or neither, each a whole number from 0.
[[nodiscard]] bool parse_pair(Reader& reader, const json& features, const std::string& where,
                              const char* first, const char* second,
                              std::optional<std::pair<UINT32, UINT32>>& out) {
    const bool has_first = features.contains(first);
    // One member without the other is an error. With neither, out keeps its value and the pair
    // counts as not given.
    if (has_first != features.contains(second))
        return reader.fail(where + ": \"" + first + "\" and \"" + second + "\" come together");
    if (!has_first) return true;
    const json& a = features.at(first);
    const json& b = features.at(second);
    // The JSON parser stores -1 as signed and 1.0 as floating point, so the unsigned test rejects
    // both. The range is compared in 64 bits before narrowing: 4294967295 is accepted, while
    // 4294967296 would otherwise wrap to 0.
    if (!a.is_number_unsigned() || !b.is_number_unsigned() || a.get<std::uint64_t>() > 0xFFFFFFFF ||
        b.get<std::uint64_t>() > 0xFFFFFFFF)
        return reader.fail(where + ": \"" + first + "\" and \"" + second +
                           "\" must be whole numbers from 0");
    out.emplace(a.get<UINT32>(), b.get<UINT32>());
    return true;
}

// A new-window request's features and the steps of the web view put as its new window.
[[nodiscard]] bool parse_popup(Reader& reader, const json& value, const std::string& where,
                               Step& step) {
    if (const auto features = value.find("features"); features != value.end()) {
        // A second reader checks the nested object under its own position. Its message has to be
        // passed on to the outer reader, since that is the one whose error parse_step returns.
        // parse_pair relies on this check when it calls at on the object.
        Reader members(*features, where + ".features");
        if (!members.check_members({"left", "top", "width", "height"}))
            return reader.fail(members.error());
        if (!parse_pair(reader, *features, where + ".features", "left", "top", step.position) ||
            !parse_pair(reader, *features, where + ".features", "width", "height", step.size))
            return false;
    }
    if (const auto steps = value.find("popup_steps"); steps != value.end()) {
        if (!steps->is_array()) return reader.fail(where + ".popup_steps must be a list");
        for (std::size_t i = 0; i < steps->size(); ++i) {
            auto inner = parse_step((*steps)[i], i);
            // The inner error begins with "steps[", so adding ".popup_" before it forms the full
            // path. An unknown act "x" in the first popup step of step 2 reads:
            // steps[2].popup_steps[0]: unknown act "x".
            if (!inner) return reader.fail(where + ".popup_" + inner.error());
            step.popup_steps.push_back(std::move(*inner));
        }
    }
    return true;
}

// A new-window request says whether a gesture started it and which frame asked; a child
// frame also says its document's address (the main frame's is the page's own).
[[nodiscard]] bool parse_new_window(Reader& reader, const json& value, const std::string& where,
                                    Step& step) {
    if (!parse_popup(reader, value, where, step)) return false;
    std::string frame;
    // "user_initiated" is only tested for presence here, as parse_step has already read its value;
    // it is optional for other acts. "name" may be left out.
    if (!reader.required("user_initiated") || !reader.required("frame") ||
        !reader.string("frame", frame) || !reader.string("frame_source", step.frame_source) ||
        !reader.string("name", step.window_name))
        return false;
    if (frame == "main") {
        step.frame = Step::Frame::main;
        // Tests for the member itself rather than for a filled frame_source, so even an empty text
        // is refused for the main frame.
        if (value.contains("frame_source"))
            return reader.fail(where + ": the main frame's source is the page's address");
        return true;
    }
    if (frame == "child") {
        step.frame = Step::Frame::child;
        return reader.required("frame_source");
    }
    return reader.fail(where + ".frame must be \"main\" or \"child\"");
}

// Works in two stages: first the members that acts have in common, then those tied to one act.
// Apart from an unknown act, problems go through the one reader, so a false ok implies that its
// error is set.
[[nodiscard]] std::expected<Step, std::string> parse_step(const json& value, std::size_t index) {
    Reader reader(value, "steps[" + std::to_string(index) + "]");
    Step step;
    std::string act;
    // This is the union of the members of the different acts, so passing it does not mean that a
    // member suits this step. Further down, "from", "features" and "popup_steps" are refused for
    // the wrong act. A new member must be listed here or it is rejected as unknown.
    if (!reader.check_members({"act",
                               "uri",
                               "user_initiated",
                               "frame",
                               "frame_source",
                               "name",
                               "source",
                               "text",
                               "json",
                               "method",
                               "context",
                               "kind",
                               "suggested_name",
                               "content_disposition",
                               "mime_type",
                               "bytes_base64",
                               "size",
                               "length_known",
                               "outcome",
                               "interrupt_reason",
                               "from",
                               "features",
                               "popup_steps"}) ||
        !reader.required("act") || !reader.string("act", act))
        return std::unexpected(reader.error());
    bool known = false;
    for (const auto& entry : kActs) {
        if (entry.name == act) {
            step.act = entry.act;
            known = true;
        }
    }
    if (!known)
        return std::unexpected("steps[" + std::to_string(index) + "]: unknown act \"" + act + "\"");
    // For these acts the address must be present. In other steps "uri" may be missing, but if
    // given it is still read and must be a string.
    const auto needs_uri = step.act == Step::Act::navigation ||
                           step.act == Step::Act::resource_request ||
                           step.act == Step::Act::new_window || step.act == Step::Act::download;
    bool ok = (!needs_uri || reader.required("uri")) && reader.string("uri", step.uri) &&
              reader.boolean("user_initiated", step.user_initiated) &&
              reader.string("method", step.method) && reader.integer("context", step.context) &&
              reader.integer("kind", step.failure_kind);
    // From here on each block runs only while ok holds, which keeps the first problem as the
    // result and spares later blocks a half-read step.
    if (ok && value.contains("from")) {
        ok = step.act == Step::Act::resource_request
                 ? parse_source(reader, "steps[" + std::to_string(index) + "]", step)
                 : reader.fail("steps[" + std::to_string(index) +
                               "]: only a resource request says where it comes from");
    }
    if (ok && step.act != Step::Act::new_window &&
        (value.contains("features") || value.contains("popup_steps")))
        ok = reader.fail("steps[" + std::to_string(index) +
                         "]: only a new-window request has features and popup steps");
    if (ok && step.act == Step::Act::new_window)
        ok = parse_new_window(reader, value, "steps[" + std::to_string(index) + "]", step);
    if (ok && step.act == Step::Act::download)
        ok = parse_download(reader, value, "steps[" + std::to_string(index) + "]", step);
    if (ok && step.act == Step::Act::web_message) {
        ok = reader.required("source") && reader.string("source", step.source);
        const bool has_text = value.contains("text");
        const bool has_json = value.contains("json");
        // As with download bytes, equal flags catch both "neither given" and "both given".
        if (ok && has_text == has_json)
            ok = reader.fail("steps[" + std::to_string(index) +
                             "]: a web message has either \"text\" or \"json\"");
        if (ok && has_text) {
            if (value.at("text").is_string())
                step.text = value.at("text").get<std::string>();
            else
                ok = reader.fail("steps[" + std::to_string(index) + "].text must be a string");
        }
        // Accepts JSON of whatever type, including null, which becomes the text "null". It is
        // written out anew, not copied: { "b": 1, "a": 2 } becomes {"a":2,"b":1}, without spaces
        // and with the keys sorted.
        if (ok && has_json) step.json = value.at("json").dump();
    }
    if (!ok) return std::unexpected(reader.error());
    return step;
}

}  // namespace

// Stops at the first problem and returns its message; the Scenario is a local that is handed out
// only when the whole document has passed. An empty object is valid and gives the defaults.
std::expected<Scenario, std::string> parse_scenario(std::string_view text) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value
    // that the next line tests for.
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) return std::unexpected("scenario: not JSON");
    Reader top(document, "scenario");
    Scenario scenario;
    std::string before_unload = "none";
    if (!top.check_members({"browser_version", "pages", "steps", "steps_after_restart",
                            "running_instance_schemes", "web_view_22", "settings_version",
                            "runtime_gone_at_creation", "before_unload"}) ||
        !top.optional_string("browser_version", scenario.browser_version) ||
        !top.boolean("web_view_22", scenario.web_view_22) ||
        !top.integer("settings_version", scenario.settings_version) ||
        !top.boolean("runtime_gone_at_creation", scenario.runtime_gone_at_creation) ||
        !top.string("before_unload", before_unload))
        return std::unexpected(top.error());
    // Runs even when the member is absent, so the default in Scenario must itself lie within 1 to
    // 6.
    if (scenario.settings_version < 1 || scenario.settings_version > 6)
        return std::unexpected("scenario.settings_version must be 1 to 6");
    // "none" matches no assignment and simply keeps the default of Scenario; a text other than
    // these three is refused.
    if (before_unload == "asks")
        scenario.before_unload = BeforeUnload::asks;
    else if (before_unload == "loops")
        scenario.before_unload = BeforeUnload::loops;
    else if (before_unload != "none")
        return std::unexpected("scenario.before_unload must be \"none\", \"asks\" or \"loops\"");
    if (const auto pages = document.find("pages"); pages != document.end()) {
        if (!pages->is_object()) return std::unexpected("scenario.pages must be an object");
        for (const auto& [address, value] : pages->items()) {
            Reader reader(value, "pages[\"" + address + "\"]");
            PageRule rule;
            if (!reader.check_members(
                    {"redirects", "title", "error_status", "late_message", "early_request"}) ||
                !reader.optional_string("title", rule.title) ||
                !reader.integer("error_status", rule.error_status) ||
                !reader.boolean("early_request", rule.early_request))
                return std::unexpected(reader.error());
            if (const auto late = value.find("late_message"); late != value.end()) {
                const std::string where = "pages[\"" + address + "\"].late_message";
                // Checked by hand first, so that a missing member or a value that is not an object
                // gets a message showing the expected shape.
                if (!late->is_object() || !late->contains("source") || !late->contains("text"))
                    return std::unexpected(where + " must be {\"source\": ..., \"text\": ...}");
                Reader message(*late, where);
                std::optional<std::string> source;
                std::optional<std::string> text;
                // A null passes optional_string and leaves the optional empty without recording an
                // error. With "source" set to null, message.error() is therefore empty and the
                // fallback text is used; an unknown member or a number brings the reader's own
                // message.
                if (!message.check_members({"source", "text"}) ||
                    !message.optional_string("source", source) ||
                    !message.optional_string("text", text) || !source || !text)
                    return std::unexpected(message.error().empty()
                                               ? where + " must name a source and a text"
                                               : message.error());
                rule.late_message = Message{*source, *text};
            }
            if (const auto redirects = value.find("redirects"); redirects != value.end()) {
                if (!redirects->is_array())
                    return std::unexpected("pages[\"" + address + "\"].redirects must be a list");
                for (const auto& target : *redirects) {
                    if (!target.is_string())
                        return std::unexpected("pages[\"" + address +
                                               "\"].redirects must hold addresses");
                    rule.redirects.push_back(target.get<std::string>());
                }
            }
            scenario.pages.emplace(address, std::move(rule));
        }
    }
    if (const auto running = document.find("running_instance_schemes"); running != document.end()) {
        auto schemes = parse_schemes(*running);
        if (!schemes) return std::unexpected(schemes.error());
        scenario.running_instance_schemes = std::move(*schemes);
    }
    // Shared by "steps" and the inner lists of "steps_after_restart". The where text appears only
    // when the value is not a list; errors within a step carry the "steps[i]" position that
    // parse_step gives them, with i counted from 0 in each list.
    const auto parse_steps = [](const json& steps, const std::string& where,
                                std::vector<Step>& out) -> std::expected<void, std::string> {
        if (!steps.is_array()) return std::unexpected(where + " must be a list");
        for (std::size_t i = 0; i < steps.size(); ++i) {
            auto step = parse_step(steps[i], i);
            if (!step) return std::unexpected(step.error());
            out.push_back(std::move(*step));
        }
        return {};
    };
    if (const auto steps = document.find("steps"); steps != document.end()) {
        if (auto parsed = parse_steps(*steps, "scenario.steps", scenario.steps); !parsed)
            return std::unexpected(parsed.error());
    }
    if (const auto after = document.find("steps_after_restart"); after != document.end()) {
        if (!after->is_array())
            return std::unexpected("scenario.steps_after_restart must be a list of step lists");
        for (const auto& steps : *after) {
            // Filled in place through the reference, which stays valid because nothing else is
            // appended until the next round. An empty inner list still adds an entry, so the lists
            // after it keep their positions.
            auto& out = scenario.steps_after_restart.emplace_back();
            if (auto parsed = parse_steps(steps, "scenario.steps_after_restart[]", out); !parsed)
                return std::unexpected(parsed.error());
        }
    }
    return scenario;
}

// The reverse of parse_source. The view points at string literals, so it may be kept for as long
// as the caller likes. "unknown" is returned for a value without a row in kSources.
std::string_view source_name(Step::Source source) {
    for (const auto& entry : kSources)
        if (entry.source == source) return entry.name;
    return "unknown";
}

std::expected<Scenario, std::string> load_scenario() {
    // With no buffer the call returns the size needed, including the closing null, or 0 when the
    // variable is not set. An unset variable is no error: it gives a Scenario with its defaults.
    const DWORD size = ::GetEnvironmentVariableW(L"KALMORA_WV2_SCENARIO", nullptr, 0);
    if (size == 0) return Scenario{};
    std::wstring path(size, L'\0');
    // On success the second call returns the length without the closing null, so the resize cuts
    // that character off. For a path of 9 characters, size is 10 and the string ends up with 9.
    path.resize(::GetEnvironmentVariableW(L"KALMORA_WV2_SCENARIO", path.data(), size));
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    if (!file) return std::unexpected("scenario: cannot read " + narrow(path));
    // The braces matter: with parentheses this line would declare a function named text instead of
    // reading the file.
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return parse_scenario(text);
}

}  // namespace kalmora::wv2double
