// What a window does when the process that runs its page ends or stops answering. The same
// on every backend.
//
// Contract: a backend keeps one PageFailures per window and feeds it what its engine reports,
// with the time of the report; each call answers what the window does now:
//  - `ended(now)`: the page's process ended abnormally. Reload, unless the window already
//    acted on a failure within kRepeatWindow: then ShowRecovery (a second automatic load
//    could go on for ever; the recovery page's button loads the address again).
//  - `unresponsive(now)`: the page's process did not answer. Engines report this while a
//    page is only busy, and again about every kHangReportInterval while it stays so; only a
//    hang that lasts is acted on: the kHangReports-th report in a row acts as `ended` does.
//    A report more than kHangReportGap after the one before starts a new count.
//  - `responsive()`: the process answers again; the count starts over. None.
// An action taken counts for the next `ended` (the repeat window) and starts the count over.
#pragma once

#include <chrono>
#include <optional>

namespace host {

enum class FailureAction { None, Reload, ShowRecovery };

class PageFailures {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr Clock::duration kRepeatWindow = std::chrono::seconds(30);
    static constexpr Clock::duration kHangReportInterval = std::chrono::seconds(15);
    static constexpr Clock::duration kHangReportGap = std::chrono::seconds(30);
    static constexpr int kHangReports = 3;

    [[nodiscard]] FailureAction ended(Clock::time_point now);
    [[nodiscard]] FailureAction unresponsive(Clock::time_point now);
    void responsive();

  private:
    FailureAction act(Clock::time_point now);

    std::optional<Clock::time_point> last_action_;
    std::optional<Clock::time_point> last_hang_report_;
    int hang_reports_ = 0;
};

}  // namespace host
