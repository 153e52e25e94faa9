#pragma once
// The permission catalogues of the framework's built-in parts and components.

#include <span>

#include "framework/acl/manifest_data.hpp"

namespace fw::acl {

// In manifest key order.
std::span<const ManifestData> framework_manifests();

}  // namespace fw::acl
