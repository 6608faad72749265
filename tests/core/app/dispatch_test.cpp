// Calls as the page transport posts them, through decode, admission and routing, with the
// compiled-in grant files and the program's command handler. The desktop notification
// service records what it is asked to show.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_address.hpp"
#include "command_handler.hpp"
#include "core/app/app_handle.hpp"
#include "core/app/call_dispatch.hpp"
#include "core/bridge/argument_reader.hpp"
#include "core/bridge/invoke_message.hpp"
#include "core/bridge/posted_call.hpp"
#include "core/facilities/notification.hpp"
#include "grant_files_data.hpp"

namespace {

using nlohmann::json;

// Stands in for the notification facility on both of its paths: show is what a notification
// request ends in, and dispatch answers the facility's own commands. Every test reads the three
// records below to tell whether a call got this far.
class RecordingNotifications : public host::notification::Service {
  public:
    std::expected<void, host::HostError> show(const host::AppManifest& /*app*/,
                                              const host::notification::Request& request) override {
        // Recorded before the possible throw, so a failing show still counts as one attempt. The
        // failing-service test relies on that when it expects one entry.
        shown.push_back(request);
        if (throw_on_show) throw std::runtime_error("desktop gone");
        return {};
    }
    // notify {options: {title}} shows the title; request_permission answers "granted".
    bool dispatch(host::bridge::CommandCall& call) override {
        // Noted before the command is looked at, so an empty list proves that the call was stopped
        // before it reached the facility. The name arrives without the facility prefix:
        // "notification.request_permission" is noted as "request_permission".
        dispatched.push_back(call.command);
        if (call.command == "request_permission") {
            call.answer->resolve("granted");
            return true;
        }
        // False means the command is not one of this facility's, and the answer is left unsettled.
        if (call.command != "notify") return false;
        // The arguments are a variant. When they are not held as JSON the pointer is null, and a
        // null value is read instead, just as when "options" is absent.
        const auto* args = std::get_if<json>(&call.args);
        auto title = host::bridge::read_string_arg("notify", "title",
                                                   args ? args->value("options", json()) : json());
        if (!title) {
            call.answer->reject(title.error());
        } else {
            (void)show(call.app->manifest(), {*title, ""});
            // Reached only if show did not throw. With throw_on_show set the exception leaves
            // dispatch with the answer still open.
            call.answer->resolve(nullptr);
        }
        return true;
    }
    // Only notify picks single members out of its arguments, so only it may be given a call whose
    // deeper parts were left out. For request_permission the same nesting has to be refused before
    // dispatch.
    bool serves_deep_arguments(std::string_view command) const override {
        return command == "notify";
    }

    std::vector<host::notification::Request> shown;
    std::vector<std::string> dispatched;
    bool throw_on_show = false;
};

// One call's answer: settled at most once, as the real channel is.
struct RecordedAnswer : host::bridge::Answer {
    void resolve(json value) override {
        // A second settlement is counted, not ignored. A resolve followed by a reject gives 2,
        // which the checks for exactly 1 catch.
        ++settled;
        resolved = std::move(value);
    }
    void reject(std::string message) override {
        ++settled;
        rejected = std::move(message);
    }
    int settled = 0;
    // The optional keeps "never resolved" apart from "resolved with null", which is the normal
    // result of a notify command.
    std::optional<json> resolved;
    std::optional<std::string> rejected;
};

// The scheme has to match the "localapp" that the fixture passes in its dispatch target.
constexpr const char* kLocalPage = "localapp://host/index.html";
constexpr const char* kHostedPage = "https://admin.kalmora.de/x";

// Builds one policy, one facility list and one application per test, and offers two ways in:
// dispatch takes the posted text as a whole, call takes page and call text already separated. Both
// store the id and the answer of each call that could be answered.
class Dispatch : public ::testing::Test {
  protected:
    void SetUp() override {
        auto loaded = host::policy::AccessPolicy::from_json(
            kalmora_dispatch_test_grants::grant_files(), kalmora::kHostedHost);
        // A fatal failure here makes the test framework skip the test body, so no test
        // dereferences an empty policy.
        ASSERT_TRUE(loaded) << loaded.error();
        policy.emplace(std::move(*loaded));
        notifications = std::make_shared<RecordingNotifications>();
        // The list and the tests share one recorder. It has to be filled before the handle is
        // built, because the handle is given this list.
        facilities = {notifications};
        app =
            std::make_shared<host::AppHandle>(host::AppManifest{}, host::PackageInfo{}, facilities);
    }

    // Dispatches what the WebKit transport posts ("<document URL>\n<call text>") from the
    // window/web view labels, as the GTK backend does; records every answer made.
    std::expected<void, std::string> dispatch(const std::string& posted_text,
                                              const char* window = "main",
                                              const char* webview = "main") {
        const host::DispatchTarget target{*policy, facilities, handler, app, "localapp"};
        // The text is split at the line feed into the page address (head) and the call. Without
        // one there is no call to decode, and the reason is returned before dispatch_call runs.
        const auto posted = host::bridge::split_posted_call(posted_text);
        if (!posted) return std::unexpected(std::string(host::bridge::kNotAPostedCall));
        return host::dispatch_call(target, posted->head, posted->call, window, webview,
                                   [this](std::uint64_t id) {
                                       // This callback runs only once an id has been read from the
                                       // call. If ids stays empty, nobody could be answered and
                                       // the reason is in the returned error instead.
                                       ids.push_back(id);
                                       answers.push_back(std::make_shared<RecordedAnswer>());
                                       return answers.back();
                                   });
    }

    // Dispatches the two strings the transport posts.
    std::expected<void, std::string> call(const char* page, const std::string& call_text) {
        // Skips the split and fixes both labels to "main". The size tests need this entry, since
        // the bytes they count are those of the call text alone, without the page address.
        const host::DispatchTarget target{*policy, facilities, handler, app, "localapp"};
        return host::dispatch_call(target, page, call_text, "main", "main",
                                   [this](std::uint64_t id) {
                                       ids.push_back(id);
                                       answers.push_back(std::make_shared<RecordedAnswer>());
                                       return answers.back();
                                   });
    }

    static std::string as_posted(const std::string& page, const json& call) {
        // A compact dump escapes line feeds inside strings, so the one added here is the only
        // separator as long as the page has none. The dump throws on invalid UTF-8, so malformed
        // texts are written by hand in the tests.
        return page + "\n" + call.dump();
    }

    // Optional because the policy comes from a load that can fail, and is therefore filled in
    // SetUp.
    std::optional<host::policy::AccessPolicy> policy;
    std::shared_ptr<RecordingNotifications> notifications;
    std::vector<std::shared_ptr<host::Facility>> facilities;
    std::shared_ptr<host::AppHandle> app;
    host::bridge::CommandHandler handler = kalmora::route_command;
    // Filled in step with answers: ids[i] belongs to answers[i]. Code that clears one has to clear
    // the other.
    std::vector<std::uint64_t> ids;
    std::vector<std::shared_ptr<RecordedAnswer>> answers;
};

// The rejection text shows which stage refused. On the local page an unknown command passes the
// policy and fails in routing ("not found"); on the hosted page the policy stops it first ("not
// allowed by ACL"). The hosted page is admitted only over https, on the exact host, without the
// odd port and from the window "main"; the row with window "other" and web view "main" shows that
// the web view label alone is not enough. Command names are matched with case and spaces intact.
TEST_F(Dispatch, WellFormedCallsAreAdmittedAndRoutedWithTheExactTexts) {
    struct Case {
        const char* page;
        const char* window;
        const char* webview;
        const char* command;
        const char* rejection;  // nullptr: resolves null and one notification "t"/"b" is shown
    };
    const Case cases[] = {
        {kLocalPage, "main", "main", "notify_desktop", nullptr},
        {kLocalPage, "main", "main", "NOTIFY_DESKTOP", "Command NOTIFY_DESKTOP not found"},
        {kLocalPage, "main", "main", " notify_desktop", "Command  notify_desktop not found"},
        {kLocalPage, "main", "main", "notify_desktop ", "Command notify_desktop  not found"},
        {kLocalPage, "main", "main", "foo", "Command foo not found"},
        {kLocalPage, "other", "other", "notify_desktop", nullptr},
        {kHostedPage, "main", "main", "notify_desktop", nullptr},
        {"https://admin.kalmora.de/a/b?q=1#f", "main", "main", "notify_desktop", nullptr},
        {kHostedPage, "main", "main", "foo", "Command foo not allowed by ACL"},
        {kHostedPage, "main", "main", "NOTIFY_DESKTOP",
         "Command NOTIFY_DESKTOP not allowed by ACL"},
        {kHostedPage, "other", "other", "notify_desktop",
         "Command notify_desktop not allowed by ACL"},
        {kHostedPage, "other", "main", "notify_desktop",
         "Command notify_desktop not allowed by ACL"},
        {"http://admin.kalmora.de/x", "main", "main", "notify_desktop",
         "Command notify_desktop not allowed by ACL"},
        {"https://admin.kalmora.de:8443/x", "main", "main", "notify_desktop",
         "Command notify_desktop not allowed by ACL"},
        {"https://sub.admin.kalmora.de/x", "main", "main", "notify_desktop",
         "Command notify_desktop not allowed by ACL"},
        {"https://other.example/x", "main", "main", "notify_desktop",
         "Command notify_desktop not allowed by ACL"},
    };
    // Raised before use, so the rows run from 41 upwards and each has an id of its own. An id left
    // over from an earlier row would not match.
    std::uint64_t id = 40;
    for (const Case& c : cases) {
        // The brackets make a leading or trailing space in the command visible in the failure
        // output.
        SCOPED_TRACE(std::string(c.page) + " " + c.window + "/" + c.webview + " [" + c.command +
                     "]");
        ids.clear();
        answers.clear();
        notifications->shown.clear();
        ++id;
        const json call{{"id", id}, {"cmd", c.command}, {"args", {{"title", "t"}, {"body", "b"}}}};
        // True for the rejected rows as well: a refusal travels through the answer, and the
        // returned error is kept for calls that cannot be answered.
        EXPECT_TRUE(dispatch(as_posted(c.page, call), c.window, c.webview));
        EXPECT_EQ(ids, std::vector<std::uint64_t>{id});
        // The size was already checked through ids. Going on to the next row avoids front() on an
        // empty vector and still lets the other rows run.
        if (answers.size() != 1) continue;
        const RecordedAnswer& answer = *answers.front();
        EXPECT_EQ(answer.settled, 1);
        if (c.rejection) {
            EXPECT_EQ(answer.rejected, std::optional<std::string>(c.rejection));
            EXPECT_FALSE(answer.resolved);
            EXPECT_TRUE(notifications->shown.empty());
        } else {
            EXPECT_EQ(answer.rejected, std::nullopt);
            EXPECT_EQ(answer.resolved, std::optional<json>(json(nullptr)));
            EXPECT_EQ(notifications->shown.size(), 1u);
            if (notifications->shown.size() != 1) continue;
            EXPECT_EQ(notifications->shown[0].title, "t");
            EXPECT_EQ(notifications->shown[0].body, "b");
        }
    }
}

// Bad input goes one of two ways. If no usable id can be read, as with a missing or negative one,
// the reason is returned and no answer is made. If the id is readable, the call counts as handled
// and its answer is rejected, even when the page address is invalid.
TEST_F(Dispatch, BadInputIsRejectedWhenItsIdIsKnownAndNeverCrashes) {
    // 100000 levels are enough to endanger the stack of a parser or destructor that recurses once
    // per level.
    const std::string deep_args = std::string(100000, '[') + std::string(100000, ']');
    // The arguments are an array, so there is no title to find. notify_desktop reads members only,
    // which is why the expected error is the missing key and not the depth.
    const std::string deep_call = R"({"id":7,"cmd":"notify_desktop","args":)" + deep_args + "}";
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::uint64_t> answered_id;  // nullopt: nothing can be answered
        std::string error_part;                    // in the rejection, or in the returned reason
    };
    const Case cases[] = {
        {"no line feed", "not json", std::nullopt, "bridge message rejected"},
        {"nested deeply without a line feed", std::string(100000, '[') + std::string(100000, ']'),
         std::nullopt, "bridge message rejected"},
        {"call not JSON", std::string(kLocalPage) + "\n{not json", std::nullopt,
         "bridge call rejected"},
        {"call without id",
         as_posted(kLocalPage, json{{"cmd", "notify_desktop"}, {"args", json::object()}}),
         std::nullopt, "bridge call rejected"},
        {"call with negative id",
         as_posted(kLocalPage, json{{"id", -1}, {"cmd", "notify_desktop"}}), std::nullopt,
         "bridge call rejected"},
        {"call nested deeply", std::string(kLocalPage) + "\n" + deep_call, 7,
         "invalid args `title` for command `notify_desktop`: command notify_desktop missing "
         "required key title"},
        {"call without cmd", as_posted(kLocalPage, json{{"id", 5}}), 5, "invalid call: "},
        {"call with empty cmd", as_posted(kLocalPage, json{{"id", 6}, {"cmd", ""}}), 6,
         "invalid call: "},
        {"call with unknown member",
         as_posted(kLocalPage, json{{"id", 8}, {"cmd", "notify_desktop"}, {"x", 1}}), 8,
         "invalid call: "},
        {"page address unreadable",
         as_posted("not a url", json{{"id", 9}, {"cmd", "notify_desktop"}}), 9,
         "Command notify_desktop refused: the calling page has no valid address"},
        {"title not a string",
         as_posted(
             kHostedPage,
             json{{"id", 10}, {"cmd", "notify_desktop"}, {"args", {{"title", 1}, {"body", "b"}}}}),
         10, "invalid args `title` for command `notify_desktop`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ids.clear();
        answers.clear();
        notifications->shown.clear();
        auto result = dispatch(c.text);
        EXPECT_TRUE(notifications->shown.empty());
        if (!c.answered_id) {
            EXPECT_TRUE(ids.empty());
            EXPECT_FALSE(result);
            // Reading error() from a result that holds a value is undefined, so the text is
            // compared only after a failure.
            if (!result) {
                EXPECT_NE(result.error().find(c.error_part), std::string::npos) << result.error();
            }
            continue;
        }
        // The streamed part is evaluated only when the check fails, that is, when there is an
        // error to read.
        EXPECT_TRUE(result) << result.error();
        EXPECT_EQ(ids, std::vector<std::uint64_t>{*c.answered_id});
        if (answers.size() != 1) continue;
        EXPECT_EQ(answers.front()->settled, 1);
        // Only a part is compared, because some rows give just the start of the message. An answer
        // that was not rejected yields an empty string, in which no expected part can be found.
        EXPECT_NE(answers.front()->rejected.value_or("").find(c.error_part), std::string::npos)
            << answers.front()->rejected.value_or("(not rejected)");
    }
}

// The calls come from the hosted page with raw texts, so that broken UTF-8, lone surrogates and
// exact byte counts arrive unchanged.
TEST_F(Dispatch, EveryCallSettlesAtTheSizeDepthAndTextLimits) {
    // 200 levels, above the limit of 128 that the rejection text names.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    const std::string deep_refused =
        "; this command takes its arguments whole, so the deeper part cannot be left out";
    // A call text of exactly `size` bytes whose title is padding.
    const auto sized = [](std::uint64_t id, std::size_t size) {
        const std::string head =
            R"({"id":)" + std::to_string(id) + R"(,"cmd":"notify_desktop","args":{"title":")";
        const std::string tail = R"(","body":"b"}})";
        // For a two-digit id the head has 49 bytes and the tail 14, so the title gets size - 63
        // letters, the length expected in the row at the limit. The subtraction is unsigned: size
        // must not be smaller than head and tail together.
        return head + std::string(size - head.size() - tail.size(), 'a') + tail;
    };
    const std::size_t limit = host::bridge::kMaxMessageBytes;
    struct Case {
        const char* name;
        std::string call;
        std::optional<std::uint64_t> answered_id;  // nullopt: nothing can be answered
        std::string rejection;  // empty: resolves null; else the exact text (or a part
                                // of the returned reason when nothing is answered)
        std::vector<std::pair<std::string, std::string>> shown;
    };
    // Depth alone refuses a call only if its command takes the arguments whole; otherwise the deep
    // member is dropped and the rest is used. A lone surrogate becomes U+FFFD (EF BF BD), while a
    // valid pair becomes one four-byte character. An id is still found in text that is truncated,
    // too large or not UTF-8, but not behind a leading "[", where it is no member of the outermost
    // value. 9007199254740992 is 2^53, one more than the largest integer a script number holds
    // safely, and is not accepted as an id.
    const Case cases[] = {
        {"deep member beside title and body",
         R"({"id":21,"cmd":"notify_desktop","args":{"title":"t","body":"b","extra":)" + deep + "}}",
         21,
         "",
         {{"t", "b"}}},
        {"lone surrogates in title and body",
         R"({"id":22,"cmd":"notify_desktop","args":{"title":"\ud800x","body":"y\uDFFF"}})",
         22,
         "",
         {{"\xef\xbf\xbdx", "y\xef\xbf\xbd"}}},
        {"surrogate pair",
         R"({"id":23,"cmd":"notify_desktop","args":{"title":"\ud83d\ude00","body":""}})",
         23,
         "",
         {{"\xf0\x9f\x98\x80", ""}}},
        {"deep arguments",
         R"({"id":24,"cmd":"notify_desktop","args":)" + deep + "}",
         24,
         "invalid args `title` for command `notify_desktop`: command notify_desktop missing "
         "required key title",
         {}},
        {"facility command that reads members only",
         R"({"id":25,"cmd":"notification.notify","args":{"options":{"title":"n","extra":)" + deep +
             "}}}",
         25,
         "",
         {{"n", ""}}},
        {"facility command that takes its arguments whole",
         R"({"id":26,"cmd":"notification.request_permission","args":{"x":)" + deep + "}}",
         26,
         "invalid args for command `notification.request_permission`: nested deeper than 128 "
         "levels" +
             deep_refused,
         {}},
        {"the policy answers first",
         R"({"id":27,"cmd":"foo","args":)" + deep + "}",
         27,
         "Command foo not allowed by ACL",
         {}},
        {"exactly at the size limit",
         sized(28, limit),
         28,
         "",
         {{std::string(limit - 63, 'a'), "b"}}},
        {"one byte over the size limit",
         sized(29, limit + 1),
         29,
         "invalid call: call too large: 16777217 bytes, over the limit of 16 MiB (16777216 bytes)",
         {}},
        {"over the size limit with no id to answer",
         "[" + sized(29, limit),
         std::nullopt,
         "call too large",
         {}},
        {"truncated call",
         R"({"id":30,"cmd":"notify_desktop","args":{"title":"t")",
         30,
         "invalid call: message is not valid JSON",
         {}},
        {"invalid UTF-8",
         "{\"id\":31,\"cmd\":\"notify_desktop\",\"args\":{\"title\":\"\xff\",\"body\":\"\"}}",
         31,
         "invalid call: message is not valid JSON",
         {}},
        {"deep and truncated",
         R"({"id":32,"cmd":"notify_desktop","args":)" + std::string(200, '['),
         32,
         "invalid call: message is not valid JSON",
         {}},
        {"id out of range",
         R"({"id":9007199254740992,"cmd":"notify_desktop")",
         std::nullopt,
         "bridge call rejected",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ids.clear();
        answers.clear();
        notifications->shown.clear();
        notifications->dispatched.clear();
        auto result = call(kHostedPage, c.call);
        std::vector<std::pair<std::string, std::string>> shown;
        for (const auto& n : notifications->shown) shown.emplace_back(n.title, n.body);
        EXPECT_EQ(shown.size(), c.shown.size());
        // Compared inside EXPECT_TRUE so that a failure does not print titles of nearly 16 MiB.
        EXPECT_TRUE(shown == c.shown);
        if (!c.answered_id) {
            EXPECT_TRUE(ids.empty());
            // Fatal, unlike the other checks in the loop: the next line reads the error, which
            // exists only if the call failed.
            ASSERT_FALSE(result);
            EXPECT_NE(result.error().find(c.rejection), std::string::npos) << result.error();
            continue;
        }
        EXPECT_TRUE(result) << result.error();
        EXPECT_EQ(ids, std::vector<std::uint64_t>{*c.answered_id});
        if (answers.size() != 1) continue;
        EXPECT_EQ(answers.front()->settled, 1);
        if (c.rejection.empty()) {
            EXPECT_EQ(answers.front()->resolved, std::optional<json>(json(nullptr)));
        } else {
            EXPECT_EQ(answers.front()->rejected, std::optional<std::string>(c.rejection));
        }
    }
}

TEST_F(Dispatch, DeepArgumentsReachOnlyCommandsThatReadMembers) {
    // The facility is asked per command; one that does not serve such calls never sees them.
    const std::string bad_deep =
        R"({"id":40,"cmd":"notification.request_permission","args":{"a":[)" +
        std::string(300, '[') + std::string(300, ']') + "]}}";
    // The call itself succeeds, since its id could be answered. The refusal is in the answer, and
    // the empty dispatched list shows that the facility was never handed the command.
    ASSERT_TRUE(call(kLocalPage, bad_deep));
    EXPECT_TRUE(notifications->dispatched.empty());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers.front()->rejected.value_or("").find("nested deeper than 128 levels"),
              std::string::npos);
    // Within the limit the same command is dispatched as before.
    ASSERT_TRUE(call(kLocalPage,
                     R"({"id":41,"cmd":"notification.request_permission","args":{"a":[[1]]}})"));
    // The list was empty before this call, so the single entry comes from the shallow one.
    EXPECT_EQ(notifications->dispatched, std::vector<std::string>{"request_permission"});
}

TEST_F(Dispatch, AFailingNotificationServiceRejectsTheCallInsteadOfEscaping) {
    // The exception starts in show, passes through the command handler and has to end as a
    // rejection that carries its text. If it left dispatch_call, the test would fail with an
    // uncaught exception.
    notifications->throw_on_show = true;
    const json call{
        {"id", 3}, {"cmd", "notify_desktop"}, {"args", {{"title", "t"}, {"body", "b"}}}};
    ASSERT_TRUE(dispatch(as_posted(kHostedPage, call)));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front()->settled, 1);
    EXPECT_EQ(answers.front()->rejected,
              std::optional<std::string>("Command notify_desktop failed: desktop gone"));
    // One attempt was made and not repeated after the failure.
    EXPECT_EQ(notifications->shown.size(), 1u);
}

}  // namespace
