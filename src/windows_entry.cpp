// Kalmora Admin on Windows: start-up, then the application as on every platform.
//
// First, before anything loads a DLL by name, the DLL search is restricted to the program's
// folder and System32 (dll_search.hpp), and failures stop asking the user (no critical-error
// boxes, no error-report UI; windows/fatal.hpp). Then it reads KALMORA_URL from the UTF-16
// environment, resolves the application address as on every platform (app_address.hpp), makes the
// process per-monitor DPI aware, enters the thread's COM apartment (the shell's dialogs and
// hand-offs need it), registers the application identifier (compiled in from config/app.json, the
// one the installer's shortcut carries), and checks for the WebView2 runtime; without one it shows
// the missing-runtime dialog and ends as a failed start. Then it runs the application
// (program.hpp) on the WebView2 backend. Fatal failures end with a fail-fast termination after
// their German message on standard error.
#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "app_address.hpp"
#include "app_identity.hpp"
#include "platform/win32/com_apartment.hpp"
#include "platform/win32/dll_search.hpp"
#include "platform/win32/hresult_text.hpp"
#include "platform/win32/missing_runtime_dialog.hpp"
#include "platform/win32/webview2_runtime.hpp"
#include "program.hpp"
#include "windows/app_user_model.hpp"
#include "windows/dpi_awareness.hpp"
#include "windows/environment.hpp"
#include "windows/fatal.hpp"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
    namespace win32 = host::win32;
    namespace start = kalmora::windows;
    // Where a refusal only leaves the system's defaults, start-up goes on.
    (void)win32::restrict_dll_search();
    (void)start::quiet_failure_reports();
    // The one setting read at run time; read once, before anything else.
    const std::optional<std::string> env_value = start::environment_utf8(L"KALMORA_URL");
    // Nothing else from outside: the engine's loader would read its own variables as settings.
    start::remove_engine_overrides();
    auto address = kalmora::resolve_app_address(env_value ? env_value->c_str() : nullptr);
    if (!address) start::fatal(kalmora::kInvalidAddress, address.error().name);

    start::enable_per_monitor_dpi_awareness();
    // For the whole run, the missing-runtime dialog's link included.
    const win32::ComApartment apartment;
    // Toasts of a program without a package are attributed through this registration; a
    // failure only costs the notifications their attribution, so start-up goes on.
    (void)start::register_app_user_model_id(kalmora::kAppUserModelId, kalmora::kProductName);

    auto runtime = win32::installed_runtime_version(win32::loader_beside_executable());
    if (!runtime) {
        if (runtime.error().kind == win32::RuntimeCheckError::Kind::loader_unusable)
            start::fatal(kalmora::kStartFailed, "WebView2Loader.dll unusable: " +
                                                    win32::hresult_text(runtime.error().code));
        win32::show_missing_runtime_dialog();
        start::fatal(kalmora::kStartFailed,
                     "no WebView2 runtime: " + win32::hresult_text(runtime.error().code));
    }

    auto status = kalmora::run_application(std::move(*address));
    if (!status) start::fatal(kalmora::kStartFailed, status.error());
    return *status;
}
