/*
 * Runs the double's work on a thread's message loop and writes its activity log. Driver::make
 * creates a message-only window and attaches the driver to it as a window property; post queues a
 * task and posts one message, for which window_procedure finds the driver again and runs the
 * oldest task. Nothing queued runs until the thread that made the driver pumps its messages.
 */
#include "driver.hpp"

#include <utility>

#include "com_object.hpp"

namespace kalmora::wv2double {
namespace {

constexpr wchar_t kTaskWindowClass[] = L"KalmoraWebView2DoubleTasks";
constexpr UINT kRunTask = WM_APP + 1;
constexpr wchar_t kDriverProperty[] = L"KalmoraWebView2DoubleDriver";

}  // namespace

HINSTANCE double_module() {
    // Looked up by an address inside this module, so the result is the double's own module and not
    // the host executable. The reference count stays unchanged, so nobody has to free the handle.
    HMODULE module = nullptr;
    ::GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&double_module), &module);
    return module;
}

ActivityLog::ActivityLog() {
    const DWORD size = ::GetEnvironmentVariableW(L"KALMORA_WV2_LOG", nullptr, 0);
    if (size == 0) return;
    // The first call counts the terminating null, the second does not: a path of 8 characters
    // gives 9, then 8, and the resize drops the null.
    std::wstring path(size, L'\0');
    path.resize(::GetEnvironmentVariableW(L"KALMORA_WV2_LOG", path.data(), size));
    file_ = ::_wfopen(path.c_str(), L"ab");
}

ActivityLog::~ActivityLog() {
    if (file_ != nullptr) std::fclose(file_);
}

void ActivityLog::write(const nlohmann::json& entry) {
    if (file_ == nullptr) return;
    // Invalid UTF-8 is replaced in the output, where dump would otherwise throw.
    const std::string line =
        entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

Driver::Driver(Scenario scenario) : scenario_(std::move(scenario)), module_(double_module()) {}

std::expected<std::shared_ptr<Driver>, HRESULT> Driver::make(Scenario scenario) {
    std::shared_ptr<Driver> driver(new Driver(std::move(scenario)));
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &Driver::window_procedure;
    window_class.hInstance = driver->module_;
    window_class.lpszClassName = kTaskWindowClass;
    // An earlier driver in the process may have registered the class already, which is fine.
    if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return std::unexpected(HRESULT_FROM_WIN32(::GetLastError()));
    driver->window_ = ::CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, driver->module_, nullptr);
    if (driver->window_ == nullptr) return std::unexpected(HRESULT_FROM_WIN32(::GetLastError()));
    ::SetPropW(driver->window_, kDriverProperty, driver.get());
    return driver;
}

Driver::~Driver() {
    if (window_ != nullptr) {
        ::RemovePropW(window_, kDriverProperty);
        ::DestroyWindow(window_);
    }
}

void Driver::post(Task task) {
    tasks_.push_back(std::move(task));
    ::PostMessageW(window_, kRunTask, 0, 0);
}

void Driver::run_one() {
    if (tasks_.empty()) return;
    // Taken off the queue before it runs, because the task may post others or pump messages
    // itself, and must not be run twice.
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    task();
}

LRESULT CALLBACK Driver::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kRunTask) {
        auto* driver = static_cast<Driver*>(::GetPropW(window, kDriverProperty));
        // Nothing may leave a window procedure by an exception: a failed task is logged.
        try {
            if (driver != nullptr) driver->run_one();
        } catch (const std::exception& error) {
            if (driver != nullptr)
                driver->log({{"act", "double_error"}, {"message", error.what()}});
        } catch (...) {
            if (driver != nullptr) driver->log({{"act", "double_error"}, {"message", "unknown"}});
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

BrowserExits& browser_exits() {
    static BrowserExits counts;
    return counts;
}

}  // namespace kalmora::wv2double
