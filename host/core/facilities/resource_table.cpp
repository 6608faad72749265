/*
 * Keeps shared values in a map from id to owner, kind and pointer. Lookups and removals by id also
 * compare the owner, so an id held by another page behaves just like an unknown one.
 */
#include "core/facilities/resource_table.hpp"

#include <iterator>

namespace host::facilities {

ResourceId ResourceTable::add(ResourceOwner owner, std::string kind, std::shared_ptr<void> value) {
    // The counter moves on regardless of closes: after ids 1 and 2, closing 2 still makes the next
    // one 3.
    const ResourceId rid = next_++;
    entries_.emplace(rid, Entry{owner, std::move(kind), std::move(value)});
    return rid;
}

std::shared_ptr<void> ResourceTable::find(ResourceOwner owner, ResourceId rid,
                                          std::string_view kind) const {
    const auto it = entries_.find(rid);
    // `get` casts the void pointer without a check of its own, so the kind must stand for one
    // stored type.
    if (it == entries_.end() || it->second.owner != owner || it->second.kind != kind)
        return nullptr;
    return it->second.value;
}

std::string ResourceTable::kind_of(ResourceOwner owner, ResourceId rid) const {
    const auto it = entries_.find(rid);
    if (it == entries_.end() || it->second.owner != owner) return {};
    return it->second.kind;
}

bool ResourceTable::close(ResourceOwner owner, ResourceId rid) {
    const auto it = entries_.find(rid);
    if (it == entries_.end() || it->second.owner != owner) return false;
    entries_.erase(it);
    return true;
}

std::size_t ResourceTable::release_owner(ResourceOwner owner) {
    std::size_t released = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.owner == owner) {
            // `erase` invalidates the current iterator and returns the next one, so only the other
            // branch increments.
            it = entries_.erase(it);
            ++released;
        } else {
            ++it;
        }
    }
    return released;
}

}  // namespace host::facilities
