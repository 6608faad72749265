// The `event` and `app` facilities' shared parts: event names, the page listener registry and
// delivery of events into the documents of the host's web views.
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
//    Thread-safe; pure (no GLib), so it can be tested on its own.
//  - `deliver_to_listener` hands `value` to the listener's page callback in the document of
//    its web view (nothing when that web view is gone); GTK main thread only.
//  - `watch_caller_document` makes sure `registry.clear(label)` runs whenever the calling
//    web view commits a new main-frame document; GTK main thread only.
//  - `create_event_facility` / `create_app_facility` give the facility objects to register
//    in the builder's list of host-built-in facilities.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app/facility.hpp"
#include "core/bridge/command_call.hpp"

namespace host::gtk {

std::expected<void, std::string> check_event_name(std::string_view name);

// Argument readers of these facilities; errors are the text that answers the call
// ("invalid args `<key>` for command `<command>`: <reason>").
// The event name under `event`, checked with check_event_name.
std::expected<std::string, std::string> read_event_name(std::string_view command, const bridge::Arguments& args);
// A non-negative integer (a callback number or a listener id) under `key`.
std::expected<std::uint64_t, std::string> read_id_arg(std::string_view command, std::string_view key,
                                                      const bridge::Arguments& args);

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
    std::vector<Listener> recipients(std::string_view event, std::optional<std::string_view> target) const;
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::uint64_t next_id_ = 1;
    std::vector<Listener> listeners_;
};

// The value a page listener receives: {"event": name, "id": listener id, "payload": payload}.
nlohmann::json event_message(std::string_view event, std::uint64_t id, const nlohmann::json& payload);

void deliver_to_listener(const bridge::CommandCall& call, const Listener& listener, const nlohmann::json& value);
void watch_caller_document(const bridge::CommandCall& call, std::shared_ptr<ListenerRegistry> registry);

std::shared_ptr<Facility> create_event_facility();
std::shared_ptr<Facility> create_app_facility();

}  // namespace host::gtk
