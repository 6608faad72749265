#include "platform/gtk/bridge_handler.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/app/call_dispatch.hpp"
#include "core/app/host_scripts.hpp"
#include "core/bridge/answer_once.hpp"
#include "core/bridge/posted_call.hpp"

namespace host::gtk {
namespace {

// Where the answer of one call goes: the engine's reply object, bound to the calling
// document (the engine drops a reply whose document is gone, so the caller counts as present).
class ScriptReplySink final : public bridge::AnswerSink {
  public:
    ScriptReplySink(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(GObjectPtr<JSCContext>::ref(context)) {}
    ScriptReplySink(const ScriptReplySink&) = delete;
    ScriptReplySink& operator=(const ScriptReplySink&) = delete;
    ScriptReplySink(ScriptReplySink&&) = delete;
    ScriptReplySink& operator=(ScriptReplySink&&) = delete;
    ~ScriptReplySink() override { webkit_script_message_reply_unref(reply_); }

    void to_loop(std::function<void()> task) override {
        // At once when this thread runs the main context, otherwise from it.
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task,
                                   new std::function<void()>(std::move(task)), free_task);
    }
    [[nodiscard]] bool caller_present() const override { return true; }
    void deliver(const std::string& text) override {
        auto value =
            GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context_.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply_, value.get());
    }

  private:
    static gboolean run_task(gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
    }
    static void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

    WebKitScriptMessageReply* reply_;
    GObjectPtr<JSCContext> context_;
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
        return std::make_shared<bridge::AnswerOnce>(
            id, std::make_shared<ScriptReplySink>(reply, context));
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
        webkit_script_message_reply_return_error_message(
            reply, std::string(bridge::kNotAPostedCall).c_str());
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
    if (!handled) webkit_script_message_reply_return_error_message(reply, handled.error().c_str());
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
