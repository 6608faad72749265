// One instance per user on Windows: a named mutex in the session's namespace and a
// message-only window that later starts ask to show the running window.
//
// The first start creates "Local\<identifier>.instance" (CreateMutexW; the system lets it go
// with the process) and a message-only window of class kInstanceClass named after the
// identifier. A later start finds the mutex taken, looks for that window (for a moment: the
// first start may still be making it), lets its process take the foreground
// (AllowSetForegroundWindow) and sends it kShowMessage with SendMessageTimeoutW (aborted when
// that thread hangs); the instance restores, shows and raises its first window and answers
// kShownAnswer. Windows of another session or user cannot be reached this way; the message
// carries nothing. A later start that gets no answer in time runs on its own.
#include <bit>
#include <string>

#include "platform/win32/native.hpp"
#include "platform/win32/text_conversion.hpp"

namespace host::win32 {
namespace {

constexpr wchar_t kInstanceClass[] = L"HostInstance";
constexpr UINT kShowMessage = WM_APP + 0x4B;
constexpr LRESULT kShownAnswer = 0x4B4C;
constexpr DWORD kLookEveryMs = 50;

void present_first_window(port::Native& app) {
    if (app.windows.empty()) return;
    HWND window = app.windows.begin()->second->window.get();
    if (window == nullptr) return;
    ::ShowWindow(window, ::IsIconic(window) != FALSE ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(window);
}

LRESULT CALLBACK instance_procedure(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept {
    if (message == kShowMessage) {
        auto* app = std::bit_cast<port::Native*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (app == nullptr) return 0;
        present_first_window(*app);
        return kShownAnswer;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

port::InstanceClaim ask_running(const std::wstring& name, std::chrono::milliseconds timeout) {
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeout.count());
    HWND running = nullptr;
    while ((running = ::FindWindowExW(HWND_MESSAGE, nullptr, kInstanceClass, name.c_str())) ==
               nullptr &&
           ::GetTickCount64() < deadline)
        ::Sleep(kLookEveryMs);
    if (running == nullptr) return port::InstanceClaim::unanswered;
    DWORD process = 0;
    ::GetWindowThreadProcessId(running, &process);
    if (process != 0) ::AllowSetForegroundWindow(process);
    const ULONGLONG now = ::GetTickCount64();
    const UINT left = now < deadline ? static_cast<UINT>(deadline - now) : 1;
    DWORD_PTR answer = 0;
    if (::SendMessageTimeoutW(running, kShowMessage, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, left,
                              &answer) != 0 &&
        static_cast<LRESULT>(answer) == kShownAnswer)
        return port::InstanceClaim::shown_elsewhere;
    return port::InstanceClaim::unanswered;
}

}  // namespace

}  // namespace host::win32

namespace host::port {

InstanceClaim claim_instance(Native& app, std::chrono::milliseconds timeout) {
    using namespace win32;
    const std::wstring name = utf8_to_utf16(app.state.context.manifest.identifier);
    const std::wstring mutex_name = L"Local\\" + name + L".instance";
    UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, mutex_name.c_str()));
    if (!mutex) return InstanceClaim::first;  // nothing to share: run as usual
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return ask_running(name, timeout);

    WNDCLASSEXW instance_class{};
    instance_class.cbSize = sizeof(instance_class);
    instance_class.lpfnWndProc = instance_procedure;
    instance_class.hInstance = app.instance;
    instance_class.lpszClassName = kInstanceClass;
    if (::RegisterClassExW(&instance_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        app.state.report("later starts cannot reach this instance: " +
                         hresult_text(HRESULT_FROM_WIN32(::GetLastError())));
    UniqueWindow window(::CreateWindowExW(0, kInstanceClass, name.c_str(), 0, 0, 0, 0, 0,
                                          HWND_MESSAGE, nullptr, app.instance, nullptr));
    if (window) ::SetWindowLongPtrW(window.get(), GWLP_USERDATA, std::bit_cast<LONG_PTR>(&app));
    app.instance_mutex = std::move(mutex);
    app.instance_window = std::move(window);
    return InstanceClaim::first;
}

}  // namespace host::port
