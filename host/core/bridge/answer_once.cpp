#include "core/bridge/answer_once.hpp"

#include <utility>

#include "core/bridge/invoke_message.hpp"

namespace host::bridge {

AnswerOnce::AnswerOnce(std::uint64_t id, std::shared_ptr<AnswerSink> sink)
    : id_(id), sink_(std::move(sink)) {}

AnswerOnce::~AnswerOnce() {
    if (answered_.exchange(true)) return;
    try {
        send(encode_reject(id_, kUnanswered));
    } catch (...) {
        // Out of memory while rejecting: the page's call stays open; nothing else to do.
    }
}

void AnswerOnce::resolve(nlohmann::json value) {
    if (answered_.exchange(true)) return;
    send(encode_resolve(id_, value));
}

void AnswerOnce::reject(std::string message) {
    if (answered_.exchange(true)) return;
    send(encode_reject(id_, message));
}

void AnswerOnce::send(std::string text) {
    // The sink goes with the one answer, so that the loop's thread lets go of it (a backend's
    // sink may hold objects only that thread may release), wherever this answer ends.
    AnswerSink& loop = *sink_;
    loop.to_loop([sink = std::move(sink_), text = std::move(text)] {
        if (sink->caller_present()) sink->deliver(text);
    });
}

}  // namespace host::bridge
