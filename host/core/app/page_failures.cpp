/*
 * Turns failure reports into window actions. Both kinds of report end in act, which compares the
 * time with the last action, so crashes and lasting hangs share one repeat window.
 */
#include "core/app/page_failures.hpp"

namespace host {

FailureAction PageFailures::act(Clock::time_point now) {
    const bool again = last_action_ && now - *last_action_ < kRepeatWindow;
    last_action_ = now;
    responsive();
    return again ? FailureAction::ShowRecovery : FailureAction::Reload;
}

FailureAction PageFailures::ended(Clock::time_point now) {
    return act(now);
}

FailureAction PageFailures::unresponsive(Clock::time_point now) {
    // Runs before the increment, so a late report counts as the first of a new run.
    if (last_hang_report_ && now - *last_hang_report_ > kHangReportGap) hang_reports_ = 0;
    last_hang_report_ = now;
    if (++hang_reports_ < kHangReports) return FailureAction::None;
    return act(now);
}

void PageFailures::responsive() {
    hang_reports_ = 0;
    last_hang_report_.reset();
}

}  // namespace host
