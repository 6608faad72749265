// Per-monitor DPI awareness of the process.
//
// Contract: `enable_per_monitor_dpi_awareness()` makes the process per-monitor DPI aware
// (version 2 where the system has it, else version 1), before any window exists. It returns
// whether the process is per-monitor aware afterwards; a process whose awareness was already
// fixed (by its manifest or an earlier call) keeps it.
#pragma once

namespace kalmora::windows {

bool enable_per_monitor_dpi_awareness() noexcept;

}  // namespace kalmora::windows
