// Feeds arbitrary calls through the host's whole page-to-host path without a display: what
// the WebKit transport posts (the page address, a line feed, the call text; input without a
// line feed is a call from the hosted page), split as the host splits it, through decoding,
// the compiled-in access
// policy, routing and the program's command handler, with a notification service and a
// facility that record what reaches them. Checks that every call that could be tied to an
// id is answered exactly once with an answer that encodes to valid JSON, that a call that
// could not is answered not at all, and that a notification is shown only by a call that
// resolved.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_address.hpp"
#include "command_handler.hpp"
#include "core/app/app_handle.hpp"
#include "core/app/call_dispatch.hpp"
#include "core/bridge/argument_reader.hpp"
#include "core/bridge/deep_value.hpp"
#include "core/bridge/invoke_message.hpp"
#include "core/bridge/posted_call.hpp"
#include "core/facilities/notification.hpp"
#include "grant_files_data.hpp"

namespace {

using nlohmann::json;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

class RecordingNotifications final : public host::notification::Service {
  public:
    std::expected<void, host::HostError> show(const host::AppManifest&,
                                              const host::notification::Request&) override {
        ++shown;
        return {};
    }
    // notify reads options.title the way the desktop service does; the rest answers null.
    bool dispatch(host::bridge::CommandCall& call) override {
        if (call.command == "request_permission") {
            call.answer->resolve("granted");
            return true;
        }
        if (call.command != "notify") return false;
        const auto* args = std::get_if<json>(&call.args);
        const json options = args && args->is_object() ? args->value("options", json()) : json();
        auto title = host::bridge::read_string_arg("notify", "title", options);
        if (!title) {
            call.answer->reject(title.error());
            return true;
        }
        ++shown;
        call.answer->resolve(nullptr);
        return true;
    }
    bool serves_deep_arguments(std::string_view command) const override {
        return command == "notify";
    }
    int shown = 0;
};

// Takes a whole value and hands it on, as the event facility does: must never see a marker.
class WholeValueFacility final : public host::Facility {
  public:
    std::string_view name() const override { return "event"; }
    bool dispatch(host::bridge::CommandCall& call) override {
        if (const auto* args = std::get_if<json>(&call.args))
            require(!host::bridge::contains_deep_value(*args));
        call.answer->resolve(nullptr);
        return true;
    }
};

struct RecordedAnswer final : host::bridge::Answer {
    void resolve(json value) override {
        ++settled;
        resolved = true;
        require(!host::bridge::encode_resolve(1, value).empty());
    }
    void reject(std::string message) override {
        ++settled;
        require(!message.empty());
        const auto text = host::bridge::encode_reject(1, message);
        require(!json::parse(text, nullptr, false).is_discarded());
    }
    int settled = 0;
    bool resolved = false;
};

struct Host {
    Host() {
        auto loaded = host::policy::AccessPolicy::from_json(kalmora_fuzz_grants::grant_files(),
                                                            kalmora::kHostedHost);
        require(loaded.has_value());
        policy.emplace(std::move(*loaded));
        facilities = {notifications, std::make_shared<WholeValueFacility>()};
        app =
            std::make_shared<host::AppHandle>(host::AppManifest{}, host::PackageInfo{}, facilities);
    }
    std::optional<host::policy::AccessPolicy> policy;
    std::shared_ptr<RecordingNotifications> notifications =
        std::make_shared<RecordingNotifications>();
    std::vector<std::shared_ptr<host::Facility>> facilities;
    std::shared_ptr<host::AppHandle> app;
    host::bridge::CommandHandler handler = kalmora::route_command;
};

template <class Dispatch>
void check(Host& h, Dispatch&& dispatch) {
    std::vector<std::shared_ptr<RecordedAnswer>> answers;
    h.notifications->shown = 0;
    const host::DispatchTarget target{*h.policy, h.facilities, h.handler, h.app, "localapp"};
    const auto result = dispatch(target, [&](std::uint64_t id) {
        require(id <= host::bridge::kMaxCallId);
        answers.push_back(std::make_shared<RecordedAnswer>());
        return answers.back();
    });
    if (!result) {
        require(answers.empty() && !result.error().empty());
        require(h.notifications->shown == 0);
        return;
    }
    require(answers.size() == 1);
    require(answers.front()->settled == 1);
    require(h.notifications->shown <= (answers.front()->resolved ? 1 : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Host* const host_state = new Host();  // built once; the policy is immutable
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto posted = host::bridge::split_posted_call(input);
    const std::string_view page = posted ? posted->head : "https://admin.kalmora.de/";
    const std::string_view call = posted ? posted->call : input;

    check(*host_state,
          [&](const host::DispatchTarget& target, const host::AnswerFactory& answer_for) {
              return host::dispatch_call(target, page, call, "main", "main", answer_for);
          });
    return 0;
}
