// Matching the hosted-origin grant pattern against parsed page URLs, as the command
// access policy does once per bridge call from a remote page.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "url/url.hpp"
#include "urlpattern/url_pattern.hpp"

namespace {

using host::urlpattern::UrlPattern;

const UrlPattern& grant_pattern() {
    static const UrlPattern pattern = [] {
        auto p = UrlPattern::compile_grant("https://admin.kalmora.de");
        if (!p) std::abort();
        return std::move(*p);
    }();
    return pattern;
}

std::vector<host::url::Url> parse_all(const std::vector<std::string>& texts) {
    std::vector<host::url::Url> urls;
    for (const std::string& text : texts) {
        auto url = host::url::parse(text);
        if (!url) std::abort();
        urls.push_back(std::move(*url));
    }
    return urls;
}

// Pages of the hosted application itself: every call is admitted.
const std::vector<host::url::Url>& hosted_pages() {
    static const auto urls = parse_all({
        "https://admin.kalmora.de/",
        "https://admin.kalmora.de/dashboard",
        "https://admin.kalmora.de/customers/4711/invoices?page=3&sort=-date",
        "https://admin.kalmora.de/settings/billing#payment-methods",
        "https://admin.kalmora.de/reports/2024/q3/export?format=csv&range=2024-07-01..2024-09-30",
    });
    return urls;
}

// Pages elsewhere: another scheme, port, subdomain or host; every call is refused.
const std::vector<host::url::Url>& foreign_pages() {
    static const auto urls = parse_all({
        "http://admin.kalmora.de/dashboard",
        "https://admin.kalmora.de:8443/dashboard",
        "https://x.admin.kalmora.de/",
        "https://checkout.stripe.com/c/pay/cs_live_a1b2c3",
        "https://abcdefgh.supabase.co/auth/v1/callback?code=xyz",
    });
    return urls;
}

void BM_GrantPatternHostedPages(benchmark::State& state) {
    const UrlPattern& pattern = grant_pattern();
    const auto& urls = hosted_pages();
    std::size_t matched = 0;
    for (auto _ : state) {
        for (const auto& url : urls) matched += pattern.matches(url) ? 1 : 0;
    }
    benchmark::DoNotOptimize(matched);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * urls.size()));
}
BENCHMARK(BM_GrantPatternHostedPages);

void BM_GrantPatternForeignPages(benchmark::State& state) {
    const UrlPattern& pattern = grant_pattern();
    const auto& urls = foreign_pages();
    std::size_t matched = 0;
    for (auto _ : state) {
        for (const auto& url : urls) matched += pattern.matches(url) ? 1 : 0;
    }
    benchmark::DoNotOptimize(matched);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * urls.size()));
}
BENCHMARK(BM_GrantPatternForeignPages);

// For comparison: a pattern with named groups, which runs on the backtracking matcher.
void BM_NamedGroupPatternExec(benchmark::State& state) {
    static const UrlPattern pattern = [] {
        auto p = UrlPattern::compile("https://admin.kalmora.de/customers/:id/:section*");
        if (!p) std::abort();
        return std::move(*p);
    }();
    const auto& urls = hosted_pages();
    std::size_t matched = 0;
    for (auto _ : state) {
        for (const auto& url : urls) matched += pattern.exec(url).has_value() ? 1 : 0;
    }
    benchmark::DoNotOptimize(matched);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * urls.size()));
}
BENCHMARK(BM_NamedGroupPatternExec);

}  // namespace
