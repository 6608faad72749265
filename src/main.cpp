// Kalmora Admin on Linux: reads the application address and runs the application
// (program.hpp); a failed start ends the process at once after its message on standard error.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "app_address.hpp"
#include "program.hpp"

namespace {

[[noreturn]] void fatal(std::string_view message, std::string_view cause) {
    std::string line(message);
    line += ": ";
    line += cause;
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

int main() {
    // The one setting read at run time; read once, before anything else.
    const char* env_value = std::getenv("KALMORA_URL");
    auto address = kalmora::resolve_app_address(env_value);
    if (!address) fatal(kalmora::kInvalidAddress, address.error().name);

    auto status = kalmora::run_application(std::move(*address));
    if (!status) fatal(kalmora::kStartFailed, status.error());
    std::exit(*status);
}
