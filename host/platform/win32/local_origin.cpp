#include "platform/win32/local_origin.hpp"

#include "port.hpp"

namespace host::win32 {
namespace {

bool is_hostname(const url::Url& address, std::string_view name) {
    return address.host && address.hostname() == name;
}

bool is_engine_local(const url::Url& address) {
    return address.scheme == "https" && is_hostname(address, kEngineLocalHost) && !address.port &&
           !address.includes_credentials();
}

// Path, query and fragment as serialized, for moving them under another origin.
std::string path_onwards(const url::Url& address) {
    std::string out = address.pathname();
    if (address.query) out.append("?").append(*address.query);
    if (address.fragment) out.append("#").append(*address.fragment);
    return out;
}

}  // namespace

std::string engine_address(const url::Url& page) {
    if (page.scheme != port::kLocalScheme || !is_hostname(page, port::kLocalHost) ||
        page.has_opaque_path)
        return page.href;
    auto moved = url::parse("https://" + std::string(kEngineLocalHost) + path_onwards(page));
    return moved ? moved->href : page.href;
}

std::string page_address(std::string_view engine) {
    auto address = url::parse(engine);
    if (!address || !is_engine_local(*address)) return std::string(engine);
    const std::string local = std::string(port::kLocalScheme) + "://" +
                              std::string(port::kLocalHost) + path_onwards(*address);
    auto moved = url::parse(local);
    return moved ? moved->href : std::string(engine);
}

std::optional<std::string> local_request_path(std::string_view engine) {
    auto address = url::parse(engine);
    // Any port or credentials included: nothing under the local origin's name ever goes to
    // the network, where someone else could answer for it.
    if (!address || address->scheme != "https" || !is_hostname(*address, kEngineLocalHost))
        return std::nullopt;
    return address->pathname();
}

}  // namespace host::win32
