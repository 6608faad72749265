// The engine's own floor for a bridge call: a plain GTK window of the program's size with one
// web view on the given address and one script message handler with reply, "bare", that
// answers every message with the text it got. Nothing else: no policy, JSON or dispatch.
//
//   bare-bridge URL              the handler is in the page's own world: page script calls
//                                window.webkit.messageHandlers.bare.postMessage(text);
//   bare-bridge --isolated URL   the handler is in an isolated script world, and a script in
//                                that world relays: page script dispatches a "__bare:call"
//                                CustomEvent on window with the text as detail, the relay posts
//                                it and dispatches the answer as a "__bare:answer" event.
// The bridge benchmark (bridge.py) times those round trips beside the program's calls.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

constexpr const char* kWorld = "bare-world";
constexpr const char* kRelay =
    "(function () {"
    "  const handler = window.webkit.messageHandlers.bare;"
    "  window.addEventListener('__bare:call', function (event) {"
    "    handler.postMessage(event.detail).then(function (text) {"
    "      window.dispatchEvent(new CustomEvent('__bare:answer', {detail: text}));"
    "    });"
    "  });"
    "})();";

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
    char* text = jsc_value_to_string(value);
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), text);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    g_free(text);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    const bool isolated = argc == 3 && std::strcmp(argv[1], "--isolated") == 0;
    if (argc != 2 && !isolated) {
        g_printerr("usage: bare-bridge [--isolated] URL\n");
        return 2;
    }
    gtk_init(nullptr, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare bridge");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, "bare", isolated ? kWorld : nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::bare", G_CALLBACK(on_message),
                     nullptr);
    if (isolated) {
        WebKitUserScript* relay = webkit_user_script_new_for_world(
            kRelay, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, relay);
        webkit_user_script_unref(relay);
    }
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[argc - 1]);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
