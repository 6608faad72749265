// The close sequence of one window: each case feeds what the backend saw and checks every
// step it was told to take.
#include "core/app/window_close.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using host::CloseStep;

// Deadline carries the number of the current attempt, while OldDeadline carries that of the first,
// like a timer that fires late.
enum class Event { Request, LetGo, Asked, Stay, Leave, Deadline, OldDeadline, SessionEnds };

struct Case {
    std::string name;
    std::vector<Event> events;
    std::vector<CloseStep> steps;  // one per event; page_asked answers nothing (None)
};

// Passes one event to the matching call and returns the step it gives. The caller supplies
// first_attempt because the object reports only its current attempt.
CloseStep feed(host::WindowClose& close, Event event, std::uint64_t first_attempt) {
    switch (event) {
        case Event::Request:
            return close.request();
        case Event::LetGo:
            return close.page_let_go();
        case Event::Asked:
            close.page_asked();
            return CloseStep::None;
        case Event::Stay:
            return close.user_answered(false);
        case Event::Leave:
            return close.user_answered(true);
        case Event::Deadline:
            return close.deadline_passed(close.attempt());
        case Event::OldDeadline:
            return close.deadline_passed(first_attempt);
        case Event::SessionEnds:
            return close.session_ends();
    }
    // Each enumerator returns above; this covers a value outside the enum, so that control never
    // runs off the end.
    return CloseStep::None;
}

TEST(WindowClose, Sequences) {
    using enum Event;
    constexpr auto None = CloseStep::None;
    constexpr auto Ask = CloseStep::AskPage;
    constexpr auto Wait = CloseStep::Wait;
    constexpr auto Destroy = CloseStep::Destroy;
    // When the user leaves, the request asks the page, the question itself gives None, the answer
    // gives Wait, and the window is destroyed once the page lets go. The deadline does nothing
    // while the user is being asked but counts again after Leave, so a page that hangs then is
    // still closed.
    const std::vector<Case> cases = {
        {"page without objection", {Request, LetGo}, {Ask, Destroy}},
        {"page that never answers", {Request, Deadline}, {Ask, Destroy}},
        {"a second request waits for the first", {Request, Request, LetGo}, {Ask, None, Destroy}},
        {"user stays", {Request, Asked, Stay}, {Ask, None, None}},
        {"no deadline while the user is asked", {Request, Asked, Deadline}, {Ask, None, None}},
        {"requests while the user is asked", {Request, Asked, Request}, {Ask, None, None}},
        {"user leaves", {Request, Asked, Leave, LetGo}, {Ask, None, Wait, Destroy}},
        {"leaving page that hangs in its unload handlers",
         {Request, Asked, Leave, Deadline},
         {Ask, None, Wait, Destroy}},
        {"after stay, a new request asks again",
         {Request, Asked, Stay, Request, LetGo},
         {Ask, None, None, Ask, Destroy}},
        {"the deadline of an earlier attempt closes nothing",
         {Request, Asked, Stay, Request, OldDeadline, Deadline},
         {Ask, None, None, Ask, None, Destroy}},
        {"page's own close is not the window's", {LetGo, Request, LetGo}, {None, Ask, Destroy}},
        {"page's own close after stay", {Request, Asked, Stay, LetGo}, {Ask, None, None, None}},
        {"an answer nobody asked for", {Stay, Leave, Request}, {None, None, Ask}},
        {"session end asks nobody", {SessionEnds}, {Destroy}},
        {"session end drops the question", {Request, Asked, SessionEnds}, {Ask, None, Destroy}},
        {"session end while the page is asked",
         {Request, SessionEnds, LetGo, Deadline},
         {Ask, Destroy, None, None}},
        {"nothing after destruction",
         {Request, LetGo, Request, LetGo, SessionEnds, Deadline},
         {Ask, Destroy, None, None, None, None}},
    };
    for (const Case& c : cases) {
        // A shorter list of steps would be read past its end in the loop below.
        ASSERT_EQ(c.events.size(), c.steps.size()) << c.name;
        host::WindowClose close;
        // Zero means that no attempt has been recorded yet.
        std::uint64_t first_attempt = 0;
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const CloseStep step = feed(close, c.events[i], first_attempt);
            // Only the first AskPage is recorded, after request() has started the attempt. In the
            // row about an earlier attempt, the second request moves attempt() on, so OldDeadline
            // sends the stale number and gets None, while Deadline sends the new one and destroys.
            if (first_attempt == 0 && step == Ask) first_attempt = close.attempt();
            EXPECT_EQ(step, c.steps[i]) << c.name << ", event " << i;
        }
        // The expected end state comes from the row itself: one Destroy anywhere is enough, as
        // closing is final. Rows that end in None or Wait without it must leave the window open.
        const bool destroyed = std::ranges::find(c.steps, Destroy) != c.steps.end();
        EXPECT_EQ(close.closed(), destroyed) << c.name;
    }
}

}  // namespace
