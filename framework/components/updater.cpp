/*
 * Checks the update server for a newer release, downloads and verifies its package, and runs an
 * installer on it. HttpUpdater::check fetches the JSON manifest from each endpoint in turn and
 * hands the first one it gets to read_manifest. download fetches the package and passes it on only
 * after verify_package accepts it. install writes it into a private temporary folder, runs the
 * installer and then deletes the folder. UpdaterComponent makes updaters through a factory that
 * shares its stopping flag, which on_exit sets to abort transfers. Its page commands keep each
 * found release as a resource under a rid, and the downloaded package stays in that entry under
 * mutex_ until install takes it.
 */
#include "framework/components/updater.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>

#include "framework/acl/framework_manifests.hpp"
#include "framework/app/app.hpp"
#include "framework/components/minisign.hpp"
#include "framework/core/log.hpp"
#include "framework/core/semver.hpp"
#include "framework/ipc/page_scripts.hpp"

// The process environment, which posix_spawn hands on to the installer unchanged.
extern char** environ;

namespace fw {
namespace {

using nlohmann::json;

// The state one transfer shares with collect and progress through libcurl's user pointer. curl
// lets collect read the announced length, and too_large tells fetch that the write error came from
// the size cap.
struct Download {
  CURL* curl = nullptr;
  const std::atomic<bool>* stopping = nullptr;
  std::vector<uint8_t> bytes;
  size_t limit = 0;
  bool too_large = false;
};

// libcurl's write callback: each chunk is size * count bytes, and returning any other count aborts
// the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  size_t length = size * count;
  // This runs only for the first chunk. An announced length above the limit reserves nothing, and
  // the check below still stops the transfer.
  if (download->bytes.empty()) {
    // One allocation of the announced size, so a large package never sits in memory twice
    // while the buffer grows.
    curl_off_t announced = -1;
    curl_easy_getinfo(download->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0 && static_cast<uint64_t>(announced) <= download->limit) {
      download->bytes.reserve(static_cast<size_t>(announced));
    }
  }
  // Example: with a 1048576-byte limit, 1048000 bytes held and a 1000-byte chunk, the total is
  // 1049000, so the transfer stops.
  if (download->bytes.size() + length > download->limit) {
    download->too_large = true;
    return 0;  // ends the transfer with a write error
  }
  download->bytes.insert(download->bytes.end(), data, data + length);
  return length;
}

// libcurl's transfer-info callback: a nonzero return aborts curl_easy_perform. Without a stopping
// flag the transfer is never aborted here.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* download = static_cast<Download*>(user);
  return download->stopping && download->stopping->load() ? 1 : 0;
}

// One GET, bounded in time and size. Only https is spoken, on the first request and on every
// redirect, unless the settings allow plain http.
Result<std::vector<uint8_t>> fetch(const std::string& url, size_t max_bytes,
                                   std::chrono::milliseconds timeout,
                                   const UpdaterSettings& settings, const char* accept,
                                   const std::atomic<bool>* stopping) {
  // Each fetch gets its own easy handle, which the unique_ptr frees on every return path.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("libcurl could not start");
  Download download{.curl = curl.get(), .stopping = stopping, .bytes = {}, .limit = max_bytes};
  // The same list governs the first request and every redirect (the two setopt calls below).
  const char* protocols = settings.insecure_transport ? "http,https" : "https";
  std::string agent = "Velmor/" + settings.current_version;
  std::string accept_header = std::string("Accept: ") + accept;
  // libcurl keeps only a pointer to this list, so it must stay alive until curl_easy_perform
  // returns. The unique_ptr frees it when fetch returns.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, accept_header.c_str()), curl_slist_free_all);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // A libcurl that cannot restrict the schemes would also follow a redirect to plain http.
  if (curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols) != CURLE_OK ||
      curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols) != CURLE_OK) {
    return fail("this libcurl cannot restrict the update's transport to https");
  }
  // With no CA file, libcurl uses its default certificate store.
  if (!settings.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for name lookups
  // An HTTP status of 400 or above becomes a libcurl error, so an error page is never taken as a
  // manifest or a package.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  // This refuses a server-announced size over the cap before any body arrives. collect enforces
  // the cap when no size is announced.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &download);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &download);
  // The progress callback is never called unless NOPROGRESS is off.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  CURLcode code = curl_easy_perform(c);
  // Checked before the generic error, because collect's zero return shows up only as a write error
  // code.
  if (download.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return fail(ErrorCode::Io, url + " is larger than " + std::to_string(max_bytes) + " bytes");
  }
  if (code != CURLE_OK) {
    return fail(ErrorCode::Io, "fetching " + url + " failed: " + curl_easy_strerror(code));
  }
  return std::move(download.bytes);
}

// A missing member and a member of another type both give nullopt.
std::optional<std::string> string_member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The last path segment of a URL: the package's file name.
std::string file_name_of(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  size_t slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

// Removes the private folder and what is in it.
struct PrivateFolder {
  std::filesystem::path path;
  // Deletes recursively and ignores errors. An empty path deletes nothing.
  ~PrivateFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

Result<> write_private_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  // O_EXCL fails if the name already exists and O_NOFOLLOW refuses a symbolic link, so the bytes
  // go into a new file with mode 0600.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(ErrorCode::Io, "creating " + path.string() + ": " + strerror(errno));
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    // A write interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is saved before close, which may overwrite it.
      std::string reason = strerror(errno);
      ::close(fd);
      return fail(ErrorCode::Io, "writing " + path.string() + ": " + reason);
    }
    written += static_cast<size_t>(n);
  }
  // Only a complete file on disk reaches the installer.
  bool synced = ::fsync(fd) == 0;
  // close runs even when fsync failed, so the descriptor is always released.
  bool closed = ::close(fd) == 0;
  if (!synced || !closed) return fail(ErrorCode::Io, "writing " + path.string() + " failed");
  return {};
}

// Returns the exit status. A program ended by a signal is an error. posix_spawn does no PATH
// search, so command[0] must be a path. install always appends the package path, so command is
// never empty here.
Result<int> run_and_wait(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  // posix_spawn takes char* const[] but does not modify the strings.
  for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) {
    return fail(ErrorCode::Failed, "starting " + command[0] + ": " + strerror(spawned));
  }
  int status = 0;
  // Retried on EINTR until the child has been reaped.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(ErrorCode::Failed, "waiting for " + command[0] + " failed");
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return fail(ErrorCode::Failed,
              command[0] + " ended by signal " + std::to_string(WTERMSIG(status)));
}

}  // namespace

// Chosen at compile time from the architecture macros. It must match a key under the manifest's
// "platforms".
std::string update_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

// Each call reads the configuration again. The version comes from the application configuration
// and the target from the build.
Result<UpdaterSettings> UpdaterSettings::from_config(const AppConfig& config) {
  const json* entry = config.plugin_settings("updater");
  // A missing or non-object "updater" entry is NotFound, so callers can tell an absent updater
  // from a broken one.
  if (!entry || !entry->is_object()) return fail(ErrorCode::NotFound, "no updater configuration");
  UpdaterSettings settings;
  settings.current_version = config.version;
  settings.target = update_target();
  if (auto it = entry->find("endpoints"); it != entry->end() && it->is_array()) {
    for (const auto& endpoint : *it) {
      if (endpoint.is_string()) settings.endpoints.push_back(endpoint.get<std::string>());
    }
  }
  if (settings.endpoints.empty()) return fail(ErrorCode::InvalidArgument, "no update endpoint");
  // A missing key becomes empty text, which parse_public_key then judges, so settings from here
  // always hold a key that parses.
  settings.pubkey = string_member(*entry, "pubkey").value_or("");
  FW_TRY(minisign::parse_public_key(settings.pubkey));
  // Any value that is not a boolean leaves plain http off.
  if (auto it = entry->find("dangerousInsecureTransportProtocol");
      it != entry->end() && it->is_boolean()) {
    settings.insecure_transport = it->get<bool>();
  }
  // Unlike endpoints, one element that is not a string fails the whole configuration. An empty
  // array leaves the default installer.
  if (auto it = entry->find("installerCommand"); it != entry->end() && it->is_array()) {
    for (const auto& part : *it) {
      if (!part.is_string()) return fail(ErrorCode::InvalidArgument, "bad installer command");
      settings.installer_command.push_back(part.get<std::string>());
    }
  }
  return settings;
}

HttpUpdater::HttpUpdater(UpdaterSettings settings,
                         std::shared_ptr<const std::atomic<bool>> stopping)
    : settings_(std::move(settings)), stopping_(std::move(stopping)) {}

// The manifest is parsed without exceptions. Both versions are checked before the platform lookup,
// so a bad version is an error even when this machine is not listed. A listed but malformed entry
// is an error even when its release is not newer.
Result<std::optional<UpdateRecord>> HttpUpdater::read_manifest(std::span<const uint8_t> manifest,
                                                               const UpdaterSettings& settings) {
  json document = json::parse(manifest.begin(), manifest.end(), nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    return fail(ErrorCode::InvalidArgument, "the update manifest is not a JSON object");
  }
  auto version = string_member(document, "version");
  if (!version) return fail(ErrorCode::InvalidArgument, "the update manifest has no version");
  auto offered = SemVer::parse(*version);
  if (!offered) return fail(ErrorCode::InvalidArgument, "the update manifest's version is invalid");
  auto running = SemVer::parse(settings.current_version);
  if (!running) return fail(ErrorCode::InvalidArgument, "the running version is invalid");
  // A manifest without this machine's platform offers it nothing.
  auto platforms = document.find("platforms");
  if (platforms == document.end() || !platforms->is_object()) return std::nullopt;
  auto platform = platforms->find(settings.target);
  if (platform == platforms->end()) return std::nullopt;
  if (!platform->is_object()) {
    return fail(ErrorCode::InvalidArgument, "the update manifest's platform entry is invalid");
  }
  auto url = string_member(*platform, "url");
  auto signature = string_member(*platform, "signature");
  if (!url || !signature) {
    return fail(ErrorCode::InvalidArgument,
                "the update manifest's platform lacks url or signature");
  }
  // Example: running 1.2.0 with 1.2.0 offered gives nullopt, and 1.3.0 offered gives a record.
  if (!(*offered > *running)) return std::nullopt;
  return UpdateRecord{.version = *version,
                      .current_version = settings.current_version,
                      .notes = string_member(document, "notes").value_or(""),
                      .pub_date = string_member(document, "pub_date").value_or(""),
                      .target = settings.target,
                      .url = *url,
                      .signature = *signature};
}

Result<> HttpUpdater::verify_package(const UpdateRecord& release, std::span<const uint8_t> package,
                                     const UpdaterSettings& settings) {
  // The key is parsed on every call from the settings' text.
  FW_TRY_ASSIGN(key, minisign::parse_public_key(settings.pubkey));
  FW_TRY_ASSIGN(signature, minisign::parse_signature(release.signature));
  FW_TRY(minisign::verify(key, signature, package));
  // The signed comment binds the package to its name and version: an older signed package
  // offered as this release is refused.
  auto file = minisign::trusted_comment_field(signature.trusted_comment, "file");
  auto version = minisign::trusted_comment_field(signature.trusted_comment, "version");
  // The signed name must equal the last segment of the release URL, query excluded.
  if (!file || *file != file_name_of(release.url)) {
    return fail(ErrorCode::NotAllowed, "the update's signature names another file");
  }
  if (!version || *version != release.version) {
    return fail(ErrorCode::NotAllowed, "the update's signature names another version");
  }
  return {};
}

// Only a failed fetch moves on to the next endpoint. The first manifest fetched decides the
// result, even when it is invalid or offers nothing. If every fetch fails, the last error is
// returned.
Result<std::optional<UpdateRecord>> HttpUpdater::check() {
  Error last{"no update endpoint", ErrorCode::NotFound};
  for (const auto& endpoint : settings_.endpoints) {
    auto manifest = fetch(endpoint, settings_.max_manifest_bytes, settings_.check_timeout,
                          settings_, "application/json", stopping_.get());
    if (!manifest) {
      last = manifest.error();
      continue;
    }
    return read_manifest(*manifest, settings_);
  }
  return fail(std::move(last));
}

// The bytes are returned only after verification. A failed check drops them.
Result<std::vector<uint8_t>> HttpUpdater::download(const UpdateRecord& release) {
  FW_TRY_ASSIGN(package, fetch(release.url, settings_.max_package_bytes, settings_.download_timeout,
                               settings_, "application/octet-stream", stopping_.get()));
  FW_TRY(verify_package(release, package, settings_));
  return package;
}

Result<> HttpUpdater::install(const UpdateRecord& release, std::span<const uint8_t> package) {
  // A folder only this user can enter, holding a file only this user can read.
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the XXXXXX and creates the
  // folder with mode 0700.
  std::string folder_template = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmor-update-XXXXXX";
  if (!::mkdtemp(folder_template.data())) {
    return fail(ErrorCode::Io, "creating a private folder for the update failed");
  }
  // The folder and the package are deleted on every return, including after the installer has run.
  PrivateFolder folder{folder_template};
  std::string file = file_name_of(release.url);
  // "." and ".." would name the folder itself or its parent, so these names and an empty one are
  // replaced.
  if (file.empty() || file == "." || file == "..") file = "update.deb";
  auto path = folder.path / file;
  FW_TRY(write_private_file(path, package));

  std::vector<std::string> command = settings_.installer_command;
  // As root dpkg runs directly. Otherwise pkexec runs it.
  if (command.empty()) {
    command = ::geteuid() == 0 ? std::vector<std::string>{"/usr/bin/dpkg", "-i"}
                               : std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/dpkg", "-i"};
  }
  // The package path is always the last argument.
  command.push_back(path.string());
  FW_TRY_ASSIGN(status, run_and_wait(command));
  if (status != 0) {
    return fail(ErrorCode::Failed, "the installer ended with status " + std::to_string(status));
  }
  return {};
}

// The lambda copies the shared stopping_ pointer, which must already be set, hence its declaration
// before factory_. Each call builds a fresh HttpUpdater from the current configuration.
UpdaterComponent::UpdaterComponent()
    : factory_([stopping = stopping_](App& app) -> Result<std::shared_ptr<Updater>> {
        FW_TRY_ASSIGN(settings, UpdaterSettings::from_config(app.config()));
        return std::make_shared<HttpUpdater>(std::move(settings), stopping);
      }) {}

// Every transfer by an updater from the default factory aborts at its next progress callback. A
// custom factory's updaters do not share this flag.
void UpdaterComponent::on_exit(App&) { stopping_->store(true); }

UpdaterComponent::UpdaterComponent(UpdaterFactory factory) : factory_(std::move(factory)) {}

// No caching: each call runs the factory again.
Result<std::shared_ptr<Updater>> UpdaterComponent::updater(App& app) const { return factory_(app); }

std::optional<std::string> UpdaterComponent::page_script() const {
  return ipc::component_page_script(name());
}

const acl::ManifestData* UpdaterComponent::manifest() const {
  return acl::find_framework_manifest(name());
}

std::vector<ipc::Command> UpdaterComponent::commands() {
  using ipc::command;
  using ipc::CommandReply;
  using ipc::Runs;
  // Looks up a release registered by "check". Null for an unknown rid.
  auto find = [](App& app, uint32_t rid) { return app.resources().get<PageRelease>(rid); };
  // The package is stored under mutex_. A second download replaces the earlier package.
  auto download = [this](App& app, PageRelease& entry) -> Result<> {
    FW_TRY_ASSIGN(updater, this->updater(app));
    FW_TRY_ASSIGN(package, updater->download(entry.release));
    std::lock_guard lock(mutex_);
    entry.package = std::move(package);
    return {};
  };
  // The install takes the downloaded package: no second copy in memory, and none kept after.
  auto install = [this](App& app, PageRelease& entry) -> Result<> {
    // Taking the package out under the lock means two concurrent installs cannot both get it.
    // After a failed install the package is gone and must be downloaded again.
    std::optional<std::vector<uint8_t>> package;
    {
      std::lock_guard lock(mutex_);
      package = std::exchange(entry.package, std::nullopt);
    }
    if (!package) return fail(ErrorCode::InvalidArgument, "the update was not downloaded");
    FW_TRY_ASSIGN(updater, this->updater(app));
    return updater->install(entry.release, *package);
  };
  auto unknown = [](uint32_t rid) {
    return std::unexpected("no update with the resource id " + std::to_string(rid));
  };
  return {
      // The release on offer as {rid, currentVersion, version, date, body}, or null.
      command("check", Runs::Task, {"options"},
              [this](App& app, std::optional<nlohmann::json>) -> CommandReply {
                // Each successful check registers a new resource, even for a release already
                // found.
                auto updater = this->updater(app);
                if (!updater) return std::unexpected(updater.error().message);
                auto found = (*updater)->check();
                if (!found) return std::unexpected(found.error().message);
                // null tells the page that nothing newer is on offer.
                if (!*found) return nullptr;
                uint32_t rid = app.resources().add(
                    std::make_shared<PageRelease>(PageRelease{**found, std::nullopt}));
                return json{{"rid", rid},
                            {"currentVersion", (*found)->current_version},
                            {"version", (*found)->version},
                            {"date", (*found)->pub_date},
                            {"body", (*found)->notes}};
              }),
      command("download", Runs::Task, {"rid"},
              [find, download, unknown](App& app, uint32_t rid) -> CommandReply {
                auto entry = find(app, rid);
                if (!entry) return unknown(rid);
                if (auto ok = download(app, *entry); !ok)
                  return std::unexpected(ok.error().message);
                return nullptr;
              }),
      command("install", Runs::Task, {"rid"},
              [find, install, unknown](App& app, uint32_t rid) -> CommandReply {
                auto entry = find(app, rid);
                if (!entry) return unknown(rid);
                if (auto ok = install(app, *entry); !ok) return std::unexpected(ok.error().message);
                return nullptr;
              }),
      command("download_and_install", Runs::Task, {"rid"},
              [find, download, install, unknown](App& app, uint32_t rid) -> CommandReply {
                auto entry = find(app, rid);
                if (!entry) return unknown(rid);
                if (auto ok = download(app, *entry); !ok)
                  return std::unexpected(ok.error().message);
                if (auto ok = install(app, *entry); !ok) return std::unexpected(ok.error().message);
                return nullptr;
              }),
  };
}

// dynamic_cast gives null when the component named "updater" is of another type, which is reported
// like a missing component.
Result<std::shared_ptr<Updater>> obtain_updater(App& app) {
  auto* component = dynamic_cast<UpdaterComponent*>(app.component("updater"));
  if (!component) return fail(ErrorCode::NotFound, "no updater component");
  return component->updater(app);
}

}  // namespace fw
