// The running application, as host commands reach it.
//
// Contract: read-only once built and safe to share between threads: the manifest, the
// package information, the registered facilities (looked up by name) and the access policy
// (null for a handle made without one). Commands receive it through CommandCall::app and
// never from the page.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "core/app/facility.hpp"
#include "core/app/manifest.hpp"
#include "core/policy/access_policy.hpp"

namespace host {

class AppHandle {
  public:
    AppHandle(AppManifest manifest, PackageInfo package,
              std::vector<std::shared_ptr<Facility>> facilities,
              const policy::AccessPolicy* policy = nullptr)
        : manifest_(std::move(manifest)),
          package_(std::move(package)),
          facilities_(std::move(facilities)),
          policy_(policy) {}

    const AppManifest& manifest() const { return manifest_; }
    const PackageInfo& package_info() const { return package_; }
    const std::vector<std::shared_ptr<Facility>>& facilities() const { return facilities_; }
    const policy::AccessPolicy* policy() const { return policy_; }

    std::shared_ptr<Facility> facility(std::string_view name) const {
        for (const auto& f : facilities_) {
            if (f->name() == name) return f;
        }
        return nullptr;
    }

    template <class T>
    std::shared_ptr<T> facility_as(std::string_view name) const {
        return std::dynamic_pointer_cast<T>(facility(name));
    }

  private:
    AppManifest manifest_;
    PackageInfo package_;
    std::vector<std::shared_ptr<Facility>> facilities_;
    const policy::AccessPolicy* policy_;
};

}  // namespace host
