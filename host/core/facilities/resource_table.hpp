// Host resources (images, menus, menu items) held by pages, by resource id.
//
// Contract: `add` stores a value for an owner (one page load of one web view) and returns
// a fresh id, never 0 and never reused. A value is only found by its owner and by the kind
// it was stored as; `close` releases one resource of the owner, `release_owner` all of
// them (the page went away). Values are shared: a menu that is still shown keeps its
// native widget alive after its id is closed. Main-thread use only; no locking.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace host::facilities {

using ResourceId = std::uint32_t;
using ResourceOwner = std::uint64_t;

class ResourceTable {
  public:
    ResourceId add(ResourceOwner owner, std::string kind, std::shared_ptr<void> value);

    // The value of `rid` when `owner` holds it under `kind`; null otherwise.
    template <class T>
    std::shared_ptr<T> get(ResourceOwner owner, ResourceId rid, std::string_view kind) const {
        return std::static_pointer_cast<T>(find(owner, rid, kind));
    }
    // The kind of a resource the owner holds, or empty.
    std::string kind_of(ResourceOwner owner, ResourceId rid) const;

    bool close(ResourceOwner owner, ResourceId rid);
    std::size_t release_owner(ResourceOwner owner);
    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        ResourceOwner owner;
        std::string kind;
        std::shared_ptr<void> value;
    };
    std::shared_ptr<void> find(ResourceOwner owner, ResourceId rid, std::string_view kind) const;

    std::map<ResourceId, Entry> entries_;
    ResourceId next_ = 1;
};

}  // namespace host::facilities
