/*
 * A state machine for closing one window: the phase decides whether an event counts and what the
 * backend does next, while the attempt counter ties a deadline to the step that armed it.
 */
#include "core/app/window_close.hpp"

namespace host {

CloseStep WindowClose::destroy() {
    phase_ = Phase::Closed;
    return CloseStep::Destroy;
}

CloseStep WindowClose::request() {
    if (phase_ != Phase::Open) return CloseStep::None;
    phase_ = Phase::AskingPage;
    ++attempt_;
    return CloseStep::AskPage;
}

CloseStep WindowClose::page_let_go() {
    if (phase_ == Phase::AskingPage || phase_ == Phase::Leaving) return destroy();
    return CloseStep::None;
}

void WindowClose::page_asked() {
    if (phase_ == Phase::AskingPage) phase_ = Phase::AskingUser;
}

CloseStep WindowClose::user_answered(bool leave) {
    if (phase_ != Phase::AskingUser) return CloseStep::None;
    if (!leave) {
        phase_ = Phase::Open;
        return CloseStep::None;
    }
    phase_ = Phase::Leaving;
    // A new number makes the deadline armed with AskPage stale, so it cannot cut short the wait
    // that starts here.
    ++attempt_;
    return CloseStep::Wait;
}

CloseStep WindowClose::deadline_passed(std::uint64_t attempt) {
    if (attempt != attempt_) return CloseStep::None;
    if (phase_ == Phase::AskingPage || phase_ == Phase::Leaving) return destroy();
    return CloseStep::None;
}

CloseStep WindowClose::session_ends() {
    // Keeps Destroy from being answered twice for the same window.
    if (phase_ == Phase::Closed) return CloseStep::None;
    return destroy();
}

}  // namespace host
