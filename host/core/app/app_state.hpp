// The state of one running application, owned by its App and handed to the facilities and
// the backend when they are built.
//
// Contract: one AppState per App; it outlives the backend's native state and every
// facility. `native` is set once the backend has made its side and stays valid until the
// App is destroyed. `host_scripts` lists the host's scripts for every top-level document in
// running order: bridge scripts, the facilities' page scripts, then (host page API on) the
// host's page-side modules and the facilities' API scripts. `run_setup` runs the set-up
// step once (later calls do nothing). The backend reports web views through
// `web_view_created` / `document_committed` / `web_view_gone`; facilities that keep state
// per document subscribe with `on_document_change` (called with the web view's label when
// its document went away, by navigation or destruction). `window_labels` lists the live
// windows in label order: those `App::create_window` made and those the backend reported with
// `web_view_created` (a window and its one web view share the label), each until its
// `web_view_gone`; `label_in_use` says whether a label is among them. `report` hands a note to the
// program's diagnostic sink. `end_session` closes every window without asking its page, in
// label order, and ends the loop with status 0: what the session's end and the signals to
// stop come to. Event loop thread only, except `handle`, `policy` and the
// command tables, which are read-only once built.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/app.hpp"
#include "core/app/call_dispatch.hpp"
#include "core/facilities/page_documents.hpp"

namespace host {

struct AppState {
    AppContext context;
    policy::AccessPolicy policy;
    std::vector<std::shared_ptr<Facility>> facilities;
    bridge::CommandHandler handler;
    SetupStep setup;
    DiagnosticSink diagnostics;
    std::shared_ptr<AppHandle> handle;
    App* app = nullptr;
    port::Native* native = nullptr;
    facilities::PageDocuments documents;
    std::vector<std::function<void(std::string_view webview)>> document_watchers;

    [[nodiscard]] std::vector<PageScript> host_scripts() const;
    [[nodiscard]] std::expected<void, HostError> run_setup();
    [[nodiscard]] DispatchTarget dispatch_target() const;

    void web_view_created(std::string_view webview);
    void document_committed(std::string_view webview);
    void web_view_gone(std::string_view webview);
    void on_document_change(std::function<void(std::string_view webview)> watcher);
    void window_made(std::string_view label);
    [[nodiscard]] std::vector<std::string> window_labels() const;
    [[nodiscard]] bool label_in_use(std::string_view label) const;
    void report(std::string_view note) const;
    void end_session();

  private:
    bool setup_done_ = false;
    std::set<std::string, std::less<>> labels_;
};

}  // namespace host
