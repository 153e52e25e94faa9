// The program with a test context for the update tests: its updater asks a loopback server over
// plain http, trusts the test's key and hands packages to the test's installer. Each start is
// noted in a file, so the test sees the restart. Built with the tests only; the shipped program
// can do none of this.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "config/app_context.hpp"
#include "src/main/program.hpp"

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

fw::Result<fw::AppContext> test_context(std::unique_ptr<fw::AssetProvider> assets) {
  auto context = velmor::build_app_context(std::move(assets));
  if (!context) return context;
  for (auto& [name, settings] : context->config.plugins) {
    if (name != "updater") continue;
    settings["endpoints"] = nlohmann::json::array({environment("VELMOR_TEST_UPDATE_ENDPOINT")});
    settings["pubkey"] = environment("VELMOR_TEST_UPDATE_PUBKEY");
    settings["dangerousInsecureTransportProtocol"] = true;
    settings["installerCommand"] = {"/bin/sh", "-c", environment("VELMOR_TEST_INSTALLER"),
                                    "installer"};
  }
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto log = environment("VELMOR_TEST_START_LOG"); !log.empty()) {
    std::ofstream(log, std::ios::app) << ::getpid() << "\n";
  }
  return velmor::run_program(argc, argv, test_context);
}
