#include "platform/gtk/bridge_handler.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/app/call_dispatch.hpp"
#include "core/app/host_scripts.hpp"
#include "core/bridge/invoke_message.hpp"
#include "core/bridge/posted_call.hpp"

namespace host::gtk {
namespace {

// A reply text (or a rejection of the transport's own promise) on its way to the main thread.
struct PendingReply {
    WebKitScriptMessageReply* reply;  // owned reference
    JSCContext* context;              // owned reference
    std::string text;
    bool transport_error;
};

gboolean send_reply(gpointer data) {
    auto* p = static_cast<PendingReply*>(data);
    if (p->transport_error) {
        webkit_script_message_reply_return_error_message(p->reply, p->text.c_str());
    } else {
        auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(p->context, p->text.c_str()));
        webkit_script_message_reply_return_value(p->reply, value.get());
    }
    return G_SOURCE_REMOVE;
}

void free_reply(gpointer data) {
    auto* p = static_cast<PendingReply*>(data);
    webkit_script_message_reply_unref(p->reply);
    g_object_unref(p->context);
    delete p;
}

// Hands one reply to the main thread (at once when already there).
void post_reply(WebKitScriptMessageReply* reply, JSCContext* context, std::string text,
                bool transport_error) {
    auto* p =
        new PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context)),
                         std::move(text), transport_error};
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, send_reply, p, free_reply);
}

// The answer channel of one call: answers once; dropped unanswered, it rejects the call.
class ScriptAnswer final : public bridge::Answer {
  public:
    ScriptAnswer(std::uint64_t id, WebKitScriptMessageReply* reply, JSCContext* context)
        : id_(id),
          reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}
    ScriptAnswer(const ScriptAnswer&) = delete;
    ScriptAnswer& operator=(const ScriptAnswer&) = delete;
    ~ScriptAnswer() override {
        if (!answered_.exchange(true))
            post_reply(reply_, context_, bridge::encode_reject(id_, kDropped), false);
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }

    void resolve(nlohmann::json value) override {
        if (answered_.exchange(true)) return;
        post_reply(reply_, context_, bridge::encode_resolve(id_, value), false);
    }
    void reject(std::string message) override {
        if (answered_.exchange(true)) return;
        post_reply(reply_, context_, bridge::encode_reject(id_, message), false);
    }

  private:
    static constexpr std::string_view kDropped = "the command ended without an answer";
    std::uint64_t id_;
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::atomic<bool> answered_{false};
};

constexpr std::string_view kPopupMark = "popup ";
constexpr std::string_view kPopupLabel = "popup";

struct BridgeEnd {
    port::Native* app;
    std::string label;  // of the window and its web view
};

void free_bridge_end(gpointer data) {
    delete static_cast<BridgeEnd*>(data);
}

struct BytesUnref {
    void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

void handle_message(const BridgeEnd& end, JSCValue* value, WebKitScriptMessageReply* reply) {
    JSCContext* context = jsc_value_get_context(value);
    const auto answer_for = [&](std::uint64_t id) -> std::shared_ptr<bridge::Answer> {
        return std::make_shared<ScriptAnswer>(id, reply, context);
    };
    // The transport posts one string: the document URL, a line feed, the call text. Both are
    // read in place from the one copy the engine hands over.
    BytesPtr bytes(jsc_value_is_string(value) ? jsc_value_to_string_as_bytes(value) : nullptr);
    gsize size = 0;
    const auto* data =
        bytes ? static_cast<const char*>(g_bytes_get_data(bytes.get(), &size)) : nullptr;
    const std::string_view message(data != nullptr ? data : "", data != nullptr ? size : 0);
    const auto posted = bridge::split_posted_call(message);
    if (!posted) {
        post_reply(reply, context, std::string(bridge::kNotAPostedCall), true);
        return;
    }
    std::string_view page_url = posted->head;
    const std::string_view call = posted->call;
    // A document of a window that page script opened comes marked (its transport saw an
    // opener), whichever content manager carried it: the engine runs a page opened by
    // script with its opener's manager. No grant names the popups' label.
    std::string_view label = end.label;
    if (page_url.starts_with(kPopupMark)) {
        page_url.remove_prefix(kPopupMark.size());
        label = kPopupLabel;
    }
    const DispatchTarget target = end.app->state.dispatch_target();
    auto handled = dispatch_call(target, page_url, call, label, label, answer_for);
    // A message that names no call settles nothing here; the transport settles the page's
    // call with this text when it can read the call's id itself.
    if (!handled) post_reply(reply, context, handled.error(), true);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    try {
        handle_message(*static_cast<const BridgeEnd*>(data), value, reply);
    } catch (...) {
        // Out of memory on the way in: the reply still settles (on this, the main thread).
        webkit_script_message_reply_return_error_message(reply, "bridge message failed");
    }
    return TRUE;
}

struct ViewEntry {
    port::Native* app;
    std::string label;
    WebKitWebView* view;
};

void on_view_destroy(GtkWidget*, gpointer data) {
    const auto& entry = *static_cast<const ViewEntry*>(data);
    const auto it = entry.app->web_views.find(entry.label);
    if (it != entry.app->web_views.end() && it->second == entry.view) {
        entry.app->web_views.erase(it);
        entry.app->state.web_view_gone(entry.label);
    }
}

void free_view_entry(gpointer data, GClosure*) {
    delete static_cast<ViewEntry*>(data);
}

}  // namespace

void attach_bridge(port::Native& app, WebKitUserContentManager* manager, WebKitWebView* view,
                   const std::string& label) {
    const std::string world(scripts::kBridgeWorld);
    const std::string handler(scripts::kBridgeHandler);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            manager, handler.c_str(), world.c_str())) {
        app.state.report("the command bridge could not be set up for a web view");
        return;
    }
    const std::string signal = "script-message-with-reply-received::" + handler;
    g_signal_connect_data(
        manager, signal.c_str(), G_CALLBACK(on_message), new BridgeEnd{&app, label},
        [](gpointer data, GClosure*) { free_bridge_end(data); }, GConnectFlags{});

    app.web_views[label] = view;
    app.state.web_view_created(label);
    g_signal_connect_data(view, "destroy", G_CALLBACK(on_view_destroy),
                          new ViewEntry{&app, label, view}, free_view_entry, GConnectFlags{});
}

}  // namespace host::gtk
