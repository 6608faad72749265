// URL parser throughput: every input of the WPT urltestdata.json (with its base) and a
// set of typical application addresses, and URLs whose hosts are plain ASCII or
// internationalized (which go through IDNA processing). Measures only; asserts nothing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "url/url.hpp"

namespace {

struct Input {
    std::string text;
    std::optional<host::url::Url> base;
};

std::vector<Input> load_wpt_inputs() {
    std::string dir = KALMORA_WPT_DIR;
    if (const char* env = std::getenv("KALMORA_WPT_DIR"); env != nullptr && *env != '\0') dir = env;
    std::ifstream in(dir + "/urltestdata.json", std::ios::binary);
    std::vector<Input> inputs;
    if (!in) return inputs;
    std::ostringstream text;
    text << in.rdbuf();
    // Unpaired surrogate escapes are invalid for the JSON reader; such cases are skipped.
    const auto json = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (!json.is_array()) return inputs;
    for (const auto& entry : json) {
        if (!entry.is_object() || !entry.contains("input")) continue;
        Input input{entry["input"].get<std::string>(), std::nullopt};
        if (entry.contains("base") && entry["base"].is_string()) {
            auto base = host::url::parse(entry["base"].get<std::string>());
            if (!base) continue;
            input.base = *std::move(base);
        }
        inputs.push_back(std::move(input));
    }
    return inputs;
}

void BM_ParseWptInputs(benchmark::State& state) {
    static const std::vector<Input> inputs = load_wpt_inputs();
    if (inputs.empty()) {
        state.SkipWithError("urltestdata.json not found");
        return;
    }
    for (auto _ : state) {
        for (const auto& input : inputs) {
            auto url = host::url::parse(input.text, input.base ? &*input.base : nullptr);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
}
BENCHMARK(BM_ParseWptInputs);

const char* const kApplicationUrls[] = {
    "https://admin.example.com/",
    "https://admin.example.com/dashboard?tab=users&page=3#top",
    "https://checkout.payments.example/c/pay/cs_live_a1b2c3d4e5f6?locale=de",
    "https://abcdefghijklmnop.backend.example.co/auth/v1/callback?code=0123456789abcdef",
    "http://localhost:8080/api/v1/items/42",
    "https://user:secret@admin.example.com:8443/settings/profile",
    "https://b\u00FCcher.example/katalog/stra\u00DFe?q=m\u00FCnchen",
    "mailto:support@example.com?subject=Hilfe",
    "data:text/plain;base64,SGVsbG8sIFdvcmxkIQ==",
    "https://[2001:db8::1]:443/health",
    "http://192.168.0.10/status",
    "about:blank",
};

void BM_ParseApplicationUrls(benchmark::State& state) {
    for (auto _ : state) {
        for (const char* text : kApplicationUrls) {
            auto url = host::url::parse(text);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::size(kApplicationUrls)));
}
BENCHMARK(BM_ParseApplicationUrls);

void BM_ResolveRelative(benchmark::State& state) {
    const auto base = host::url::parse("https://admin.example.com/app/users/list?x=1");
    const char* const relatives[] = {"../settings", "./detail/7?edit=1", "/static/app.js",
                                     "#anchor", "//cdn.example.net/lib.js"};
    for (auto _ : state) {
        for (const char* text : relatives) {
            auto url = host::url::parse(text, &*base);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(relatives)));
}
BENCHMARK(BM_ResolveRelative);

const char* const kPlainHostUrls[] = {
    "https://admin.example.com/",
    "https://WWW.Example.ORG/",
    "https://abcdefghijklmnop.backend.example.co/",
    "https://xn--bcher-kva.example/",
    "https://a.b.c.d.e.f.example.net/",
    "https://localhost/",
};

// Umlauts, upper case to map, Greek, Cyrillic, CJK, Arabic and Hebrew (bidi rule), a
// decomposed accent (normalization), a joiner after a virama, an emoji.
const char* const kIdnHostUrls[] = {
    "https://b\u00FCcher.example/",
    "https://M\u00DCNCHEN.example/",
    "https://\u03B5\u03BB\u03BB\u03AC\u03B4\u03B1.example/",
    "https://\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444/",
    "https://\u4F8B\u3048.\u30C6\u30B9\u30C8/",
    "https://\u0645\u062B\u0627\u0644.example/",
    "https://\u05D3\u05D5\u05D2\u05DE\u05D4.example/",
    "https://cafe\u0301.example/",
    "https://\u0915\u094D\u200D\u0937.example/",
    "https://\u2615.example/",
};

template <std::size_t N>
void parse_all(benchmark::State& state, const char* const (&urls)[N]) {
    for (auto _ : state) {
        for (const char* text : urls) {
            auto url = host::url::parse(text);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(N));
}

void BM_ParsePlainHosts(benchmark::State& state) {
    parse_all(state, kPlainHostUrls);
}
BENCHMARK(BM_ParsePlainHosts);

void BM_ParseIdnHosts(benchmark::State& state) {
    parse_all(state, kIdnHostUrls);
}
BENCHMARK(BM_ParseIdnHosts);

}  // namespace
