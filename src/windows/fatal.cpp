#include "windows/fatal.hpp"

#include <windows.h>

#include <string>

// kernel32's Windows Error Reporting switch (werapi.h of the Windows SDK). MinGW-w64's werapi.h
// does not compile on its own and lacks the flag, so the two are declared here.
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);

namespace kalmora::windows {
namespace {

constexpr DWORD kWerFaultReportingNoUi = 0x20;  // WER_FAULT_REPORTING_NO_UI

}  // namespace

void fail_fast() noexcept {
    // The process ends now: no fault dialog for it (nothing it starts inherits this any more).
    ::SetErrorMode(::GetErrorMode() | SEM_NOGPFAULTERRORBOX);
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

std::expected<void, HRESULT> quiet_failure_reports() {
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS);
    const HRESULT hr = ::WerSetFlags(kWerFaultReportingNoUi);
    if (FAILED(hr)) return std::unexpected(hr);
    return {};
}

}  // namespace kalmora::windows
