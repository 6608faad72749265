/*
 * Joins the guard's opening, the script and the closing into one string reserved at its exact
 * final length; the script is not parsed.
 */
#include "platform/win32/script_guard.hpp"

namespace host::win32 {

std::string top_frame_only(std::string_view script) {
    constexpr std::string_view kOpen = "if (window === window.top) {\n";
    constexpr std::string_view kClose = "\n}\n";
    std::string out;
    out.reserve(kOpen.size() + script.size() + kClose.size());
    out.append(kOpen).append(script).append(kClose);
    return out;
}

}  // namespace host::win32
