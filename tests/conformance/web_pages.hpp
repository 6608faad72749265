// The conformance suite's pages for a real web engine (rig.hpp): a document-start script
// that leaves a mark, and a page with one child frame that reports itself to the host once
// it has loaded, through the host's bridge (own commands "report", "hold", "received").
//
// Contract: marks collect in the top window's `__conformanceMarks` ({top, child}); a mark
// made while the host's bridge is there (`__HOST_RUNTIME__`) carries "+host". A page at an
// address with the query "open=<address>" asks for a window there from its load event
// before it reports (no user gesture); a click anywhere on the page opens
// `window.__conformanceOpen` when set (a user gesture).
#pragma once

#include <string>
#include <string_view>

namespace conformance::web {

inline std::string mark_script(std::string_view name) {
    return "(function () { var t = window.top; var m = t.__conformanceMarks ||"
           " (t.__conformanceMarks = {top: [], child: []});"
           " m[window === t ? 'top' : 'child'].push('" +
           std::string(name) + "' + (window.__HOST_RUNTIME__ === true ? '+host' : '')); })();";
}

inline std::string page(std::string_view tag, std::string_view child_path, bool hold) {
    return "<!doctype html><meta charset=\"utf-8\"><title>" + std::string(tag) +
           "</title><body style=\"margin:0;width:100vw;height:100vh\"><iframe src=\"" +
           std::string(child_path) +
           "\" style=\"width:10px;height:10px\"></iframe><script>\n"
           "addEventListener('click', function () {\n"
           "  if (window.__conformanceOpen) window.open(window.__conformanceOpen);\n"
           "});\n"
           "addEventListener('load', function () {\n"
           "  var h = window.__HOST_INTERNALS__;\n"
           "  var open = new URLSearchParams(location.search).get('open');\n"
           "  if (open) window.open(open);\n"
           "  var m = window.__conformanceMarks || {top: [], child: []};\n"
           "  h.invoke('report', {tag: '" +
           std::string(tag) +
           "', top: m.top, child: m.child}).then(function () {\n"
           "    if (" +
           (hold ? "true" : "false") +
           ") return h.invoke('hold', {}).then(function (v) {\n"
           "      return h.invoke('received', {value: String(v)});\n"
           "    });\n"
           "  });\n"
           "});\n"
           "</script></body>";
}

inline std::string child_page() {
    return "<!doctype html><meta charset=\"utf-8\"><title>child</title><p>child</p>";
}

}  // namespace conformance::web
