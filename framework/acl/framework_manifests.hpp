#pragma once
// The permission catalogues of the framework's built-in parts and components.

#include <span>
#include <string_view>

#include "framework/acl/manifest_data.hpp"

namespace fw::acl {

// In manifest key order. Components that are not built yet keep their manifests here too: the
// capabilities name them, so the access table is built from all of them.
std::span<const ManifestData> framework_manifests();

// The manifest under `key` ("core:window", "window-state"), from which a component takes its
// own; null for a key the catalogue does not hold.
const ManifestData* find_framework_manifest(std::string_view key);

}  // namespace fw::acl
