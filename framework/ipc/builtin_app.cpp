// "plugin:app|...": what the application is.

#include "framework/core/app.hpp"
#include "framework/ipc/builtin_commands.hpp"

namespace fw::ipc {

bool handle_app_command(App& app, std::string_view command, Invoke& invoke) {
  const AppContext& context = app.context();
  if (command == "version") {
    invoke.resolver.resolve(context.package_info.version.to_string());
  } else if (command == "name") {
    invoke.resolver.resolve(context.package_info.name);
  } else if (command == "identifier") {
    invoke.resolver.resolve(context.config.identifier);
  } else if (command == "toolkit_version") {
    invoke.resolver.resolve(std::string(kFrameworkVersion));
  } else if (command == "bundle_type") {
    invoke.resolver.resolve(nullptr);
  } else if (command == "supports_multiple_windows") {
    invoke.resolver.resolve(true);
  } else {
    return false;
  }
  return true;
}

}  // namespace fw::ipc
