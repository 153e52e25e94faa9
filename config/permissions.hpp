#pragma once
// The program's command permissions: its own manifest and the table pages are checked against.

#include <memory>

#include "framework/acl/manifest_data.hpp"
#include "framework/acl/permission_table.hpp"
#include "framework/core/result.hpp"

namespace velmor {

// `__app-acl__`: an allow- and a deny- permission for each of the shell's commands.
const fw::acl::ManifestData& app_manifest();

// Built once, on the context thread; an error is fatal to the start.
fw::Result<std::shared_ptr<const fw::acl::PermissionTable>> build_permission_table();

}  // namespace velmor
