// The answer channel of one bridge call, the same on every backend.
//
// Contract: `AnswerOnce(id, sink)` is the `bridge::Answer` of the call with that id. The first
// `resolve` or `reject` is its answer; later ones are ignored. Dropped without an answer, it
// rejects the call with kUnanswered. Answers may be given on any thread: the answer text
// (bridge::encode_resolve / encode_reject) is carried to the loop's thread through the sink's
// `to_loop`, and there handed to `deliver` only while `caller_present` says that the calling
// document is still the one that called; an answer for a document that is gone is dropped.
// Never throws out of its destructor; an answer that cannot be made (out of memory) is lost.
//
// A backend supplies the sink for each call: how to reach its loop from any thread (at once
// when already there), whether the calling document is still there, and how a text reaches
// that document. The sink lives as long as the last answer on its way: the answer's task owns
// it, so it is let go of on the loop's thread (or where a loop that is gone drops the task),
// and `to_loop` uses nothing of its own once it has handed the task over.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/bridge/command_call.hpp"

namespace host::bridge {

inline constexpr std::string_view kUnanswered = "the command ended without an answer";

class AnswerSink {
  public:
    virtual ~AnswerSink() = default;
    // Any thread: runs `task` on the loop's thread, at once when called there. A sink whose
    // loop is gone drops the task.
    virtual void to_loop(std::function<void()> task) = 0;
    // The loop's thread: whether the document that made the call is still shown.
    [[nodiscard]] virtual bool caller_present() const = 0;
    // The loop's thread: hands the answer text to the calling document.
    virtual void deliver(const std::string& text) = 0;
};

class AnswerOnce final : public Answer {
  public:
    AnswerOnce(std::uint64_t id, std::shared_ptr<AnswerSink> sink);
    AnswerOnce(const AnswerOnce&) = delete;
    AnswerOnce& operator=(const AnswerOnce&) = delete;
    AnswerOnce(AnswerOnce&&) = delete;
    AnswerOnce& operator=(AnswerOnce&&) = delete;
    ~AnswerOnce() override;

    void resolve(nlohmann::json value) override;
    void reject(std::string message) override;

  private:
    void send(std::string text);

    std::uint64_t id_;
    std::shared_ptr<AnswerSink> sink_;
    std::atomic<bool> answered_{false};
};

}  // namespace host::bridge
