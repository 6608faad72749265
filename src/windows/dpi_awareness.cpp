/*
 * Tries the newer awareness context, then the older, and answers from the state read back.
 */
#include "windows/dpi_awareness.hpp"

#include <windows.h>

namespace kalmora::windows {

bool enable_per_monitor_dpi_awareness() noexcept {
    if (::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) == FALSE)
        ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    // Both calls also fail when awareness was fixed earlier, so their results cannot decide.
    const DPI_AWARENESS awareness =
        ::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext());
    return awareness == DPI_AWARENESS_PER_MONITOR_AWARE;
}

}  // namespace kalmora::windows
