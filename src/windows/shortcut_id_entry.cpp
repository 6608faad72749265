// kalmora-shortcut-id.exe: gives a shortcut the program's AppUserModelID. The installer runs it
// once on the Start-menu shortcut it made, so that the pinned shortcut and the running program
// are one taskbar button: the identifier is the one compiled into the program
// (app_identity.hpp, from config/app.json).
//
//   kalmora-shortcut-id.exe <shortcut.lnk>
//
// Ends with 0 when the shortcut carries the identifier; otherwise with 1 and the reason on
// standard error (2 for a wrong command line).
#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <string>

#include "app_identity.hpp"
#include "platform/win32/com_apartment.hpp"
#include "platform/win32/dll_search.hpp"
#include "platform/win32/hresult_text.hpp"
#include "platform/win32/shortcut_identity.hpp"

namespace {

void say(const std::string& line) {
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    const std::string text = "kalmora-shortcut-id: " + line + "\n";
    DWORD written = 0;
    ::WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

struct ArgvFreer {
    void operator()(LPWSTR* argv) const noexcept { ::LocalFree(static_cast<HLOCAL>(argv)); }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
    namespace win32 = host::win32;
    (void)win32::restrict_dll_search();
    int argc = 0;
    const std::unique_ptr<LPWSTR, ArgvFreer> argv(::CommandLineToArgvW(::GetCommandLineW(), &argc));
    if (!argv || argc != 2) {
        say("usage: kalmora-shortcut-id.exe <shortcut.lnk>");
        return 2;
    }
    const win32::ComApartment apartment;
    if (FAILED(apartment.result())) {
        say("COM is not available");
        return 1;
    }
    auto set = win32::set_shortcut_app_user_model_id(argv.get()[1], kalmora::kAppUserModelId);
    if (!set) {
        say("the shortcut could not be given the identifier: " + win32::hresult_text(set.error()));
        return 1;
    }
    return 0;
}
