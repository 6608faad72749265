/*
 * Keeps the running application's records: the labels in use, whether set-up has run, and who
 * wants to hear about document changes. The backend's web view events update the labels and the
 * per-document records first and then, when a document is replaced or gone, call the watchers. No
 * method takes a lock, so callers must keep to the loop's thread.
 */
#include "core/app/app_state.hpp"

#include <utility>

namespace host {

std::vector<PageScript> AppState::host_scripts() const {
    std::vector<PageScript> out = context.bridge_scripts;
    for (const auto& f : facilities) {
        for (auto& s : f->page_scripts()) out.push_back(std::move(s));
    }
    if (context.manifest.host_page_api) {
        out.insert(out.end(), context.page_api_scripts.begin(), context.page_api_scripts.end());
        for (const auto& f : facilities) {
            for (auto& s : f->api_scripts()) out.push_back(std::move(s));
        }
    }
    return out;
}

std::expected<void, HostError> AppState::run_setup() {
    if (setup_done_) return {};
    // Set before the step runs, so a step that leads back here does not start itself again. A step
    // that fails also counts as done and is not retried.
    setup_done_ = true;
    if (!setup || !app) return {};
    // The step is consumed by its one call.
    SetupStep step = std::exchange(setup, nullptr);
    return step(*app);
}

// The target refers to this state's policy, facilities and handler instead of copying them, so it
// must not outlive the state.
DispatchTarget AppState::dispatch_target() const {
    return DispatchTarget{policy, facilities, handler, handle, port::kLocalScheme};
}

void AppState::web_view_created(std::string_view webview) {
    labels_.emplace(webview);
    documents.created(webview);
}

void AppState::document_committed(std::string_view webview) {
    documents.committed(webview);
    // Runs after `documents` is updated, so watchers find the new state. A watcher must not
    // subscribe another one from here: growing the vector would invalidate this loop.
    for (const auto& watcher : document_watchers) watcher(webview);
}

void AppState::web_view_gone(std::string_view webview) {
    // An unknown label is ignored here, but the records and the watchers are still told.
    if (const auto it = labels_.find(webview); it != labels_.end()) labels_.erase(it);
    documents.gone(webview);
    for (const auto& watcher : document_watchers) watcher(webview);
}

void AppState::on_document_change(std::function<void(std::string_view)> watcher) {
    document_watchers.push_back(std::move(watcher));
}

void AppState::window_made(std::string_view label) {
    labels_.emplace(label);
}

std::vector<std::string> AppState::window_labels() const {
    return {labels_.begin(), labels_.end()};
}

bool AppState::label_in_use(std::string_view label) const {
    return labels_.contains(label);
}

// Does nothing before the native side exists. The loop walks a copy of the labels, so
// `web_view_gone` may erase entries while windows are being destroyed.
void AppState::end_session() {
    if (!native) return;
    // One at a time, each with its web view: the engine writes what the page stored as the
    // view goes, before the process ends.
    for (const auto& label : window_labels()) port::destroy_window(*native, label);
    port::quit(*native);
}

void AppState::report(std::string_view note) const {
    if (diagnostics) diagnostics(note);
}

}  // namespace host
