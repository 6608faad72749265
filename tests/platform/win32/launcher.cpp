// Test helper: starts a program with KALMORA_URL set to given UTF-16 code units (any of them,
// unpaired surrogates included) or removed, optionally closes the window with a given title
// that the program opens, and prints the program's full exit code, which Wine's own exit
// status cuts to its low byte.
//
//   launcher.exe PROGRAM (unset | empty | CODE,CODE,...) STDERR_FILE [DISMISS_TITLE]
//
// CODEs are hexadecimal UTF-16 code units; "empty" sets the variable to the empty text. Prints
// "exit=0xXXXXXXXX dialog=yes|no" and exits with 0, or prints "error=..." and exits with 2 (also
// when the program ran longer than 60 s).
#include <windows.h>

#include <bit>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/unique_handle.hpp"

namespace {

using host::win32::UniqueHandle;

constexpr std::wstring_view kVariable = L"KALMORA_URL=";

int fail(const char* what) {
    std::printf("error=%s (%lu)\n", what, ::GetLastError());
    return 2;
}

bool parse_units(const std::wstring& text, std::wstring& out) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(L',', start);
        const std::wstring unit = text.substr(start, comma - start);
        wchar_t* end = nullptr;
        const unsigned long value = std::wcstoul(unit.c_str(), &end, 16);
        if (unit.empty() || *end != L'\0' || value > 0xFFFF) return false;
        out.push_back(static_cast<wchar_t>(value));
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    return true;
}

// The launcher's environment without KALMORA_URL, plus `value` for it when given.
std::vector<wchar_t> environment_block(const std::wstring* value) {
    std::vector<wchar_t> block;
    wchar_t* strings = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        if (text.size() >= kVariable.size() &&
            ::CompareStringOrdinal(text.data(), static_cast<int>(kVariable.size()),
                                   kVariable.data(), static_cast<int>(kVariable.size()),
                                   TRUE) == CSTR_EQUAL)
            continue;
        block.insert(block.end(), text.begin(), text.end());
        block.push_back(L'\0');
    }
    ::FreeEnvironmentStringsW(strings);
    if (value != nullptr) {
        block.insert(block.end(), kVariable.begin(), kVariable.end());
        block.insert(block.end(), value->begin(), value->end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

struct Search {
    DWORD process_id;
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK find_window(HWND window, LPARAM param) {
    auto* search = std::bit_cast<Search*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t title[256] = {};
    ::GetWindowTextW(window, title, 256);
    if (owner == search->process_id && ::IsWindowVisible(window) &&
        std::wcscmp(title, search->title) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return fail("usage");
    std::wstring value;
    const bool unset = std::wcscmp(argv[2], L"unset") == 0;
    const bool empty = std::wcscmp(argv[2], L"empty") == 0;
    if (!unset && !empty && !parse_units(argv[2], value)) return fail("bad code units");
    const wchar_t* dismiss_title = argc > 4 ? argv[4] : nullptr;

    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    const UniqueHandle err(::CreateFileW(argv[3], GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (err.get() == INVALID_HANDLE_VALUE) return fail("stderr file");

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = err.get();
    PROCESS_INFORMATION info{};
    std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
    std::vector<wchar_t> env = environment_block(unset ? nullptr : &value);
    if (!::CreateProcessW(argv[1], command.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT, env.data(), nullptr, &startup, &info))
        return fail("CreateProcessW");
    const UniqueHandle process(info.hProcess);
    const UniqueHandle thread(info.hThread);

    bool dialog = false;
    for (int waited = 0; ::WaitForSingleObject(process.get(), 100) == WAIT_TIMEOUT; waited += 100) {
        if (waited >= 60000) {
            ::TerminateProcess(process.get(), 1);
            return fail("timeout");
        }
        if (dismiss_title == nullptr) continue;
        Search search{info.dwProcessId, dismiss_title, nullptr};
        ::EnumWindows(find_window, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) {
            dialog = true;
            ::PostMessageW(search.found, WM_CLOSE, 0, 0);
        }
    }
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.get(), &code)) return fail("GetExitCodeProcess");
    std::printf("exit=0x%08lX dialog=%s\n", code, dialog ? "yes" : "no");
    return 0;
}
