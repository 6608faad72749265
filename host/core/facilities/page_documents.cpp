/*
 * Maps each live web view to the resource owner of its current document, and each owner back to
 * its web view. Owners are made lazily by owner_of; a commit or a closing web view releases them.
 * An owner is in views_ exactly while a slot of live_ holds it.
 */
#include "core/facilities/page_documents.hpp"

namespace host::facilities {

void PageDocuments::created(std::string_view webview) {
    // A repeated call keeps the existing slot and its owner.
    live_.try_emplace(std::string(webview));
}

void PageDocuments::release(std::string_view webview) {
    const auto it = live_.find(webview);
    if (it == live_.end()) return;
    std::optional<ResourceOwner>& current = it->second;
    if (!current.has_value()) return;
    resources_.release_owner(current.value());
    // Must precede the reset, since the slot supplies the key.
    views_.erase(current.value());
    current.reset();
}

void PageDocuments::committed(std::string_view webview) {
    release(webview);
}

void PageDocuments::gone(std::string_view webview) {
    release(webview);
    if (const auto it = live_.find(webview); it != live_.end()) live_.erase(it);
}

std::optional<ResourceOwner> PageDocuments::owner_of(std::string_view webview) {
    const auto it = live_.find(webview);
    if (it == live_.end()) return std::nullopt;
    std::optional<ResourceOwner>& current = it->second;
    if (!current.has_value()) {
        // Numbers only grow: after owner 1 is released, the next document gets 2, so a stale owner
        // finds nothing.
        const ResourceOwner owner = next_++;
        current = owner;
        views_.emplace(owner, it->first);
    }
    return current;
}

std::optional<std::string> PageDocuments::web_view_of(ResourceOwner owner) const {
    const auto it = views_.find(owner);
    if (it == views_.end()) return std::nullopt;
    return it->second;
}

}  // namespace host::facilities
