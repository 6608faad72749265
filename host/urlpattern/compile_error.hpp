// The error returned when a URL pattern cannot be compiled.
//
// Contract: `message` says in plain words what is wrong with the pattern. `unsupported`
// is true when the pattern is well formed but uses a feature this module deliberately
// does not implement (custom regular-expression groups); such a pattern is refused
// rather than matched differently from the URL Pattern Standard.
#pragma once

#include <string>

namespace host::urlpattern {

struct CompileError {
    std::string message;
    bool unsupported = false;
};

}  // namespace host::urlpattern
