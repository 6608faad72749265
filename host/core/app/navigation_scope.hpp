// A declarative statement of the main-frame web addresses a window keeps.
//
// Contract: an http/https URL is in scope when its serialized host equals one of
// `exact_hosts`, equals or is a subdomain of one of `domains`, or is a subdomain (not the
// domain itself) of one of `subdomains_of`. Every other scheme is outside its concern
// (`in_scope` answers true for it). Port, credentials, path, query and fragment do not
// matter. Pure.
#pragma once

#include <string>
#include <vector>

#include "url/url.hpp"

namespace host {

struct NavigationScope {
    std::vector<std::string> exact_hosts;    // serialized hosts, matched whole
    std::vector<std::string> domains;        // the domain itself and its subdomains
    std::vector<std::string> subdomains_of;  // subdomains only, not the domain itself
};

bool in_scope(const NavigationScope& scope, const url::Url& target);

}  // namespace host
