#include "platform/win32/window_closing.hpp"

#include <commctrl.h>

#include <array>
#include <memory>
#include <utility>

#include "platform/win32/access_key_text.hpp"
#include "platform/win32/text_conversion.hpp"
#include "platform/win32/unique_handle.hpp"

namespace host::win32 {
namespace {

constexpr int kStayButton = 100;
constexpr int kLeaveButton = 101;

void carry_out(WebWindow& window, CloseStep step);

void arm_deadline(WebWindow& window) {
    window.deadline_attempt = window.closing.attempt();
    // The same id replaces a deadline armed before; the timer goes with the window.
    ::SetTimer(window.window.get(), kCloseTimer, static_cast<UINT>(kPageAnswerTime.count()),
               nullptr);
}

// The window goes from a task on the loop: the step may come inside an event of the engine,
// which must not see its web view closed under it.
void destroy_soon(WebWindow& window) {
    ::KillTimer(window.window.get(), kCloseTimer);
    port::Native& app = *window.app;
    const bool posted =
        post_task(app.dispatcher.get(), [&app, label = window.label, serial = window.serial] {
            if (WebWindow* current = app.window(label, serial))
                ::DestroyWindow(current->window.get());
        });
    if (!posted) ::DestroyWindow(window.window.get());
}

// Navigating away runs the page's before-unload handlers; the answer is the start and load of
// that navigation, a before-unload dialog, or nothing from a page that hangs.
void ask_page(WebWindow& window) {
    arm_deadline(window);
    window.close_navigation.reset();
    window.close_navigation_pending = true;
    const HRESULT hr =
        window.view ? window.view->Navigate(kCloseTarget) : HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    if (FAILED(hr)) {
        // No web view yet, or one that cannot navigate: there is no page to ask.
        window.close_navigation_pending = false;
        carry_out(window, window.closing.page_let_go());
    }
}

void carry_out(WebWindow& window, CloseStep step) {
    switch (step) {
        case CloseStep::None:
            return;
        case CloseStep::AskPage:
            return ask_page(window);
        case CloseStep::Wait:
            return arm_deadline(window);
        case CloseStep::Destroy:
            return destroy_soon(window);
    }
}

std::wstring window_title(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
    title.resize(static_cast<std::size_t>(::GetWindowTextW(window, title.data(), length + 1)));
    return title;
}

// Shows the dialog owned by the window and waits for the user (a modal loop: the window may
// be gone when it returns). True for OK, or "leave" for a before-unload question.
bool ask_user(WebWindow& window, const ScriptDialog& dialog) {
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = window.window.get();
    // Escape and the dialog's close button are "cancel": the page stays.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    int button = 0;
    if (dialog.kind() == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD) {
        const LeaveQuestion& question = window.leave_question;
        const std::wstring title = utf8_to_utf16(question.title);
        const std::wstring text = utf8_to_utf16(question.text);
        const std::wstring stay = access_key_text(question.stay);
        const std::wstring leave = access_key_text(question.leave);
        const std::array<TASKDIALOG_BUTTON, 2> buttons{
            {{kStayButton, stay.c_str()}, {kLeaveButton, leave.c_str()}}};
        config.pszWindowTitle = title.c_str();
        config.pszContent = text.c_str();
        config.pszMainIcon = TD_WARNING_ICON;
        config.pButtons = buttons.data();
        config.cButtons = static_cast<UINT>(buttons.size());
        // Keeping the page is what Enter does; leaving takes a deliberate choice.
        config.nDefaultButton = kStayButton;
        const HRESULT hr = ::TaskDialogIndirect(&config, &button, nullptr, nullptr);
        if (FAILED(hr))
            window.app->state.report("the leave question of window \"" + window.label +
                                     "\" could not be shown: " + hresult_text(hr));
        return SUCCEEDED(hr) && button == kLeaveButton;
    }
    const std::wstring title = window_title(window.window.get());
    config.pszWindowTitle = title.c_str();
    config.pszContent = dialog.message().c_str();
    config.dwCommonButtons = dialog.kind() == COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT
                                 ? TDCBF_OK_BUTTON
                                 : TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON;
    const HRESULT hr = ::TaskDialogIndirect(&config, &button, nullptr, nullptr);
    if (FAILED(hr))
        window.app->state.report("a dialog of the page in window \"" + window.label +
                                 "\" could not be shown: " + hresult_text(hr));
    return SUCCEEDED(hr) && button == IDOK;
}

// The user's answer goes to the engine, then, for a before-unload question, to the sequence.
void answered(WebWindow& window, bool accept) {
    std::unique_ptr<ScriptDialog> dialog = std::move(window.script_dialog);
    if (!dialog) return;
    const bool before_unload = dialog->kind() == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD;
    dialog->answer(accept);
    dialog.reset();
    if (!before_unload) return;
    if (!accept) window.close_navigation_pending = false;  // the page stays: no such navigation
    carry_out(window, window.closing.user_answered(accept));
}

void show_script_dialog(port::Native& app, const std::string& label, std::uint64_t serial) {
    WebWindow* window = app.window(label, serial);
    if (window == nullptr || !window->script_dialog) return;
    const bool accept = ask_user(*window, *window->script_dialog);
    window = app.window(label, serial);
    if (window != nullptr) answered(*window, accept);
}

std::wstring taken_text(HRESULT hr, LPWSTR raw) {
    const CoTaskMemPtr<wchar_t> owned(raw);
    return SUCCEEDED(hr) && owned ? std::wstring(owned.get()) : std::wstring();
}

}  // namespace

ScriptDialog::ScriptDialog(ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs> args,
                           ComPtr<ICoreWebView2Deferral> deferral,
                           COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, std::wstring message,
                           std::wstring default_text)
    : args_(std::move(args)),
      deferral_(std::move(deferral)),
      kind_(kind),
      message_(std::move(message)),
      default_text_(std::move(default_text)) {}

ScriptDialog::~ScriptDialog() {
    answer(false);
}

void ScriptDialog::answer(bool accept) {
    if (!deferral_) return;
    if (accept && args_) {
        // Without a text field of its own the host answers a prompt with the page's default.
        if (kind_ == COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT)
            args_->put_ResultText(default_text_.c_str());
        args_->Accept();
    }
    deferral_->Complete();
    deferral_.reset();
    args_.reset();
}

void request_close(WebWindow& window) {
    // A dialog of the page is open: it is the answer to give first.
    if (window.script_dialog) return;
    carry_out(window, window.closing.request());
}

void close_deadline(WebWindow& window) {
    ::KillTimer(window.window.get(), kCloseTimer);
    carry_out(window, window.closing.deadline_passed(window.deadline_attempt));
}

bool close_navigation_started(WebWindow& window, std::string_view target, UINT64 navigation) {
    if (!window.close_navigation_pending || utf8_to_utf16(target) != kCloseTarget) return false;
    window.close_navigation_pending = false;
    window.close_navigation = navigation;
    return true;
}

bool close_navigation_loaded(WebWindow& window, UINT64 navigation) {
    if (window.close_navigation != navigation) return false;
    carry_out(window, window.closing.page_let_go());
    return true;
}

void on_script_dialog(WebWindow& window, ICoreWebView2ScriptDialogOpeningEventArgs& args) {
    // Each way out without a deferral leaves the dialog unanswered: the page gets "cancel".
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind{};
    if (FAILED(args.get_Kind(&kind)) || window.closing.closed()) return;
    if (window.script_dialog) return;  // one at a time; the engine does not nest them
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args.GetDeferral(deferral.put())) || !deferral) return;
    LPWSTR raw = nullptr;
    std::wstring message = taken_text(args.get_Message(&raw), raw);
    std::wstring default_text;
    if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT) {
        raw = nullptr;
        default_text = taken_text(args.get_DefaultText(&raw), raw);
    }
    args.AddRef();
    ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs> held;
    *held.put() = &args;
    window.script_dialog = std::make_unique<ScriptDialog>(
        std::move(held), std::move(deferral), kind, std::move(message), std::move(default_text));
    if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD) {
        window.closing.page_asked();
        // The user is asked now, without a deadline.
        if (window.closing.asking_user()) ::KillTimer(window.window.get(), kCloseTimer);
    }
    port::Native& app = *window.app;
    const bool posted =
        post_task(app.dispatcher.get(), [&app, label = window.label, serial = window.serial] {
            show_script_dialog(app, label, serial);
        });
    if (!posted) answered(window, false);
}

void close_for_session_end(WebWindow& window) {
    (void)window.closing.session_ends();
    ::KillTimer(window.window.get(), kCloseTimer);
    window.script_dialog.reset();  // the engine hears "stay"; the question goes with the window
    // WM_NCDESTROY takes the window's entry with it, and the web view is closed there.
    ::DestroyWindow(window.window.get());
}

}  // namespace host::win32
