// The port's application and event loop on a Win32 message loop: the window classes, the
// dispatcher window that carries posted tasks and bridge answers to the loop's thread, the
// start of the web engine when the loop runs, the set-up step, engine facts and the message
// box.
#include <bit>
#include <string>

#include "platform/win32/native.hpp"
#include "platform/win32/text_conversion.hpp"
#include "platform/win32/webview2_runtime.hpp"

namespace host::win32 {

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                  LPARAM lparam) noexcept;  // web_window.cpp

namespace {

constexpr UINT kRunTask = WM_APP + 1;

using Task = std::function<void()>;

LRESULT CALLBACK dispatcher_procedure(HWND window, UINT message, WPARAM wparam,
                                      LPARAM lparam) noexcept {
    if (message != kRunTask) return ::DefWindowProcW(window, message, wparam, lparam);
    const std::unique_ptr<Task> task(std::bit_cast<Task*>(lparam));
    try {
        if (task && *task) (*task)();
    } catch (...) {
        // A posted task that throws is dropped; the loop goes on.
    }
    return 0;
}

// Frees the tasks still queued for the dispatcher without running them.
void drop_queued_tasks(HWND dispatcher) {
    MSG message{};
    while (::PeekMessageW(&message, dispatcher, kRunTask, kRunTask, PM_REMOVE) != FALSE)
        delete std::bit_cast<Task*>(message.lParam);
}

[[nodiscard]] std::expected<void, HostError> register_classes(HINSTANCE instance) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = std::bit_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    window_class.lpszClassName = kWindowClass;
    // The program's icon group, in the sizes of the title bar and of the task switcher.
    window_class.hIcon = static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(kAppIconResource), IMAGE_ICON,
                     ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), LR_SHARED));
    window_class.hIconSm = static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(kAppIconResource), IMAGE_ICON,
                     ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return std::unexpected(HostError{"the window class could not be registered: " +
                                         hresult_text(HRESULT_FROM_WIN32(::GetLastError()))});

    WNDCLASSEXW dispatcher_class{};
    dispatcher_class.cbSize = sizeof(dispatcher_class);
    dispatcher_class.lpfnWndProc = dispatcher_procedure;
    dispatcher_class.hInstance = instance;
    dispatcher_class.lpszClassName = kDispatcherClass;
    if (::RegisterClassExW(&dispatcher_class) == 0 &&
        ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return std::unexpected(HostError{"the dispatcher window class could not be registered: " +
                                         hresult_text(HRESULT_FROM_WIN32(::GetLastError()))});
    return {};
}

// Where the engine is ready: runs the set-up step once; an application that opened no window
// in it has nothing to show and ends.
void on_environment(port::Native& app,
                    std::expected<ComPtr<ICoreWebView2Environment>, HostError> environment) {
    if (!environment) return app.fail(std::move(environment.error()));
    app.environment = std::move(*environment);
    if (auto result = app.state.run_setup(); !result) return app.fail(std::move(result.error()));
    if (app.windows.empty() && !app.failure) ::PostQuitMessage(0);
}

}  // namespace

bool post_task(HWND dispatcher, std::function<void()> task) {
    auto owned = std::make_unique<Task>(std::move(task));
    if (dispatcher == nullptr ||
        ::PostMessageW(dispatcher, kRunTask, 0, reinterpret_cast<LPARAM>(owned.get())) == FALSE)
        return false;
    (void)owned.release();  // the dispatcher frees it
    return true;
}

}  // namespace host::win32

namespace host::port {

Native::~Native() {
    answers->app.store(nullptr);
    // The windows go first: their web views and subscriptions, then the top-level windows.
    windows.clear();
    environment.reset();
    if (dispatcher) win32::drop_queued_tasks(dispatcher.get());
    dispatcher.reset();
}

win32::WebWindow* Native::window(std::string_view label) const {
    const auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
}

win32::WebWindow* Native::window(std::string_view label, std::uint64_t serial) const {
    win32::WebWindow* found = window(label);
    return found != nullptr && found->serial == serial ? found : nullptr;
}

void Native::fail(HostError error) {
    if (!failure) failure = std::move(error);
    ::PostQuitMessage(1);
}

void NativeDeleter::operator()(Native* native) const {
    delete native;
}

std::expected<void, HostError> check_support(const AppManifest& m) {
    // The identifier names the profile's folder and the toasts' application identity.
    const std::string& id = m.identifier;
    const bool valid = !id.empty() && id.size() <= 128 && id.back() != '.' &&
                       id.find_first_not_of(
                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                           "0123456789.-_") == std::string::npos;
    if (!valid)
        return std::unexpected(HostError{"\"" + id + "\" is not a valid application identifier"});
    return {};
}

std::expected<NativePtr, HostError> create_app(AppState& state) {
    NativePtr native(new Native(state));
    if (FAILED(native->apartment.result()) && native->apartment.result() != RPC_E_CHANGED_MODE)
        return std::unexpected(HostError{"COM could not be set up: " +
                                         win32::hresult_text(native->apartment.result())});
    native->instance = ::GetModuleHandleW(nullptr);
    if (auto registered = win32::register_classes(native->instance); !registered)
        return std::unexpected(registered.error());
    native->dispatcher.reset(::CreateWindowExW(0, win32::kDispatcherClass, L"", 0, 0, 0, 0, 0,
                                               HWND_MESSAGE, nullptr, native->instance, nullptr));
    if (!native->dispatcher)
        return std::unexpected(
            HostError{"the dispatcher window could not be created: " +
                      win32::hresult_text(HRESULT_FROM_WIN32(::GetLastError()))});
    native->answers->dispatcher = native->dispatcher.get();
    native->answers->loop_thread = ::GetCurrentThreadId();
    native->answers->app.store(native.get());
    return native;
}

std::expected<int, HostError> run(Native& native) {
    // The engine is started from the loop, so that its answers find the loop running.
    const bool posted = win32::post_task(native.dispatcher.get(), [&native] {
        win32::create_environment(native, [&native](auto environment) {
            win32::on_environment(native, std::move(environment));
        });
    });
    if (!posted) return std::unexpected(HostError{"the event loop could not be started"});
    MSG message{};
    int status = 0;
    for (;;) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            status = static_cast<int>(message.wParam);
            break;
        }
        if (got == -1) return std::unexpected(HostError{"the event loop failed"});
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    if (native.failure) return std::unexpected(*native.failure);
    return status;
}

void quit(Native& /*native*/) {
    ::PostQuitMessage(0);
}

void post(Native& native, std::function<void()> task) {
    (void)win32::post_task(native.dispatcher.get(), std::move(task));
}

std::string engine_version() {
    auto version = win32::installed_runtime_version(win32::loader_beside_executable());
    if (!version) return "0.0.0";
    // "120.0.2210.91": the first three parts; a missing part counts as 0.
    const std::string text = win32::utf16_to_utf8(*version).value_or("");
    std::string out;
    std::size_t at = 0;
    for (int part = 0; part < 3; ++part) {
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (part > 0) out += '.';
        out += end > at ? text.substr(at, end - at) : "0";
        at = end < text.size() && text[end] == '.' ? end + 1 : text.size();
    }
    return out;
}

std::string bundle_type() {
    return "nsis";
}  // on Windows the program is delivered by its NSIS installer

void message_box(std::string_view title, std::string_view text) {
    const std::wstring caption = win32::utf8_to_utf16(title);
    const std::wstring body = win32::utf8_to_utf16(text);
    ::MessageBoxW(nullptr, body.c_str(), caption.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace host::port
