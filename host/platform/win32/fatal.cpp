#include "platform/win32/fatal.hpp"

#include <windows.h>

#include <string>

namespace host::win32 {

void fail_fast() noexcept {
    // The fail-fast interrupt (what the compiler intrinsic __fastfail emits; MinGW-w64 has no
    // such intrinsic): the kernel ends the process at once, with the code in ECX.
    __asm__ volatile("int $0x29" : : "c"(FAST_FAIL_FATAL_APP_EXIT) : "memory");
    __builtin_unreachable();
}

void fatal(std::string_view message, std::string_view cause) noexcept {
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (err != nullptr && err != INVALID_HANDLE_VALUE) {
        std::string line;
        line.reserve(message.size() + cause.size() + 3);
        line.append(message).append(": ").append(cause).append("\n");
        DWORD written = 0;
        ::WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
    fail_fast();
}

}  // namespace host::win32
