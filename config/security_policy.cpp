/*
 * Builds the content security policy for the application's local pages. The release form and the
 * development form differ only in the extra sources that connect-src admits.
 */
#include "config/app_config.hpp"
#include "config/constants.hpp"

namespace velmor {
namespace {

// connect-src always admits the IPC channel and the service domain with all its subdomains over
// https. Extra sources are appended as written, so they must begin with a space, as the
// development one does.
fw::CspDirectives local_page_policy(std::string_view extra_connect_sources) {
  const std::string domain(SERVICE_DOMAIN);
  std::string connect =
      "'self' ipc: http://ipc.localhost https://" + domain + " https://*." + domain;
  connect += extra_connect_sources;
  return {
      {"connect-src", connect},          {"default-src", "'self'"},
      {"img-src", "'self' data: blob:"}, {"media-src", "'self' data: blob:"},
      {"script-src", "'self'"},          {"style-src", "'self' 'unsafe-inline'"},
  };
}

}  // namespace

fw::SecurityPolicy security_policy() {
  return {
      .csp = local_page_policy(""),
      // A development run talks to a local development server on any port.
      .dev_csp = local_page_policy(" http://localhost:* http://127.0.0.1:*"),
      .csp_exempt_directives = {"style-src"},
      .capabilities = {"default", "local-splash"},
  };
}

}  // namespace velmor
