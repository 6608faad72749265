#include "platform/gtk/window_closing.hpp"

#include <memory>
#include <utility>

#include "core/app/window_close.hpp"
#include "platform/gtk/native.hpp"

namespace host::gtk {
namespace {

constexpr const char* kClosingKey = "host-closing";

// A before-unload question the engine waits for; answered "stay" unless told otherwise, also
// when the window goes first.
class PendingQuestion {
  public:
    explicit PendingQuestion(WebKitScriptDialog* dialog)
        : dialog_(webkit_script_dialog_ref(dialog)) {}
    PendingQuestion(const PendingQuestion&) = delete;
    PendingQuestion& operator=(const PendingQuestion&) = delete;
    ~PendingQuestion() { answer(false); }

    void answer(bool leave) {
        if (!dialog_) return;
        webkit_script_dialog_confirm_set_confirmed(dialog_, leave);
        webkit_script_dialog_close(dialog_);
        webkit_script_dialog_unref(std::exchange(dialog_, nullptr));
    }

  private:
    WebKitScriptDialog* dialog_;
};

// Everything of one window's close sequence; owned by the window.
struct Closing {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;  // destroyed with the window
    LeaveQuestion question;
    WindowClose sequence;
    guint deadline = 0;  // the source of the armed deadline, 0 when none
    std::uint64_t deadline_attempt = 0;
    std::unique_ptr<PendingQuestion> pending;
    GtkWidget* dialog = nullptr;  // the shown question; destroyed with the window

    Closing() = default;
    Closing(const Closing&) = delete;
    Closing& operator=(const Closing&) = delete;
    ~Closing() {
        disarm();
        // The engine must not wait for a question whose window is gone.
        pending.reset();
    }

    void disarm() {
        if (deadline != 0) g_source_remove(std::exchange(deadline, 0));
    }
};

Closing* closing_of(GtkWindow* window) {
    return static_cast<Closing*>(g_object_get_data(G_OBJECT(window), kClosingKey));
}

void carry_out(Closing& closing, CloseStep step);

gboolean on_deadline(gpointer data) {
    auto& closing = *static_cast<Closing*>(data);
    closing.deadline = 0;
    carry_out(closing, closing.sequence.deadline_passed(closing.deadline_attempt));
    return G_SOURCE_REMOVE;
}

void arm_deadline(Closing& closing) {
    closing.disarm();
    closing.deadline_attempt = closing.sequence.attempt();
    closing.deadline =
        g_timeout_add(static_cast<guint>(kPageAnswerTime.count()), on_deadline, &closing);
}

void carry_out(Closing& closing, CloseStep step) {
    switch (step) {
        case CloseStep::None:
            return;
        case CloseStep::AskPage:
            arm_deadline(closing);
            // Runs the page's before-unload handlers; the answer is the view's "close" signal
            // or a before-unload question ("script-dialog"), or nothing from a hung page.
            webkit_web_view_try_close(closing.view);
            return;
        case CloseStep::Wait:
            arm_deadline(closing);
            return;
        case CloseStep::Destroy:
            // `closing` stays until the window is finalized; see on_window_gone.
            gtk_widget_destroy(GTK_WIDGET(closing.window));
            return;
    }
}

gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer) {
    Closing* closing = closing_of(GTK_WINDOW(window));
    if (!closing) return TRUE;
    // A question of the page is open: it is the answer to give first.
    if (closing->dialog)
        gtk_window_present(GTK_WINDOW(closing->dialog));
    else
        carry_out(*closing, closing->sequence.request());
    return TRUE;  // the window goes only when the sequence says so
}

void on_view_close(WebKitWebView*, gpointer data) {
    auto& closing = *static_cast<Closing*>(data);
    carry_out(closing, closing.sequence.page_let_go());
}

void on_question_response(GtkDialog* dialog, gint response, gpointer data) {
    auto& closing = *static_cast<Closing*>(data);
    const bool leave = response == GTK_RESPONSE_ACCEPT;
    closing.dialog = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (closing.pending) std::exchange(closing.pending, nullptr)->answer(leave);
    carry_out(closing, closing.sequence.user_answered(leave));
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        return FALSE;  // alert, confirm and prompt: the engine's own dialogs
    auto& closing = *static_cast<Closing*>(data);
    if (closing.pending) return FALSE;  // one question at a time; the engine does not nest them
    closing.sequence.page_asked();
    if (closing.sequence.asking_user()) closing.disarm();
    closing.pending = std::make_unique<PendingQuestion>(dialog);

    const LeaveQuestion& q = closing.question;
    GtkWidget* box = gtk_message_dialog_new(
        closing.window,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", q.text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), q.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(box), q.stay.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(box), q.leave.c_str(), GTK_RESPONSE_ACCEPT);
    // Keeping the page is what Enter and Escape do; leaving takes a deliberate choice.
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
    g_signal_connect(box, "response", G_CALLBACK(on_question_response), &closing);
    closing.dialog = box;
    gtk_widget_show_all(box);
    return TRUE;
}

// The window goes, by the sequence or with the application: no deadline and no question of
// the engine outlives it (the question's dialog goes with its parent).
void on_window_gone(GtkWidget*, gpointer data) {
    auto& closing = *static_cast<Closing*>(data);
    closing.disarm();
    closing.dialog = nullptr;
    closing.pending.reset();
}

}  // namespace

void attach_closing(GtkWindow* window, WebKitWebView* view, LeaveQuestion question) {
    auto* closing = new Closing;
    closing->window = window;
    closing->view = view;
    closing->question = std::move(question);
    g_object_set_data_full(G_OBJECT(window), kClosingKey, closing,
                           [](gpointer data) { delete static_cast<Closing*>(data); });
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_gone), closing);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), closing);
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), closing);
}

}  // namespace host::gtk

namespace host::port {

void destroy_window(Native& native, std::string_view label) {
    GtkWindow* window = native.window(label);
    if (!window) return;
    gtk::Closing* closing = gtk::closing_of(window);
    if (!closing) {
        gtk_widget_destroy(GTK_WIDGET(window));
        return;
    }
    gtk::carry_out(*closing, closing->sequence.session_ends());
}

}  // namespace host::port
