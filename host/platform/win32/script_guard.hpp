// Document-start scripts that must act in top-level documents only, on an engine that runs
// every document-start script in child frames as well.
//
// Contract: `top_frame_only(script)` yields a script that runs `script` when the document it
// is evaluated in is a top-level one (`window === window.top`) and does nothing in a child
// frame. The text is wrapped, not changed: it goes inside a block behind the test, followed by
// a line feed so that a trailing line comment cannot swallow the closing brace. Inside the
// block, top-level `var` and function declarations still make globals (sloppy mode), while
// top-level `let`, `const` and `class` stay local to the script, and a leading "use strict"
// directive no longer applies; the host's scripts and the program's init scripts are
// self-contained function expressions, for which the wrapping changes nothing. Pure.
#pragma once

#include <string>
#include <string_view>

namespace host::win32 {

[[nodiscard]] std::string top_frame_only(std::string_view script);

}  // namespace host::win32
