/*
 * Keeps which page callbacks listen for which event and builds the script text that calls one
 * back. Command handlers check the event name with read_event_name first, because the registry
 * stores whatever name it is given. To emit, a caller takes the matching listeners from
 * recipients, wraps the payload for each with event_message and passes that to delivery_script.
 * Each registry method holds the one mutex only for its own duration, so two calls in a row are
 * not one atomic step.
 */
#include "core/facilities/listeners.hpp"

#include <algorithm>
#include <utility>

#include "core/bridge/argument_reader.hpp"

namespace host::facilities {

// ---- names and arguments ------------------------------------------------------------------

std::expected<void, std::string> check_event_name(std::string_view name) {
    if (name.empty()) return std::unexpected(std::string("event name must not be empty"));
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' || c == '_';
        if (!ok) {
            return std::unexpected("event name \"" + std::string(name) +
                                   "\" may only contain letters, digits, '-', '/', ':' and '_'");
        }
    }
    return {};
}

std::expected<std::string, std::string> read_event_name(std::string_view command,
                                                        const bridge::Arguments& args) {
    auto name = bridge::read_string_arg(command, "event", args);
    if (!name) return name;
    if (auto ok = check_event_name(*name); !ok)
        return std::unexpected(bridge::invalid_args_message(command, "event", ok.error()));
    return name;
}

// ---- registry -----------------------------------------------------------------------------

std::uint64_t ListenerRegistry::add(std::string webview, std::string window, std::string event,
                                    std::optional<std::string> target, std::uint64_t callback) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = next_id_++;
    listeners_.push_back(Listener{id, std::move(webview), std::move(window), std::move(event),
                                  std::move(target), callback});
    return id;
}

bool ListenerRegistry::remove(std::string_view webview, std::string_view event, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    // The id alone is not enough: one held by another web view, or given with another event,
    // removes nothing and yields false.
    return std::erase_if(listeners_, [&](const Listener& l) {
               return l.id == id && l.webview == webview && l.event == event;
           }) > 0;
}

bool ListenerRegistry::remove_callback(std::string_view webview, std::string_view event,
                                       std::uint64_t callback) {
    std::lock_guard lock(mutex_);
    return std::erase_if(listeners_, [&](const Listener& l) {
               return l.callback == callback && l.webview == webview && l.event == event;
           }) > 0;
}

void ListenerRegistry::clear(std::string_view webview) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const Listener& l) { return l.webview == webview; });
}

std::vector<Listener> ListenerRegistry::recipients(std::string_view event,
                                                   std::optional<std::string_view> target) const {
    std::lock_guard lock(mutex_);
    std::vector<Listener> out;
    for (const auto& l : listeners_) {
        if (l.event != event) continue;
        if (target) {
            // A listener with its own target hears only that label; one without is matched by
            // where it lives. With web view "side" in window "main", emitting to "main" reaches a
            // listener without target but skips one that listens for "side".
            const bool reached =
                l.target ? *l.target == *target : (l.webview == *target || l.window == *target);
            if (!reached) continue;
        }
        // Copies stay valid after the lock is released, even if the listener is removed meanwhile.
        out.push_back(l);
    }
    return out;
}

std::size_t ListenerRegistry::size() const {
    std::lock_guard lock(mutex_);
    return listeners_.size();
}

nlohmann::json event_message(std::string_view event, std::uint64_t id,
                             const nlohmann::json& payload) {
    return nlohmann::json{{"event", std::string(event)}, {"id", id}, {"payload", payload}};
}

// The && makes the script do nothing in a page without the internals object. Callback 7 with null
// ends in deliver(7,null);
std::string delivery_script(std::uint64_t callback, const nlohmann::json& value) {
    // JSON text is a valid script expression; bad UTF-8 is replaced rather than thrown on.
    std::string script = "window.__HOST_INTERNALS__&&window.__HOST_INTERNALS__.deliver(";
    script += std::to_string(callback);
    script += ",";
    script += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    script += ");";
    return script;
}

}  // namespace host::facilities
