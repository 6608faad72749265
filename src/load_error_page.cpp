/*
 * Builds the load error page by choosing a German sentence for the error and filling it, the
 * address and the script into the compiled-in template.
 */
#include "load_error_page.hpp"

#include "page_template.hpp"
#include "program_data.hpp"

namespace kalmora {
namespace {

// Returns plain text with the host put in as it is; the caller escapes the whole sentence.
std::string message(const std::string& host, host::LoadError error) {
    const std::string name = "\u201E" + host + "\u201C";
    switch (error) {
        case host::LoadError::name_not_resolved:
            return "Die Adresse " + name +
                   " wurde nicht gefunden. Bitte pr\u00FCfen Sie die Internetverbindung.";
        case host::LoadError::timed_out:
            return "Der Server " + name + " antwortet nicht.";
        case host::LoadError::untrusted_certificate:
            return "Das Zertifikat von " + name +
                   " ist nicht vertrauensw\u00FCrdig. Die Verbindung wurde deshalb nicht "
                   "aufgebaut.";
        // Shares the general sentence after the switch, which also serves any value without a
        // case.
        case host::LoadError::unreachable:
            break;
    }
    return "Der Server " + name + " ist nicht erreichbar.";
}

}  // namespace

std::string load_error_page(const host::url::Url& address, host::LoadError error) {
    const std::string text = html_escaped(message(address.hostname(), error));
    const std::string href = html_escaped(address.href);
    // fill() inserts values unchanged, so the two outside texts are escaped beforehand, while the
    // compiled-in script must go in as it stands.
    return fill(data::load_error_page_text,
                {{"message", text}, {"address", href}, {"script", data::load_error_script_text}});
}

}  // namespace kalmora
