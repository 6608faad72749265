// How one window closes: the page is asked first, the user decides, a silent page does not
// keep the window, the session's end does not ask. The same on every backend.
//
// Contract: a backend keeps one WindowClose per window and feeds it what happened; each call
// answers what the backend does next:
//  - `request()`: the user asks to close (the window's close button, WindowAction::Close, a
//    menu's close entry). AskPage: run the page's before-unload handlers and arm a deadline of
//    kPageAnswerTime that calls `deadline_passed(attempt())`. While an attempt is open a
//    further request does nothing: the page's answer, the question or the deadline comes.
//  - `page_let_go()`: the engine reports that the page lets the window go (its handlers did
//    not object, or the user chose to leave). Destroy when the host asked; the page's own
//    wish to close (script calling window.close()) is not a close of the window: None.
//  - `page_asked()`: the page asked the user to stay; the question shows and waits for the
//    user, without a deadline.
//  - `user_answered(leave)`: the user's answer to that question. Stay ends the attempt (the
//    window stays, a later request asks again); leave waits for the engine to let the window
//    go (Wait: arm a new deadline, the page's unload handlers run in between).
//  - `deadline_passed(attempt)`: Destroy if that attempt is still waiting for the page; a
//    deadline of an earlier attempt, or one that came while the user is asked, is None.
//  - `session_ends()`: the session ends or the program is told to stop: Destroy at once,
//    without asking the page (an open question is dropped with the window).
// After Destroy every call answers None.
#pragma once

#include <chrono>
#include <cstdint>

namespace host {

// How long a page may take to answer a close before the window closes without it.
inline constexpr std::chrono::milliseconds kPageAnswerTime{3000};

enum class CloseStep {
    None,     // nothing to do
    AskPage,  // run the page's before-unload handlers and arm the deadline
    Wait,     // arm the deadline again (the engine is letting the window go)
    Destroy,  // destroy the window and its web view now
};

class WindowClose {
  public:
    [[nodiscard]] CloseStep request();
    [[nodiscard]] CloseStep page_let_go();
    void page_asked();
    [[nodiscard]] CloseStep user_answered(bool leave);
    [[nodiscard]] CloseStep deadline_passed(std::uint64_t attempt);
    [[nodiscard]] CloseStep session_ends();

    // The current attempt, for the deadline armed with AskPage or Wait.
    [[nodiscard]] std::uint64_t attempt() const { return attempt_; }
    // The user is being asked whether to leave.
    [[nodiscard]] bool asking_user() const { return phase_ == Phase::AskingUser; }
    [[nodiscard]] bool closed() const { return phase_ == Phase::Closed; }

  private:
    enum class Phase { Open, AskingPage, AskingUser, Leaving, Closed };
    CloseStep destroy();

    Phase phase_ = Phase::Open;
    std::uint64_t attempt_ = 0;
};

}  // namespace host
