// The end of the process after a fatal start-up failure.
//
// Contract: `fatal(message, cause)` writes "<message>: <cause>" and a line feed to the standard
// error stream (as bytes, UTF-8, unbuffered), then ends the process with a fail-fast
// termination: no unwinding, no exit handlers, no dialog, exit code STATUS_STACK_BUFFER_OVERRUN
// (0xC0000409) with the fail-fast code FAST_FAIL_FATAL_APP_EXIT. It never returns.
#pragma once

#include <string_view>

namespace host::win32 {

[[noreturn]] void fatal(std::string_view message, std::string_view cause) noexcept;

// The fail-fast termination alone.
[[noreturn]] void fail_fast() noexcept;

}  // namespace host::win32
