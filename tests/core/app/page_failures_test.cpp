/*
 * Plays timed sequences of page ends, hang reports and answers, and checks which action follows
 * each one. The times are passed in and not read from a clock, so a row spanning a minute runs at
 * once. A tracker remembers earlier steps, so each row gets its own and lists its steps in time
 * order.
 */
#include "core/app/page_failures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

using std::chrono::seconds;

enum class Event { Ended, Unresponsive, Responsive };

// Seconds count from the start of the row, not from the previous step. A Responsive step must
// expect None, since responsive() returns no action.
struct Step {
    int at_seconds;
    Event event;
    FailureAction expected;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

TEST(PageFailures, ActsOnEndsAndOnHangsThatLast) {
    constexpr auto N = FailureAction::None;
    constexpr auto R = FailureAction::Reload;
    constexpr auto S = FailureAction::ShowRecovery;
    using enum Event;
    // In the long hang, reports at 0, 15 and 30 make three and cause a reload. The count then
    // starts over: 45 and 50 are one and two, and 55 is the third, only 25 s after the reload, so
    // the recovery page follows. Ends and hangs count against each other, as the last row shows.
    const Case cases[] = {
        {"one end reloads", {{0, Ended, R}}},
        {"a second end soon after shows the recovery page", {{0, Ended, R}, {10, Ended, S}}},
        {"ends far apart reload each time", {{0, Ended, R}, {31, Ended, R}, {62, Ended, R}}},
        {"a page busy for 20 s is left alone",
         {{0, Unresponsive, N}, {15, Unresponsive, N}, {20, Responsive, N}}},
        {"the third report in a row reloads",
         {{0, Unresponsive, N}, {15, Unresponsive, N}, {30, Unresponsive, R}}},
        {"a hang that goes on after the reload shows the recovery page",
         {{0, Unresponsive, N},
          {15, Unresponsive, N},
          {30, Unresponsive, R},
          {45, Unresponsive, N},
          {50, Unresponsive, N},
          {55, Unresponsive, S}}},
        {"answering again starts the count over",
         {{0, Unresponsive, N},
          {15, Unresponsive, N},
          {16, Responsive, N},
          {20, Unresponsive, N},
          {35, Unresponsive, N},
          {50, Unresponsive, R}}},
        {"reports far apart are separate hangs",
         {{0, Unresponsive, N}, {15, Unresponsive, N}, {100, Unresponsive, N}}},
        {"a hang soon after an end shows the recovery page",
         {{0, Ended, R}, {5, Unresponsive, N}, {10, Unresponsive, N}, {15, Unresponsive, S}}},
    };
    for (const auto& c : cases) {
        PageFailures failures;
        // The offset keeps the first step away from the clock's zero, which equals a
        // default-constructed time point.
        const auto start = PageFailures::Clock::time_point{} + std::chrono::hours(1);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto& step = c.steps[i];
            const auto now = start + seconds(step.at_seconds);
            FailureAction got = FailureAction::None;
            switch (step.event) {
                case Ended:
                    got = failures.ended(now);
                    break;
                case Unresponsive:
                    got = failures.unresponsive(now);
                    break;
                case Responsive:
                    failures.responsive();
                    break;
            }
            EXPECT_EQ(got, step.expected) << c.name << ", step " << i;
        }
    }
}

}  // namespace
}  // namespace host
