/*
 * Ties the resources a page holds to the document that created them, and lets the page close them
 * by id. The first resource_owner call for a web view attaches a ViewOwner with a fresh key; each
 * committed load releases that key's resources and issues the next key. The resource table, the
 * key counter and the key-to-view map are shared by the whole process without locking.
 */
#include "platform/gtk/facility_resources.hpp"

#include <map>

#include "core/facilities/facility_args.hpp"
#include "platform/gtk/bridge_access.hpp"

namespace host::gtk {
namespace {

constexpr const char* kOwnerKey = "kalmora-resource-owner";

facilities::ResourceOwner g_next_owner = 1;
// Borrowed pointers: the map keeps no web view alive. An entry leaves through release, when its
// document is replaced or the view's ViewOwner is freed.
std::map<facilities::ResourceOwner, WebKitWebView*> g_owner_views;

// Attached to a web view: the key of its current document.
struct ViewOwner {
    facilities::ResourceOwner current = 0;
};

void release(facilities::ResourceOwner owner) {
    page_resources().release_owner(owner);
    g_owner_views.erase(owner);
}

void free_view_owner(gpointer data) {
    auto* state = static_cast<ViewOwner*>(data);
    release(state->current);
    delete state;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    // Earlier load stages leave the old document in place, so a navigation that never commits
    // keeps its resources.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    // A new document replaced the old one: what the old one held goes with it.
    auto* state = static_cast<ViewOwner*>(data);
    // Release comes before the key is overwritten, or the old key would be lost. With current 1
    // and the counter at 2, key 1 is released, current becomes 2 and the counter 3.
    release(state->current);
    state->current = g_next_owner++;
    g_owner_views[state->current] = view;
}

}  // namespace

facilities::ResourceTable& page_resources() {
    static facilities::ResourceTable table;
    return table;
}

std::expected<facilities::ResourceOwner, std::string> resource_owner(const bridge::CommandCall& call) {
    App::Native* app = call.app ? native_of(*call.app) : nullptr;
    WebKitWebView* view = app ? web_view_by_label(*app, call.caller.webview_label) : nullptr;
    if (!view) return std::unexpected(std::string("the calling web view is gone"));
    auto* state = static_cast<ViewOwner*>(g_object_get_data(G_OBJECT(view), kOwnerKey));
    // The signal is connected just in this branch, so a view gets one handler however often its
    // pages call.
    if (!state) {
        state = new ViewOwner{g_next_owner++};
        g_owner_views[state->current] = view;
        // Freed (and the resources released) when the web view is finalized.
        g_object_set_data_full(G_OBJECT(view), kOwnerKey, state, free_view_owner);
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
    }
    return state->current;
}

WebKitWebView* owner_web_view(facilities::ResourceOwner owner) {
    const auto it = g_owner_views.find(owner);
    return it == g_owner_views.end() ? nullptr : it->second;
}

namespace {

class ResourcesFacility final : public Facility {
public:
    std::string_view name() const override { return "resources"; }

    bool dispatch(bridge::CommandCall& call) override {
        if (call.command != "close") return false;
        auto rid = facilities::required_rid(call.command, facilities::args_object(call.args));
        // The comma expression rejects the call and then returns true, because a rejected call
        // still counts as handled.
        if (!rid) return call.answer->reject(rid.error()), true;
        auto owner = resource_owner(call);
        if (!owner) return call.answer->reject(owner.error()), true;
        if (!page_resources().close(*owner, *rid))
            return call.answer->reject("resources.close: no resource " + std::to_string(*rid) + " held by this page"), true;
        call.answer->resolve(nullptr);
        return true;
    }
};

}  // namespace

std::shared_ptr<Facility> create_resources_facility() { return std::make_shared<ResourcesFacility>(); }

}  // namespace host::gtk
