#pragma once
// Which windows and pages may call which commands.

#include <span>
#include <string_view>

#include "framework/acl/capability.hpp"

namespace velmor {

// The service's https pages, on its own domain and on every subdomain.
inline constexpr std::string_view SERVICE_ORIGIN_PATTERN = "https://velmor.app/*";
inline constexpr std::string_view SERVICE_SUBDOMAIN_PATTERN = "https://*.velmor.app/*";

// `default`, then `local-splash`.
std::span<const fw::acl::CapabilityData> capabilities();

}  // namespace velmor
