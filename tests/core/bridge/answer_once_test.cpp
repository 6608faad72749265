/*
 * Exercises AnswerOnce, which turns the outcome of one call into a JSON answer for an AnswerSink.
 * An answer is not delivered where it is given: it becomes a task handed to `to_loop`, and its
 * text reaches `deliver` when the loop runs that task. The tests therefore answer or drop the
 * object first, then run the queued tasks on their own thread and look at what was recorded. The
 * last test swaps in a sink that notes the thread it is destroyed on.
 */
#include "core/bridge/answer_once.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using host::bridge::AnswerOnce;
using host::bridge::AnswerSink;
using nlohmann::json;

// A loop of its own: tasks wait in a queue until `run` takes them on the test's thread.
class LoopSink final : public AnswerSink {
  public:
    // The racing test may enter this from several worker threads at once, so the queue is touched
    // under the mutex.
    void to_loop(std::function<void()> task) override {
        const std::scoped_lock lock(mutex_);
        queue_.push_back(std::move(task));
    }
    [[nodiscard]] bool caller_present() const override { return present; }
    // Both vectors grow together, so an index in `delivered_on` names the thread that delivered
    // the text at the same index. There is no lock here, which relies on deliveries coming from
    // inside `run`.
    void deliver(const std::string& text) override {
        delivered.push_back(text);
        delivered_on.push_back(std::this_thread::get_id());
    }

    void run() {
        std::deque<std::function<void()>> tasks;
        {
            const std::scoped_lock lock(mutex_);
            // Swapping the queue out lets the tasks run with the mutex free; a task calling
            // `to_loop` under it would lock a mutex its own thread holds. Tasks added meanwhile
            // wait for the next `run`.
            tasks.swap(queue_);
        }
        for (auto& task : tasks) task();
    }

    // What reached the caller, read back as JSON.
    [[nodiscard]] std::vector<nlohmann::json> answers() const {
        std::vector<nlohmann::json> out;
        out.reserve(delivered.size());
        for (const auto& text : delivered) out.push_back(nlohmann::json::parse(text));
        return out;
    }

    bool present = true;
    std::vector<std::string> delivered;
    std::vector<std::thread::id> delivered_on;

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

TEST(AnswerOnce, TheFirstAnswerIsTheOnlyOne) {
    auto sink = std::make_shared<LoopSink>();
    {
        // The block ends before `run`, so the destructor has also had its chance to queue a
        // rejection; the single answer below shows that it did not.
        AnswerOnce answer(4, sink);
        answer.resolve({{"ok", 1}});
        answer.reject("late");
        answer.resolve(2);
        EXPECT_TRUE(sink->delivered.empty()) << "answers wait for the loop";
    }
    sink->run();
    EXPECT_EQ(sink->answers(), std::vector{json::parse(R"({"id":4,"ok":true,"value":{"ok":1}})")});

    {
        AnswerOnce answer(5, sink);
        answer.reject("no such file");
        answer.resolve(1);
    }
    sink->run();
    ASSERT_EQ(sink->delivered.size(), 2U);
    EXPECT_EQ(sink->answers()[1], json::parse(R"({"id":5,"ok":false,"error":"no such file"})"));
}

TEST(AnswerOnce, DroppedUnansweredRejectsTheCall) {
    auto sink = std::make_shared<LoopSink>();
    // The temporary is the sole owner, so `reset` destroys the AnswerOnce with neither resolve nor
    // reject called.
    std::make_shared<AnswerOnce>(7, sink).reset();
    sink->run();
    EXPECT_EQ(sink->answers(),
              std::vector{json::parse(
                  R"({"id":7,"ok":false,"error":"the command ended without an answer"})")});
}

TEST(AnswerOnce, AnswersFromOtherThreadsReachTheCallerOnTheLoop) {
    auto sink = std::make_shared<LoopSink>();
    auto answer = std::make_shared<AnswerOnce>(9, sink);
    constexpr int kWorkers = 8;
    std::vector<std::thread> workers;
    workers.reserve(kWorkers);
    for (int i = 0; i < kWorkers; ++i) workers.emplace_back([answer, i] { answer->resolve(i); });
    for (auto& worker : workers) worker.join();
    answer.reset();  // the last owner lets go: nothing more may arrive
    sink->run();
    ASSERT_EQ(sink->delivered.size(), 1U) << "one of eight racing answers, and no rejection";
    const json only = sink->answers()[0];
    EXPECT_EQ(only["id"], 9);
    EXPECT_EQ(only["ok"], true);
    EXPECT_TRUE(only["value"].is_number_integer());
    EXPECT_EQ(sink->delivered_on[0], std::this_thread::get_id());
}

TEST(AnswerOnce, AnAnswerForADocumentThatIsGoneIsDropped) {
    auto sink = std::make_shared<LoopSink>();
    {
        AnswerOnce answered(1, sink);
        answered.resolve(true);
        AnswerOnce dropped(2, sink);
    }
    sink->present = false;  // the page navigated away before the loop came to the answers
    sink->run();
    EXPECT_TRUE(sink->delivered.empty());
}

// The sink ends on the loop's thread even when the answer's last owner lets go elsewhere:
// a backend's sink may hold objects that only that thread may release.
TEST(AnswerOnce, TheSinkIsReleasedOnTheLoopAfterAnAnswerFromAnotherThread) {
    struct Loop {
        std::mutex mutex;
        std::deque<std::function<void()>> queue;
    };
    class EndingSink final : public AnswerSink {
      public:
        EndingSink(Loop& loop, std::thread::id& ended_on) : loop_(loop), ended_on_(ended_on) {}
        EndingSink(const EndingSink&) = delete;
        EndingSink& operator=(const EndingSink&) = delete;
        EndingSink(EndingSink&&) = delete;
        EndingSink& operator=(EndingSink&&) = delete;
        ~EndingSink() override { ended_on_ = std::this_thread::get_id(); }
        void to_loop(std::function<void()> task) override {
            const std::scoped_lock lock(loop_.mutex);
            loop_.queue.push_back(std::move(task));
        }
        [[nodiscard]] bool caller_present() const override { return true; }
        void deliver(const std::string&) override {}

      private:
        Loop& loop_;
        std::thread::id& ended_on_;
    };

    // `loop` and `ended_on` come before the answer because the sink keeps references to both, and
    // its destructor writes to `ended_on`.
    Loop loop;
    std::thread::id ended_on;
    auto answer = std::make_shared<AnswerOnce>(3, std::make_shared<EndingSink>(loop, ended_on));
    std::thread([answer] { answer->resolve(1); }).join();
    {
        // The deque lives in this inner block so that the task, with any share of the sink it
        // holds, is destroyed on this thread before the answer is let go.
        std::deque<std::function<void()>> tasks;
        {
            const std::scoped_lock lock(loop.mutex);
            tasks.swap(loop.queue);
        }
        ASSERT_EQ(tasks.size(), 1U);
        for (auto& task : tasks) task();
    }  // the loop is done with the answer's task
    // Had the answer kept a share of the sink, the sink would end on this second thread and the id
    // compared below would differ.
    std::thread([last = std::move(answer)]() mutable { last.reset(); }).join();
    EXPECT_EQ(ended_on, std::this_thread::get_id());
}

}  // namespace
