// Page events: event names, the page listener registry of the `event` and `app` facilities
// and the script that hands an event to a page callback.
//
// Contract:
//  - `check_event_name`: a name is non-empty and made of ASCII letters, digits, '-', '/', ':'
//    and '_'; otherwise the error text says what is wrong.
//  - ListenerRegistry: listeners of page documents, each in one web view (by label), for one
//    event name, with the page callback number that the bridge script gave it and an
//    optional target label. `add` answers a listener id unique in the registry (from 1).
//    `remove` only removes listeners of the given web view, so a page can never drop the
//    listeners of another. `clear` forgets every listener of a web view (its document went
//    away). `recipients(event, target)` lists the listeners that an event reaches: without a
//    target every listener of the event; with target label L the listeners whose own target
//    is L, and those without a target that live in the web view or window labelled L.
//    Thread-safe.
//  - `delivery_script(callback, value)`: the script that runs
//    window.__HOST_INTERNALS__.deliver(callback, value) in a page (bridge.js); a page
//    without that callback ignores it. Bad UTF-8 in `value` is replaced, never thrown on.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/bridge/command_call.hpp"

namespace host::facilities {

[[nodiscard]] std::expected<void, std::string> check_event_name(std::string_view name);

// The event name under `event` (core/bridge/argument_reader.hpp), checked with
// check_event_name; errors are the text that answers the call.
[[nodiscard]] std::expected<std::string, std::string> read_event_name(
    std::string_view command, const bridge::Arguments& args);

struct Listener {
    std::uint64_t id = 0;
    std::string webview;
    std::string window;
    std::string event;
    std::optional<std::string> target;
    std::uint64_t callback = 0;
};

class ListenerRegistry {
  public:
    std::uint64_t add(std::string webview, std::string window, std::string event,
                      std::optional<std::string> target, std::uint64_t callback);
    // Removes the listener `id` of `event` in `webview`; false when there is none.
    bool remove(std::string_view webview, std::string_view event, std::uint64_t id);
    // Removes the listeners of `event` in `webview` with page callback `callback`.
    bool remove_callback(std::string_view webview, std::string_view event, std::uint64_t callback);
    void clear(std::string_view webview);
    std::vector<Listener> recipients(std::string_view event,
                                     std::optional<std::string_view> target) const;
    std::size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::uint64_t next_id_ = 1;
    std::vector<Listener> listeners_;
};

// The value a page listener receives: {"event": name, "id": listener id, "payload": payload}.
nlohmann::json event_message(std::string_view event, std::uint64_t id,
                             const nlohmann::json& payload);

[[nodiscard]] std::string delivery_script(std::uint64_t callback, const nlohmann::json& value);

}  // namespace host::facilities
