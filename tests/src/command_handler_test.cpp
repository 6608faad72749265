/*
 * Drives `kalmora::route_command` with hand-built calls and checks the three things a call can
 * leave behind: the returned bool, the answer given and the notifications requested. `Fixture`
 * wires one recording service into an `AppHandle` and one recording answer into each call, so a
 * test reads both logs after `call` returns. The bool says only whether the command name was
 * taken; success or failure of a taken command shows in the answer log.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "command_handler.hpp"
#include "core/app/app_handle.hpp"
#include "core/facilities/notification.hpp"

namespace {

using nlohmann::json;

// Both outcomes go into one list in order of arrival, so comparing the whole log also catches a
// second answer or one of the wrong kind.
struct RecordingAnswer : host::bridge::Answer {
    std::vector<std::string> log;  // "resolve <json>" / "reject <text>"
    void resolve(json value) override { log.push_back("resolve " + value.dump()); }
    void reject(std::string message) override { log.push_back("reject " + message); }
};

struct RecordingService : host::notification::Service {
    std::vector<std::pair<std::string, std::string>> shown;
    bool fail = false;
    std::expected<void, host::HostError> show(const host::AppManifest& /*app*/,
                                              const host::notification::Request& r) override {
        // Recorded before the failure is decided, so a failing show still counts as an attempt.
        shown.emplace_back(r.title, r.body);
        if (fail) return std::unexpected(host::HostError{"no notification daemon"});
        return {};
    }
};

struct Fixture {
    // Must stay declared before `app`: members are initialised in declaration order, and the
    // initialiser of `app` copies this pointer into its facility list.
    std::shared_ptr<RecordingService> service = std::make_shared<RecordingService>();
    std::shared_ptr<host::AppHandle> app =
        std::make_shared<host::AppHandle>(host::AppManifest{}, host::PackageInfo{},
                                          std::vector<std::shared_ptr<host::Facility>>{service});
    std::shared_ptr<RecordingAnswer> answer = std::make_shared<RecordingAnswer>();

    bool call(std::string command, host::bridge::Arguments args) {
        host::bridge::CommandCall c;
        c.command = std::move(command);
        c.args = std::move(args);
        c.app = app;
        c.answer = answer;
        return kalmora::route_command(c);
    }
};

TEST(NotifyDesktop, ArgumentsAndAnswers) {
    struct Case {
        std::string name;
        json args;
        std::string answer;
        std::vector<std::pair<std::string, std::string>> shown;
    };
    const std::string missing_body =
        "reject invalid args `body` for command `notify_desktop`: command notify_desktop missing "
        "required key body";
    const std::string missing_title =
        "reject invalid args `title` for command `notify_desktop`: command notify_desktop missing "
        "required key title";
    // Title is checked before body: `{"title": 5}` lacks a body too, yet the expected rejection is
    // about the type of title. An array or a plain string has no keys, so it reads as a missing
    // title.
    const std::vector<Case> cases = {
        {"title and body", {{"title", "Neu"}, {"body", "Text"}}, "resolve null", {{"Neu", "Text"}}},
        {"both empty", {{"title", ""}, {"body", ""}}, "resolve null", {{"", ""}}},
        {"extra members",
         {{"title", "a"}, {"body", "b"}, {"icon", 1}},
         "resolve null",
         {{"a", "b"}}},
        {"no body", {{"title", "a"}}, missing_body, {}},
        {"number title, no body",
         {{"title", 5}},
         "reject invalid args `title` for command `notify_desktop`: invalid type: integer `5`, "
         "expected a string",
         {}},
        {"array", json::array({"a", "b"}), missing_title, {}},
        {"string", "text", missing_title, {}},
        {"upper-case key", {{"Title", "a"}, {"body", "b"}}, missing_title, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps the logs from carrying over.
        Fixture f;
        // True even for the rejected cases, since bad arguments do not make the command unknown.
        EXPECT_TRUE(f.call("notify_desktop", c.args));
        EXPECT_EQ(f.answer->log, std::vector<std::string>{c.answer});
        EXPECT_EQ(f.service->shown, c.shown);
    }
}

TEST(NotifyDesktop, BytesPayloadIsRejected) {
    Fixture f;
    EXPECT_TRUE(f.call("notify_desktop", host::bridge::Bytes{1, 2}));
    EXPECT_EQ(
        f.answer->log,
        std::vector<std::string>{
            "reject invalid args `title` for command `notify_desktop`: command notify_desktop "
            "expected a value for key title but the IPC call used a bytes payload"});
}

TEST(NotifyDesktop, FailingShowStillAnswersNullAndNothingIsMerged) {
    Fixture f;
    f.service->fail = true;
    const json args = {{"title", "x"}, {"body", "y"}};
    EXPECT_TRUE(f.call("notify_desktop", args));
    EXPECT_TRUE(f.call("notify_desktop", args));
    EXPECT_EQ(f.answer->log, (std::vector<std::string>{"resolve null", "resolve null"}));
    // Two identical requests must reach the service twice, even though the first one failed.
    EXPECT_EQ(f.service->shown.size(), 2u);
}

TEST(NotifyDesktop, OtherNamesAreDeclinedUnanswered) {
    // The arguments are valid, so only the name can cause the refusal: case, surrounding spaces
    // and a shortened name all count as different.
    for (const char* name : {"Notify_desktop", "notify_desktop ", " notify_desktop", "notify", "",
                             "notification.notify"}) {
        Fixture f;
        EXPECT_FALSE(f.call(name, json{{"title", "a"}, {"body", "b"}})) << name;
        EXPECT_TRUE(f.answer->log.empty()) << name;
        EXPECT_TRUE(f.service->shown.empty()) << name;
    }
}

}  // namespace
