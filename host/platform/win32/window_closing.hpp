// The close sequence (core/app/window_close.hpp) of one Windows window and its web view, and
// the page's script dialogs, which the host shows itself.
//
// Contract: WebView2 runs no before-unload handler when its controller is closed
// (https://learn.microsoft.com/dotnet/api/microsoft.web.webview2.core.corewebview2controller.close),
// only when the page is navigated away. So the page is asked by navigating the web view to
// kCloseTarget:
//  - `request_close(window)`: WM_CLOSE (the close button, Alt+F4, WindowAction::Close). The
//    deadline is the window's timer kCloseTimer; `close_deadline(window)` is its WM_TIMER.
//  - `close_navigation_started(window, target, id)`: NavigationStarting of that navigation;
//    true when it is the one (the navigation handler is not asked about it).
//  - `close_navigation_loaded(window, id)`: ContentLoading or a successful
//    NavigationCompleted; true when it is that navigation: the page let the window go, which
//    then goes (no document is committed for it).
//  - `on_script_dialog(window, args)`: ScriptDialogOpening. With
//    AreDefaultScriptDialogsEnabled FALSE the engine hands every script dialog (alert,
//    confirm, prompt, before-unload) to the host and waits for its deferral
//    (https://learn.microsoft.com/dotnet/api/microsoft.web.webview2.core.corewebview2.scriptdialogopening,
//    https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2scriptdialogopeningeventargs):
//    `Accept` is OK (leave, for before-unload), no `Accept` is cancel (stay). The dialog is a
//    task dialog owned by the window, shown from a task on the loop, never inside the event;
//    a before-unload one asks `window.leave_question`. A prompt has no text field here: OK
//    answers the page's default text.
//  - `close_for_session_end(window)`: port::destroy_window; the window goes at once, an open
//    question is answered "stay" to the engine and goes with it.
// All on the loop's thread.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <string>
#include <string_view>

#include "platform/win32/com_ptr.hpp"
#include "platform/win32/native.hpp"

namespace host::win32 {

inline constexpr wchar_t kCloseTarget[] = L"about:blank";
inline constexpr UINT_PTR kCloseTimer = 0x4B43;

// A script dialog of the page that waits for the host's answer; answered "cancel" unless told
// otherwise, also when the window goes first.
class ScriptDialog {
  public:
    ScriptDialog(ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs> args,
                 ComPtr<ICoreWebView2Deferral> deferral, COREWEBVIEW2_SCRIPT_DIALOG_KIND kind,
                 std::wstring message, std::wstring default_text);
    ScriptDialog(const ScriptDialog&) = delete;
    ScriptDialog& operator=(const ScriptDialog&) = delete;
    ~ScriptDialog();

    void answer(bool accept);
    [[nodiscard]] COREWEBVIEW2_SCRIPT_DIALOG_KIND kind() const { return kind_; }
    [[nodiscard]] const std::wstring& message() const { return message_; }

  private:
    ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs> args_;
    ComPtr<ICoreWebView2Deferral> deferral_;
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
    std::wstring message_;
    std::wstring default_text_;
};

void request_close(WebWindow& window);
void close_deadline(WebWindow& window);
[[nodiscard]] bool close_navigation_started(WebWindow& window, std::string_view target,
                                            UINT64 navigation);
[[nodiscard]] bool close_navigation_loaded(WebWindow& window, UINT64 navigation);
void on_script_dialog(WebWindow& window, ICoreWebView2ScriptDialogOpeningEventArgs& args);
void close_for_session_end(WebWindow& window);

}  // namespace host::win32
