// The port's windows, web views, monitors and pointer on Win32 and WebView2. Reads state from
// the windows and the monitors; the only changes are the window actions, the developer tools,
// editing commands and scripts. Pixel values are physical: the process is per-monitor DPI
// aware, so the system reports them unscaled.
#include <shellscalingapi.h>

#include <bit>
#include <string>

#include "platform/win32/native.hpp"
#include "platform/win32/text_conversion.hpp"
#include "platform/win32/window_closing.hpp"
#include "platform/win32/window_geometry.hpp"

namespace host::port {
namespace {

Point point_of(LONG x, LONG y) {
    return {x, y};
}
// RECT's right and bottom edges lie just outside the area, so plain subtraction gives the size:
// left -1920 and right 0 make a width of 1920.
Extent extent_of(const RECT& rect) {
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// Scale 1.0 stands for 96 DPI, so 144 gives 1.5. Zero, which GetDpiForWindow returns for an
// invalid window, counts as unscaled instead of yielding a factor of 0.
double scale_of(unsigned dpi) {
    return dpi == 0 ? 1.0 : static_cast<double>(dpi) / win32::kLogicalDpi;
}

// Whether the user chose the dark mode for programs.
bool dark_theme() {
    // A missing value, or one that is not a DWORD, fails the query and counts as light; only a
    // stored 0 means dark.
    DWORD light = 1;
    DWORD size = sizeof(light);
    const LSTATUS status = ::RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    return status == ERROR_SUCCESS && light == 0;
}

// Queries the system afresh on each call. A handle that no longer names a monitor yields a default
// Monitor: no name, zero sizes, scale 1.
Monitor monitor_of(HMONITOR handle) {
    Monitor out;
    MONITORINFOEXW info{};
    // The size of the EX form is what makes the system fill in szDevice, which both name lookups
    // below depend on.
    info.cbSize = sizeof(info);
    if (::GetMonitorInfoW(handle, &info) == FALSE) return out;
    out.position = point_of(info.rcMonitor.left, info.rcMonitor.top);
    out.size = extent_of(info.rcMonitor);
    out.work_position = point_of(info.rcWork.left, info.rcWork.top);
    out.work_size = extent_of(info.rcWork);
    UINT dpi_x = 0;
    UINT dpi_y = 0;
    // On failure the default factor of 1 stays. The horizontal value is enough, since the
    // effective DPI is the same on both axes.
    if (SUCCEEDED(::GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)))
        out.scale_factor = scale_of(dpi_x);
    // The name of the display device attached to this output, when the system knows one.
    DISPLAY_DEVICEW device{};
    device.cb = sizeof(device);
    if (::EnumDisplayDevicesW(info.szDevice, 0, &device, 0) != FALSE && device.DeviceString[0] != 0)
        out.name = win32::utf16_to_utf8(device.DeviceString);
    // Falls back to the output's own device name, of the form \\.\DISPLAY1, also when the
    // display's name did not convert.
    if (!out.name) out.name = win32::utf16_to_utf8(info.szDevice);
    return out;
}

// Called by EnumDisplayMonitors with the address of the result vector in data. An exception must
// not unwind through the system's frames, so it ends the enumeration with FALSE and the monitors
// gathered so far remain.
BOOL CALLBACK collect_monitor(HMONITOR handle, HDC, LPRECT, LPARAM data) noexcept {
    try {
        std::bit_cast<std::vector<Monitor>*>(data)->push_back(monitor_of(handle));
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

// Entering saves placement and style in the WebWindow, strips the frame bits and covers the whole
// monitor, taskbar included. Leaving puts the style back before the placement, so the old
// rectangle applies to a framed window again. SWP_FRAMECHANGED is needed both ways, because a
// style change alone leaves the old frame metrics in use.
void toggle_fullscreen(win32::WebWindow& window) {
    HWND hwnd = window.window.get();
    if (!window.fullscreen) {
        // GetWindowPlacement fails unless the length is set beforehand.
        window.placement_before_fullscreen.length = sizeof(WINDOWPLACEMENT);
        ::GetWindowPlacement(hwnd, &window.placement_before_fullscreen);
        // Must be read before the frame bits are cleared: it is what leaving restores, and
        // window_info answers from it while the window is fullscreen.
        window.style_before_fullscreen = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
        ::SetWindowLongPtrW(hwnd, GWL_STYLE,
                            window.style_before_fullscreen & ~LONG_PTR{WS_OVERLAPPEDWINDOW});
        ::SetWindowPos(hwnd, HWND_TOP, info.rcMonitor.left, info.rcMonitor.top,
                       info.rcMonitor.right - info.rcMonitor.left,
                       info.rcMonitor.bottom - info.rcMonitor.top,
                       SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        window.fullscreen = true;
    } else {
        ::SetWindowLongPtrW(hwnd, GWL_STYLE, window.style_before_fullscreen);
        ::SetWindowPlacement(hwnd, &window.placement_before_fullscreen);
        ::SetWindowPos(
            hwnd, nullptr, 0, 0, 0, 0,
            SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        window.fullscreen = false;
    }
}

}  // namespace

std::optional<WindowInfo> window_info(Native& native, std::string_view label) {
    const win32::WebWindow* window = native.window(label);
    if (window == nullptr) return std::nullopt;
    HWND hwnd = window->window.get();
    WindowInfo info;
    RECT client{};
    ::GetClientRect(hwnd, &client);
    // A client rectangle starts at 0,0 by definition, so its place on the screen has to come from
    // converting that corner.
    POINT origin{0, 0};
    ::ClientToScreen(hwnd, &origin);
    info.inner_position = point_of(origin.x, origin.y);
    info.inner_size = extent_of(client);
    RECT frame{};
    ::GetWindowRect(hwnd, &frame);
    info.outer_position = point_of(frame.left, frame.top);
    info.outer_size = extent_of(frame);
    info.scale_factor = scale_of(::GetDpiForWindow(hwnd));
    const int length = ::GetWindowTextLengthW(hwnd);
    // The extra element is room for the terminating null. The resize then cuts to the count really
    // copied, because the length reported before is only an upper bound.
    std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
    title.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, title.data(), length + 1)));
    info.title = win32::utf16_to_utf8(title).value_or("");
    info.dark_theme = dark_theme();
    const LONG_PTR style = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
    const LONG_PTR ex_style = ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    info.fullscreen = window->fullscreen;
    info.minimized = ::IsIconic(hwnd) != FALSE;
    info.maximized = ::IsZoomed(hwnd) != FALSE;
    info.focused = ::GetForegroundWindow() == hwnd;
    // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared; a
    // plain non-zero test would take a bare border for a title bar.
    info.decorated = window->fullscreen
                         ? (window->style_before_fullscreen & WS_CAPTION) == WS_CAPTION
                         : (style & WS_CAPTION) == WS_CAPTION;
    // Fullscreen strips these bits from the live style, so the saved one tells what the window can
    // do once it is restored.
    const LONG_PTR frame_style = window->fullscreen ? window->style_before_fullscreen : style;
    info.resizable = (frame_style & WS_THICKFRAME) != 0;
    info.maximizable = (frame_style & WS_MAXIMIZEBOX) != 0;
    info.minimizable = (frame_style & WS_MINIMIZEBOX) != 0;
    // FALSE asks for the window's current menu; TRUE would reset it. A window without a system
    // menu counts as closable. If the menu has no SC_CLOSE entry, GetMenuState returns -1, whose
    // bits include MF_GRAYED, so the answer is not closable.
    HMENU system_menu = ::GetSystemMenu(hwnd, FALSE);
    info.closable = system_menu == nullptr ||
                    (::GetMenuState(system_menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) == 0;
    info.visible = ::IsWindowVisible(hwnd) != FALSE;
    info.enabled = ::IsWindowEnabled(hwnd) != FALSE;
    info.always_on_top = (ex_style & WS_EX_TOPMOST) != 0;
    // A window that touches no monitor keeps info.monitor empty rather than naming the nearest
    // one.
    if (HMONITOR monitor = ::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONULL); monitor != nullptr)
        info.monitor = monitor_of(monitor);
    return info;
}

void window_action(Native& native, std::string_view label, WindowAction action) {
    win32::WebWindow* window = native.window(label);
    if (window == nullptr) return;
    HWND hwnd = window->window.get();
    switch (action) {
        case WindowAction::Minimize:
            ::ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case WindowAction::ToggleMaximize:
            ::ShowWindow(hwnd, ::IsZoomed(hwnd) != FALSE ? SW_RESTORE : SW_MAXIMIZE);
            break;
        case WindowAction::ToggleFullscreen:
            toggle_fullscreen(*window);
            break;
        case WindowAction::Close:
            // As the close button, through the loop (the window may be the caller's, mid-call):
            // WM_CLOSE asks the page first (window_closing.hpp).
            ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
            break;
    }
}

void destroy_window(Native& native, std::string_view label) {
    win32::WebWindow* window = native.window(label);
    if (window == nullptr) return;
    // The window's entry goes away during this call, so the pointer must not be used after it.
    win32::close_for_session_end(*window);
}

// Windows whose web view does not exist yet are left out. A web view shares its window's label,
// hence the same text twice.
std::vector<WebViewInfo> web_views(Native& native) {
    std::vector<WebViewInfo> out;
    for (const auto& [label, window] : native.windows)
        if (window->view) out.push_back({label, label});
    return out;
}

// The position is relative to the window's client area, not to the screen as in window_info.
std::optional<Bounds> web_view_bounds(Native& native, std::string_view label) {
    const win32::WebWindow* window = native.window(label);
    if (window == nullptr || !window->controller) return std::nullopt;
    RECT bounds{};
    if (FAILED(window->controller->get_Bounds(&bounds))) return std::nullopt;
    return Bounds{point_of(bounds.left, bounds.top), extent_of(bounds)};
}

void toggle_devtools(Native& native, std::string_view label) {
    // WebView2 opens its developer tools in a window of their own and offers no call to close
    // them: the user closes that window. Asked again, they come to the front.
    win32::WebWindow* window = native.window(label);
    if (window == nullptr || !window->view) return;
    // The setting is switched on before opening and stays on afterwards. Failing to get the
    // settings does not prevent the attempt to open the tools.
    win32::ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(window->view->get_Settings(settings.put())) && settings)
        settings->put_AreDevToolsEnabled(TRUE);
    window->view->OpenDevToolsWindow();
}

// Turns the command into a script for the page's focused element or selection; SelectAll becomes
// document.execCommand('selectAll');. The names are fixed literals, so nothing needs escaping, and
// evaluate_script handles an unknown label.
void edit_command(Native& native, std::string_view label, EditCommand command) {
    const char* name = "copy";
    switch (command) {
        case EditCommand::Copy:
            name = "copy";
            break;
        case EditCommand::Cut:
            name = "cut";
            break;
        case EditCommand::Paste:
            name = "paste";
            break;
        case EditCommand::SelectAll:
            name = "selectAll";
            break;
        case EditCommand::Undo:
            name = "undo";
            break;
        case EditCommand::Redo:
            name = "redo";
            break;
    }
    evaluate_script(native, label, std::string("document.execCommand('") + name + "');");
}

void evaluate_script(Native& native, std::string_view label, const std::string& script) {
    win32::WebWindow* window = native.window(label);
    if (window == nullptr || !window->view) return;
    const std::wstring text = win32::utf8_to_utf16(script);
    // Without a completion handler the script's result and errors are dropped.
    window->view->ExecuteScript(text.c_str(), nullptr);
}

// The enumeration finishes before the call returns, so passing the address of a local vector is
// sound.
std::vector<Monitor> monitors(Native& /*native*/) {
    std::vector<Monitor> out;
    ::EnumDisplayMonitors(nullptr, nullptr, collect_monitor, std::bit_cast<LPARAM>(&out));
    return out;
}

std::optional<Monitor> primary_monitor(Native& /*native*/) {
    // The primary monitor's top left corner is the origin of the virtual screen, so the point 0,0
    // lies on it.
    HMONITOR monitor = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (monitor == nullptr) return std::nullopt;
    return monitor_of(monitor);
}

// Coordinates are those of the virtual screen and turn negative on a monitor left of or above the
// primary one.
std::optional<Point> cursor_position(Native& /*native*/) {
    POINT at{};
    if (::GetCursorPos(&at) == FALSE) return std::nullopt;
    return point_of(at.x, at.y);
}

}  // namespace host::port
