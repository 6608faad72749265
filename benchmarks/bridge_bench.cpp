// The host's share of one bridge call, piece by piece: admission by the compiled-in access
// policy, decoding of call texts and envelopes, encoding of answers, and parsing of the
// document addresses that come with every call. Measures only; asserts nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app_address.hpp"
#include "core/bridge/invoke_message.hpp"
#include "core/bridge/posted_call.hpp"
#include "core/policy/access_policy.hpp"
#include "grant_files_data.hpp"
#include "url/url.hpp"

namespace {

using host::policy::AccessPolicy;

const AccessPolicy& compiled_policy() {
    static const AccessPolicy policy = [] {
        auto built =
            AccessPolicy::from_json(kalmora_bench_grants::grant_files(), kalmora::kHostedHost);
        return built ? *std::move(built) : AccessPolicy{};
    }();
    return policy;
}

const host::url::Url& hosted_page() {
    static const host::url::Url page =
        *host::url::parse("https://admin.kalmora.de/users/42?tab=roles");
    return page;
}

// (command, page is local): a granted facility command, a granted own command, one the
// policy refuses and one it does not know.
void BM_Admit(benchmark::State& state, std::string_view command) {
    const AccessPolicy& policy = compiled_policy();
    const host::url::Url& page = hosted_page();
    for (auto _ : state) {
        auto admitted = policy.admit(command, "main", "main", page, false);
        benchmark::DoNotOptimize(admitted);
    }
}
BENCHMARK_CAPTURE(BM_Admit, granted_facility, "notification.is_permission_granted");
BENCHMARK_CAPTURE(BM_Admit, granted_own, "notify_desktop");
BENCHMARK_CAPTURE(BM_Admit, refused, "window.set_title");
BENCHMARK_CAPTURE(BM_Admit, unknown, "no_such_command");

std::string call_with_text(std::size_t size) {
    nlohmann::json args{{"title", std::string(size, 'x')},
                        {"body", "Zeile 1\nZeile 2 \"zitiert\" \u00e4\u00f6\u00fc"}};
    return nlohmann::json{{"id", 4711}, {"cmd", "notify_desktop"}, {"args", args}}.dump();
}

void BM_DecodeCall(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto message = host::bridge::decode_invoke_message(text);
        benchmark::DoNotOptimize(message);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK_CAPTURE(BM_DecodeCall, empty_args,
                  std::string(R"({"id":1,"cmd":"notification.is_permission_granted","args":{}})"));
BENCHMARK_CAPTURE(BM_DecodeCall, small_text, call_with_text(32));
BENCHMARK_CAPTURE(BM_DecodeCall, text_64k, call_with_text(std::size_t{64} * 1024));
BENCHMARK_CAPTURE(BM_DecodeCall, bytes_payload,
                  std::string(R"({"id":7,"cmd":"image.from_bytes","bytes":")") +
                      std::string(4096, 'A') + "\"}");
BENCHMARK_CAPTURE(
    BM_DecodeCall, lone_surrogate,
    std::string(R"({"id":9,"cmd":"notify_desktop","args":{"title":"a\ud800b","body":""}})"));

// What the host does with one posted call before the policy: split the head off, decode.
void BM_ReadPostedCall(benchmark::State& state) {
    const std::string text = "https://admin.kalmora.de/users/42?tab=roles\n" + call_with_text(32);
    for (auto _ : state) {
        const auto posted = host::bridge::split_posted_call(text);
        auto message = host::bridge::decode_invoke_message(posted->call);
        benchmark::DoNotOptimize(message);
    }
}
BENCHMARK(BM_ReadPostedCall);

void BM_PeekCallId(benchmark::State& state) {
    const std::string text = call_with_text(32);
    for (auto _ : state) {
        auto id = host::bridge::peek_call_id(text);
        benchmark::DoNotOptimize(id);
    }
}
BENCHMARK(BM_PeekCallId);

void BM_EncodeResolve(benchmark::State& state, const nlohmann::json& value) {
    for (auto _ : state) {
        auto text = host::bridge::encode_resolve(4711, value);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK_CAPTURE(BM_EncodeResolve, boolean, nlohmann::json(true));
BENCHMARK_CAPTURE(BM_EncodeResolve, object,
                  nlohmann::json{
                      {"width", 1280}, {"height", 800}, {"label", "main"}, {"scale", 1.0}});
BENCHMARK_CAPTURE(BM_EncodeResolve, text_64k,
                  nlohmann::json(std::string(std::size_t{64} * 1024, 'y')));

void BM_EncodeReject(benchmark::State& state) {
    for (auto _ : state) {
        auto text =
            host::bridge::encode_reject(4711, "Command window.set_title not allowed by ACL");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_EncodeReject);

// Addresses the program parses: the document address of every call, navigation targets
// inside and outside the hosted origin, and its own local pages.
void BM_ParsePageAddress(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto url = host::url::parse(text);
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK_CAPTURE(BM_ParsePageAddress, hosted_root, std::string("https://admin.kalmora.de/"));
BENCHMARK_CAPTURE(
    BM_ParsePageAddress, hosted_deep,
    std::string("https://admin.kalmora.de/customers/1234/invoices?status=open&sort=-date#row-17"));
BENCHMARK_CAPTURE(
    BM_ParsePageAddress, payment_page,
    std::string(
        "https://checkout.stripe.com/c/pay/cs_live_a1b2c3d4e5f6g7h8#fidkdWxOYHwnPyd1blpxYHZxWjA0"));
BENCHMARK_CAPTURE(
    BM_ParsePageAddress, auth_callback,
    std::string(
        "https://abcdefghijklmnop.supabase.co/auth/v1/callback?code=0123456789abcdef&state=xyz"));
BENCHMARK_CAPTURE(BM_ParsePageAddress, local_page, std::string("localapp://localhost/index.html"));
BENCHMARK_CAPTURE(BM_ParsePageAddress, blank, std::string("about:blank"));

}  // namespace
