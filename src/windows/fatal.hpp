// The end of the process after a fatal start-up failure.
//
// Contract: `fatal(message, cause)` writes "<message>: <cause>" and a line feed to the standard
// error stream (as bytes, UTF-8, unbuffered), then ends the process with a fail-fast
// termination: no unwinding, no exit handlers, no dialog, exit code STATUS_STACK_BUFFER_OVERRUN
// (0xC0000409) with the fail-fast code FAST_FAIL_FATAL_APP_EXIT. It never returns. Just before
// the termination it turns off the system's fault dialog for the process
// (SEM_NOGPFAULTERRORBOX), so that the end shows no error-report window.
//
// `quiet_failure_reports()`, called at the program's entry, keeps the system from asking the
// user about failures: no critical-error message boxes (SEM_FAILCRITICALERRORS, kept with the
// bits already set) and no Windows Error Reporting UI for the process's faults
// (WerSetFlags(WER_FAULT_REPORTING_NO_UI)); reports are still written. It returns the HRESULT
// of WerSetFlags when that fails. Programs the process starts inherit the error mode, and so
// only the critical-error bit is set this early.
#pragma once

#include <windows.h>

#include <expected>
#include <string_view>

namespace kalmora::windows {

[[noreturn]] void fatal(std::string_view message, std::string_view cause) noexcept;

// The fail-fast termination alone.
[[noreturn]] void fail_fast() noexcept;

[[nodiscard]] std::expected<void, HRESULT> quiet_failure_reports();

}  // namespace kalmora::windows
