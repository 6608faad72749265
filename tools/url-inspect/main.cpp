// url-inspect: one JSON array per input line, ["input"] or ["input", "base"] (base may be
// null); one JSON object per output line with the URL API's components, or
// {"failure":true} when the input or the base does not parse. Malformed lines are
// reported on standard error and skipped. Exit status 1 when any line was malformed.
#include <iostream>
#include <optional>
#include <string>

#include "url/url.hpp"
#include "usv_json.hpp"

namespace {

using Json = nlohmann::ordered_json;

Json describe(const host::url::Url& url) {
    Json out;
    out["href"] = url.href;
    out["origin"] = url.origin();
    out["protocol"] = url.protocol();
    out["username"] = url.username;
    out["password"] = url.password;
    out["host"] = url.host_api();
    out["hostname"] = url.hostname();
    out["port"] = url.port_api();
    out["pathname"] = url.pathname();
    out["search"] = url.search();
    out["hash"] = url.hash();
    return out;
}

Json inspect(const std::string& input, const std::optional<std::string>& base_text) {
    Json failure = {{"failure", true}};
    std::optional<host::url::Url> base;
    if (base_text) {
        auto parsed_base = host::url::parse(*base_text);
        if (!parsed_base) return failure;
        base = *std::move(parsed_base);
    }
    auto url = host::url::parse(input, base ? &*base : nullptr);
    if (!url) return failure;
    return describe(*url);
}

int run() {
    std::string line;
    long line_number = 0;
    bool had_error = false;
    while (std::getline(std::cin, line)) {
        ++line_number;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        auto report = [&](const std::string& why) {
            std::cerr << "url-inspect: line " << line_number << ": " << why << '\n';
            had_error = true;
        };
        Json request;
        try {
            request = kalmora::tools::parse_usv_json<Json>(line);
        } catch (const Json::exception& e) {
            report(std::string("not valid JSON (") + e.what() + ")");
            continue;
        }
        if (!request.is_array() || request.empty() || request.size() > 2 ||
            !request[0].is_string() ||
            (request.size() == 2 && !request[1].is_string() && !request[1].is_null())) {
            report("expected [input] or [input, base] with strings (base may be null)");
            continue;
        }
        std::optional<std::string> base;
        if (request.size() == 2 && request[1].is_string()) base = request[1].get<std::string>();
        std::cout << inspect(request[0].get<std::string>(), base).dump() << '\n' << std::flush;
    }
    return had_error ? 1 : 0;
}

}  // namespace

int main() {
    try {
        return run();
    } catch (const std::exception& e) {  // output the JSON library cannot write, or no memory
        std::cerr << "url-inspect: " << e.what() << '\n';
        return 2;
    }
}
