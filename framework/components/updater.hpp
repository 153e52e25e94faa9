#pragma once
// Updates from the application's update server: a small JSON manifest at the configured endpoint
// names the newest release per platform with its package's minisign signature. The updater
// checks it, downloads and verifies the package against the configured public key, and hands a
// verified package to the system's package installer.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/app/component.hpp"
#include "framework/components/update_record.hpp"
#include "framework/core/config.hpp"

namespace fw {

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  // The configuration's public key text (see minisign.hpp).
  std::string pubkey;
  // The running version; only a newer release is offered.
  std::string current_version;
  // The manifest's platform key for this machine.
  std::string target;
  // Plain http as well as https ("dangerousInsecureTransportProtocol"): only test contexts.
  bool insecure_transport = false;
  // The installer's command, the package path appended ("installerCommand"): only test
  // contexts. Empty: `dpkg -i` as root, else through `pkexec`.
  std::vector<std::string> installer_command;
  // A file of certificate authorities trusted instead of the system's store: only tests set it
  // (a loopback TLS server with a throwaway CA); it is never read from the configuration.
  std::string ca_file;
  std::chrono::milliseconds check_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds download_timeout{std::chrono::minutes(30)};
  size_t max_manifest_bytes = size_t{1} << 20;
  size_t max_package_bytes = size_t{512} << 20;

  // From the configuration's "updater" entry and its version. Fails without an endpoint or
  // without a usable public key.
  static Result<UpdaterSettings> from_config(const AppConfig& config);
};

// The platform key of the machine the program was built for ("linux-x86_64").
std::string update_target();

class Updater {
 public:
  virtual ~Updater() = default;
  // A release newer than the running version, none when the server offers nothing newer for
  // this machine, or an error.
  virtual Result<std::optional<UpdateRecord>> check() = 0;
  // The package, returned only after its signature and trusted comment were verified.
  virtual Result<std::vector<uint8_t>> download(const UpdateRecord& release) = 0;
  // Runs the installer on the package; success only when the installer reports it.
  virtual Result<> install(const UpdateRecord& release, std::span<const uint8_t> package) = 0;
};

// The updater over HTTPS with libcurl (the system's certificate store) and libsodium.
class HttpUpdater final : public Updater {
 public:
  // A transfer under way ends early once `stopping` turns true (the program is exiting).
  explicit HttpUpdater(UpdaterSettings settings,
                       std::shared_ptr<const std::atomic<bool>> stopping = nullptr);
  Result<std::optional<UpdateRecord>> check() override;
  Result<std::vector<uint8_t>> download(const UpdateRecord& release) override;
  Result<> install(const UpdateRecord& release, std::span<const uint8_t> package) override;

  // What a manifest offers this machine, when newer than `current_version`.
  static Result<std::optional<UpdateRecord>> read_manifest(std::span<const uint8_t> manifest,
                                                           const UpdaterSettings& settings);
  // Verifies a downloaded package for `release`: signature by the configured key, and a trusted
  // comment naming the release's file and version.
  static Result<> verify_package(const UpdateRecord& release, std::span<const uint8_t> package,
                                 const UpdaterSettings& settings);

 private:
  UpdaterSettings settings_;
  std::shared_ptr<const std::atomic<bool>> stopping_;
};

using UpdaterFactory = std::function<Result<std::shared_ptr<Updater>>(App&)>;

// The "updater" component: hands out the updater and offers the page's check, download, install
// and download_and_install.
class UpdaterComponent final : public Component {
 public:
  // The HTTP updater from the application's configuration.
  UpdaterComponent();
  // Another source of updaters (tests).
  explicit UpdaterComponent(UpdaterFactory factory);

  std::string_view name() const override { return "updater"; }
  std::vector<ipc::Command> commands() override;
  std::optional<std::string> page_script() const override;
  const acl::ManifestData* manifest() const override;

  Result<std::shared_ptr<Updater>> updater(App& app) const;
  // Ends the transfers of the updaters it made, so exiting never waits for a download.
  void on_exit(App& app) override;

 private:
  // A release a page's check found, and its package once downloaded.
  struct PageRelease {
    UpdateRecord release;
    std::optional<std::vector<uint8_t>> package;
  };

  // Declared before the factory, which shares it.
  std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
  UpdaterFactory factory_;
  std::mutex mutex_;  // guards the packages of page releases
};

// The registered updater component's updater; an error when there is none or it cannot be made.
Result<std::shared_ptr<Updater>> obtain_updater(App& app);

}  // namespace fw
