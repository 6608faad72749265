/*
 * Asks for per-monitor awareness version 2, then version 1 if that is refused, and answers from
 * the thread's context read back, not from either call's result.
 */
#include "platform/win32/dpi_awareness.hpp"

#include <windows.h>

namespace host::win32 {

bool enable_per_monitor_dpi_awareness() noexcept {
    if (::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) == FALSE)
        ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    const DPI_AWARENESS awareness =
        ::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext());
    return awareness == DPI_AWARENESS_PER_MONITOR_AWARE;
}

}  // namespace host::win32
