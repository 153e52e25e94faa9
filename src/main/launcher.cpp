// The program's command. A start while the program runs hands its arguments over and ends
// without loading the toolkit or the web engine, which are most of a start's cost. Otherwise it
// holds the single-instance lock and socket and becomes the program (velmor-app beside it),
// which takes the hold over.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "config/constants.hpp"
#include "framework/components/single_instance.hpp"
#include "framework/core/log.hpp"

namespace {

constexpr int START_FAILURE_EXIT_CODE = 101;
constexpr const char* PROGRAM_NAME = "velmor-app";

}  // namespace

int main(int argc, char** argv) {
  namespace si = fw::single_instance;
  std::vector<std::string> arguments(argv, argv + argc);
  std::error_code unknown;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", unknown);
  // Without its own path the launcher cannot tell where the program is; a bare name would run
  // whatever the working directory holds under it.
  if (unknown) {
    fw::log::error("erro ao iniciar o Velmor: reading the launcher's path: " + unknown.message());
    return START_FAILURE_EXIT_CODE;
  }
  const auto program = self.parent_path() / PROGRAM_NAME;

  const auto dir = si::directory_for(velmor::APP_IDENTIFIER);
  // A place that is not private is the program's to report; it then runs on its own.
  if (si::ensure_private_directory(dir)) {
    auto cwd = std::filesystem::current_path(unknown);
    auto claimed = si::claim(dir, {arguments, unknown ? "" : cwd.string()});
    if (!claimed) {
      fw::log::error("erro ao iniciar o Velmor: single-instance: " + claimed.error().message);
      return START_FAILURE_EXIT_CODE;
    }
    if (std::holds_alternative<si::HandedOver>(*claimed)) return 0;
    auto& server = std::get<std::unique_ptr<si::Server>>(*claimed);
    if (auto passed = server->pass_on()) {
      ::setenv(si::INHERITED_HOLD_VARIABLE, passed->c_str(), 1);
    } else {
      // The program claims for itself; this process's hold ends with the exec.
      fw::log::warn("single instance: " + passed.error().message);
    }
  }
  ::execv(program.c_str(), argv);
  fw::log::error("erro ao iniciar o Velmor: " + program.string() + ": " + std::strerror(errno));
  return START_FAILURE_EXIT_CODE;
}
