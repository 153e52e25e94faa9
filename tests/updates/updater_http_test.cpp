// The updater against a loopback HTTP server, with a key pair the test makes: what it accepts,
// and every fault it must refuse before anything reaches the installer.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "framework/components/updater.hpp"
#include "tests/updates/loopback_server.hpp"
#include "tests/updates/signing.hpp"
#include "tests/updates/update_test_app.hpp"

namespace velmor::testing {
namespace {

using nlohmann::json;

// Used both as the package path on the server and inside the signed trusted comment; some refusal
// cases sign a different name to test that mismatch.
constexpr const char* kFile = "velmor_0.2.8_amd64.deb";

class UpdaterOverHttp : public ::testing::Test {
 protected:
  // Each fixture gets its own folder, named from the process id and the fixture's address, so
  // parallel processes and fixtures never share files. Endpoints point at the plain loopback
  // server, which is why insecure_transport starts on, and current version 0.2.7 makes 0.2.8
  // newer.
  UpdaterOverHttp() {
    folder_ = std::filesystem::temp_directory_path() /
              ("velmor-updater-test-" + std::to_string(::getpid()) + "-" +
               std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(folder_);
    settings_.endpoints = {server_.url("/latest.json")};
    settings_.pubkey = keys_.configured_public_key();
    settings_.current_version = "0.2.7";
    settings_.target = "linux-x86_64";
    settings_.insecure_transport = true;
    settings_.check_timeout = std::chrono::seconds(5);
    settings_.download_timeout = std::chrono::seconds(5);
    // The installer records the file it was given and its mode.
    settings_.installer_command = {"/bin/sh", "-c",
                                   "cp \"$1\" \"" + (folder_ / "installed.deb").string() +
                                       "\" && stat -c %a \"$1\" > \"" +
                                       (folder_ / "mode").string() + "\"",
                                   "installer"};
  }
  // Errors are discarded so teardown never throws, even if the folder is already gone.
  ~UpdaterOverHttp() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Serves a manifest offering `version` with `package` signed as `signature`.
  void offer(const std::string& version, const std::string& package, const std::string& signature,
             const std::string& file = kFile, LoopbackServer* on = nullptr) {
    // Defaults to the plain server. The https fixture passes its TLS server here so both serve the
    // same manifest and package.
    LoopbackServer& server = on ? *on : server_;
    // The extra "unknown" key and the second platform with an unusable URL mean an accepted
    // manifest must ignore unknown fields and use only the linux-x86_64 entry.
    json manifest = {
        {"version", version},
        {"notes", "notas"},
        {"pub_date", "2026-12-14T00:00:00Z"},
        {"unknown", 1},
        {"platforms",
         {{"linux-x86_64", {{"url", server.url("/" + file)}, {"signature", signature}}},
          {"linux-aarch64", {{"url", "https://elsewhere"}, {"signature", "x"}}}}}};
    server.route("/latest.json", {.body = manifest.dump()});
    server.route("/" + file, {.body = package});
  }
  // The trusted comment names the file and version. The refusal cases vary the package, the file
  // and the version one at a time.
  std::string signed_for(const std::string& package, const std::string& file,
                         const std::string& version) const {
    return keys_.sign(bytes_of(package), TestKeyPair::release_comment(file, version));
  }
  // A failed check and a check that found nothing both become failures, so callers that expect a
  // refusal cannot tell which step refused. The download runs only once a release was found.
  fw::Result<std::vector<uint8_t>> check_and_download() {
    fw::HttpUpdater updater(settings_);
    auto found = updater.check();
    if (!found) return fw::fail(found.error());
    if (!*found) return fw::fail("nothing found");
    return updater.download(**found);
  }
  // The installer command copies into installed.deb, so the file's presence shows the installer
  // ran at least as far as the copy.
  bool installer_ran() const { return std::filesystem::exists(folder_ / "installed.deb"); }

  LoopbackServer server_;
  TestKeyPair keys_;
  fw::UpdaterSettings settings_;
  std::filesystem::path folder_;
  // 4096 filler bytes plus a three-byte marker, 4099 bytes in all. A truncated body loses the
  // marker, and the flipped bytes at 7 and 100 fall inside the filler.
  std::string package_ = std::string(4096, 'p') + "end";
};

TEST_F(UpdaterOverHttp, FindsDownloadsVerifiesAndInstallsANewerRelease) {
  offer("0.2.8", package_, signed_for(package_, kFile, "0.2.8"));
  fw::HttpUpdater updater(settings_);
  auto found = updater.check();
  ASSERT_TRUE(found) << found.error().message;
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->version, "0.2.8");
  EXPECT_EQ((*found)->current_version, "0.2.7");
  EXPECT_EQ((*found)->notes, "notas");
  EXPECT_EQ((*found)->pub_date, "2026-12-14T00:00:00Z");

  auto package = updater.download(**found);
  ASSERT_TRUE(package) << package.error().message;
  EXPECT_EQ(std::string(package->begin(), package->end()), package_);

  // The installer records the mode of the file it was given, and "600" shows it was readable and
  // writable only by its owner.
  ASSERT_TRUE(updater.install(**found, *package));
  std::ifstream installed(folder_ / "installed.deb", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(installed), {}), package_);
  std::ifstream mode(folder_ / "mode");
  std::string mode_text;
  mode >> mode_text;
  EXPECT_EQ(mode_text, "600");
}

TEST_F(UpdaterOverHttp, TakesTheLegacySignatureOverTheWholeFile) {
  offer("0.2.8", package_,
        keys_.sign(bytes_of(package_), TestKeyPair::release_comment(kFile, "0.2.8"), false));
  EXPECT_TRUE(check_and_download());
}

TEST_F(UpdaterOverHttp, SucceedsOnlyWhenTheInstallerSaysSo) {
  offer("0.2.8", package_, signed_for(package_, kFile, "0.2.8"));
  fw::HttpUpdater ok(settings_);
  auto found = ok.check();
  ASSERT_TRUE(found && *found);
  auto package = ok.download(**found);
  ASSERT_TRUE(package);

  // "exit 3" makes the shell end with status 3, which the error message must quote. A path that
  // does not exist must fail as well rather than count as success.
  settings_.installer_command = {"/bin/sh", "-c", "exit 3", "installer"};
  auto failed = fw::HttpUpdater(settings_).install(**found, *package);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message.find("status 3"), std::string::npos);
  settings_.installer_command = {"/nonexistent/installer"};
  EXPECT_FALSE(fw::HttpUpdater(settings_).install(**found, *package));
}

TEST_F(UpdaterOverHttp, OffersNothingThatIsNotNewerOrNotForThisMachine) {
  // 0.2.7 equals the current version and 0.2.6 is older, so neither is offered. Under semantic
  // versioning, the build metadata after "+" does not affect ordering.
  for (const char* version : {"0.2.7", "0.2.6", "0.2.8-beta.1+x"}) {
    offer(version, package_, signed_for(package_, kFile, version));
    auto found = fw::HttpUpdater(settings_).check();
    ASSERT_TRUE(found) << version;
    // A pre-release of a newer version is newer; the others are not.
    EXPECT_EQ(found->has_value(), std::string(version) == "0.2.8-beta.1+x") << version;
  }
  // A newer version with no entry for linux-x86_64 is a successful check that found nothing, not
  // an error.
  server_.route("/latest.json", {.body = R"({"version":"9.0.0","platforms":{"linux-riscv":{}}})"});
  auto found = fw::HttpUpdater(settings_).check();
  ASSERT_TRUE(found);
  EXPECT_FALSE(*found);
}

TEST_F(UpdaterOverHttp, RefusesBadManifests) {
  struct Case {
    const char* what;
    Route route;
  };
  // "too large" pads past 2 << 20 bytes, that is 2 MiB, to reach a size limit on the manifest. The
  // 404 route has no body, so a missing manifest must fail on its status alone.
  std::vector<Case> cases = {
      {"not JSON", {.body = "<html>no</html>"}},
      {"an array", {.body = "[1,2]"}},
      {"without a version", {.body = R"({"platforms":{}})"}},
      {"a version that is not semantic", {.body = R"({"version":"latest","platforms":{}})"}},
      {"too large",
       {.body = "{\"version\":\"0.2.8\",\"pad\":\"" + std::string(2 << 20, 'x') + "\"}"}},
      {"a server error", {.status = 500, .body = "{}"}},
      {"missing", {.status = 404}},
  };
  for (auto& c : cases) {
    server_.route("/latest.json", c.route);
    EXPECT_FALSE(fw::HttpUpdater(settings_).check()) << c.what;
  }
}

TEST_F(UpdaterOverHttp, RefusesEveryPackageThatIsNotExactlyTheSignedRelease) {
  TestKeyPair other_keys;
  std::string flipped = package_;
  // Flipping the low bit keeps the length and changes a single filler byte.
  flipped[100] ^= 1;
  std::string other_file = "other contents";
  struct Case {
    const char* what;
    std::string served;
    std::string signature;
    Route package_route;
  };
  std::vector<Case> cases = {
      {"signed with another key", package_,
       other_keys.sign(bytes_of(package_), TestKeyPair::release_comment(kFile, "0.2.8"))},
      {"a flipped byte", flipped, signed_for(package_, kFile, "0.2.8")},
      {"the signature of another file", package_, signed_for(other_file, kFile, "0.2.8")},
      {"a comment naming an older version", package_, signed_for(package_, kFile, "0.2.6")},
      {"a comment naming another file", package_,
       signed_for(package_, "velmor_0.2.6_amd64.deb", "0.2.8")},
      {"a comment without names", package_,
       keys_.sign(bytes_of(package_), "timestamp:1765670400\tfile:" + std::string(kFile))},
      {"a swapped trusted comment", package_,
       [&] {
         // Starts from a valid signature for 0.2.6 and edits its trusted comment to read 0.2.8; 13
         // is the length of "version:0.2.6". Refusing this shows the trusted comment is covered by
         // the signature, not merely read.
         std::string text = signed_for(package_, kFile, "0.2.6");
         auto at = text.find("version:0.2.6");
         return text.replace(at, 13, "version:0.2.8");
       }()},
      {"a damaged signature", package_,
       "untrusted comment: x\nnot base64\ntrusted comment: x\nx\n"},
      {"an empty signature", package_, ""},
      {"a truncated download",
       package_,
       signed_for(package_, kFile, "0.2.8"),
       {.body = package_, .truncate = true}},
      {"a package missing on the server",
       package_,
       signed_for(package_, kFile, "0.2.8"),
       {.status = 404}},
  };
  for (auto& c : cases) {
    offer("0.2.8", c.served, c.signature);
    // Only the truncation and 404 cases need a package route other than the one offer() installed;
    // the others serve c.served as it is.
    if (c.package_route.truncate || c.package_route.status != 200) {
      server_.route(std::string("/") + kFile, c.package_route);
    }
    auto downloaded = check_and_download();
    EXPECT_FALSE(downloaded) << c.what;
  }
  // Checked once, after every case has been refused.
  EXPECT_FALSE(installer_ran());
}

TEST_F(UpdaterOverHttp, RefusesAPackageLargerThanItsBound) {
  // 1000 is below the 4099-byte package, so the download must stop with a size error.
  settings_.max_package_bytes = 1000;
  offer("0.2.8", package_, signed_for(package_, kFile, "0.2.8"));
  auto downloaded = check_and_download();
  ASSERT_FALSE(downloaded);
  EXPECT_NE(downloaded.error().message.find("larger than"), std::string::npos);
}

TEST_F(UpdaterOverHttp, ACheckOfASilentServerEndsWithinItsBound) {
  server_.route("/latest.json", {.never_answer = true});
  // The server never answers. With a 300 ms timeout the check must fail well within the 5 s
  // allowed.
  settings_.check_timeout = std::chrono::milliseconds(300);
  auto started = std::chrono::steady_clock::now();
  auto found = fw::HttpUpdater(settings_).check();
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(found);
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST_F(UpdaterOverHttp, ATransferEndsWhenTheProgramExits) {
  server_.route("/latest.json", {.never_answer = true});
  // With a ten-minute timeout only the stop flag can end the check in time. The thread waits until
  // the server has logged the request, so the flag is set mid-transfer rather than before it
  // begins.
  settings_.check_timeout = std::chrono::minutes(10);
  auto stopping = std::make_shared<std::atomic<bool>>(false);
  fw::HttpUpdater updater(settings_, stopping);
  auto started = std::chrono::steady_clock::now();
  std::thread exiting([&] {
    while (server_.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stopping->store(true);
  });
  EXPECT_FALSE(updater.check());
  exiting.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(UpdaterOverHttp, SpeaksOnlyHttpsUnlessTheInsecureFlagIsSet) {
  offer("0.2.8", package_, signed_for(package_, kFile, "0.2.8"));
  // Without the flag an http endpoint is refused before any request, as the empty request log
  // shows.
  settings_.insecure_transport = false;
  EXPECT_FALSE(fw::HttpUpdater(settings_).check());
  EXPECT_TRUE(server_.requests().empty());

  // A release whose package is offered over plain http is refused without a request.
  settings_.insecure_transport = true;
  // The release is found with the flag on and then downloaded by an updater with it off. Its
  // package URL is http, so only the manifest request reaches the server.
  auto found = fw::HttpUpdater(settings_).check();
  ASSERT_TRUE(found && *found);
  settings_.insecure_transport = false;
  EXPECT_FALSE(fw::HttpUpdater(settings_).download(**found));
  EXPECT_EQ(server_.requests(), std::vector<std::string>{"/latest.json"});
}

TEST_F(UpdaterOverHttp, FollowsRedirectsOnlyToAllowedSchemes) {
  offer("0.2.8", package_, signed_for(package_, kFile, "0.2.8"));
  // A redirect to an http URL is followed while the flag is set; one to ftp is refused even so.
  server_.route("/moved.json", {.status = 302, .location = server_.url("/latest.json")});
  settings_.endpoints = {server_.url("/moved.json")};
  auto found = fw::HttpUpdater(settings_).check();
  ASSERT_TRUE(found && *found);

  server_.route("/moved.json", {.status = 302, .location = "ftp://127.0.0.1/latest.json"});
  EXPECT_FALSE(fw::HttpUpdater(settings_).check());
}

// The updater over https with a throwaway certificate it trusts, beside the plain server_.
class UpdaterOverHttps : public UpdaterOverHttp {
 protected:
  UpdaterOverHttps() {
    auto certificate = (folder_ / "server.pem").string(), key = (folder_ / "server.key").string();
    std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + certificate + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) std::abort();
    tls_.emplace(TlsIdentity{certificate, key});
    settings_.ca_file = certificate;
    // Off, so tests here start from the secure setting while server_ stays plain http.
    settings_.insecure_transport = false;
  }
  std::optional<LoopbackServer> tls_;
};

// A redirect from https to plain http is refused while the insecure flag is off, for the
// manifest and for the package alike: nothing is asked of the plain server and nothing is
// installed. With the flag set the same redirects are followed, so the refusal is the scheme's.
TEST_F(UpdaterOverHttps, RefusesARedirectToPlainHttpUnlessTheInsecureFlagIsSet) {
  std::string signature = signed_for(package_, kFile, "0.2.8");
  offer("0.2.8", package_, signature);
  // Both servers offer the same signed release. The TLS server is where requests start, and the
  // plain one is where redirects lead.
  offer("0.2.8", package_, signature, kFile, &*tls_);

  // Straight over https the release is found and verified: the certificate is trusted.
  settings_.endpoints = {tls_->url("/latest.json")};
  fw::HttpUpdater direct(settings_);
  auto found = direct.check();
  // On failure the message gives the error, or says the check succeeded but found nothing.
  ASSERT_TRUE(found && *found) << (found ? "nothing found" : found.error().message);
  ASSERT_TRUE(direct.download(**found));

  // One redirect from https to the plain server covers the manifest under /moved.json, the other
  // covers the package file itself.
  tls_->route("/moved.json", {.status = 302, .location = server_.url("/latest.json")});
  tls_->route("/" + std::string(kFile),
              {.status = 302, .location = server_.url("/" + std::string(kFile))});
  struct Case {
    const char* redirected;
    std::string endpoint;
    std::optional<std::string> answer_without_flag;  // a failed download still names the version
  };
  // In the manifest case nothing is found, so the routine returns nullopt. In the package case the
  // check succeeds over https, so the routine still names 0.2.8 even though the download is
  // refused.
  for (const auto& [redirected, endpoint, answer_without_flag] :
       {Case{"manifest", tls_->url("/moved.json"), std::nullopt},
        Case{"package", tls_->url("/latest.json"), "0.2.8"}}) {
    for (bool insecure : {false, true}) {
      // Labels failures with the case and the flag, since the same expectations run four times.
      SCOPED_TRACE(std::string(redirected) + (insecure ? ", insecure flag set" : ""));
      settings_.endpoints = {endpoint};
      settings_.insecure_transport = insecure;
      // Comparing the plain server's request count before and after shows whether this case
      // reached it at all.
      size_t plain_requests = server_.requests().size();
      UpdateTestApp test;
      // Puts the real updater in place of the fake, so check_for_update runs the whole routine
      // against the servers.
      test.other_updater = std::make_shared<fw::HttpUpdater>(settings_);
      EXPECT_EQ(check_for_update(*test.app, true, false),
                insecure ? std::optional<std::string>("0.2.8") : answer_without_flag);
      EXPECT_EQ(server_.requests().size() > plain_requests, insecure);
      EXPECT_EQ(installer_ran(), insecure);
      EXPECT_EQ(test.restarted(), insecure);
      // Cleared so the next case's installer_ran() starts without the file. Removing a missing
      // file is not an error.
      std::filesystem::remove(folder_ / "installed.deb");
    }
  }
}

// The whole routine with the real updater: a bad package is dropped in silence, announced to
// nobody, never handed to the installer, and leaves no file behind; a good one is installed and
// leaves no file behind either.
TEST_F(UpdaterOverHttp, TheRoutineNeverInstallsABadPackageAndLeavesNoFileBehind) {
  auto temporary = folder_ / "tmp";
  std::filesystem::create_directories(temporary);
  // Points TMPDIR at a fresh, empty folder, so the is_empty checks below show no temporary file
  // was left there.
  setenv("TMPDIR", temporary.c_str(), 1);
  std::string flipped = package_;
  flipped[7] ^= 1;
  // The served package differs in byte 7 from the one that was signed.
  offer("0.2.8", flipped, signed_for(package_, kFile, "0.2.8"));
  {
    UpdateTestApp test;
    test.other_updater = std::make_shared<fw::HttpUpdater>(settings_);
    // Both calls name the version found even though its package fails verification.
    EXPECT_EQ(check_for_update(*test.app, true, true), "0.2.8");
    EXPECT_EQ(check_for_update(*test.app, false, false), "0.2.8");
    EXPECT_EQ(test.pending(), std::nullopt);
    EXPECT_TRUE(test.announced().empty());
    EXPECT_TRUE(test.notifications().empty());
    EXPECT_FALSE(test.restarted());
  }
  // Checked after the app's scope has ended and its async work has been shut down.
  EXPECT_FALSE(installer_ran());
  EXPECT_TRUE(std::filesystem::is_empty(temporary));

  offer("0.2.8", package_, signed_for(package_, kFile, "0.2.8"));
  {
    UpdateTestApp test;
    test.other_updater = std::make_shared<fw::HttpUpdater>(settings_);
    // With a correct signature the same routine installs the package and asks for a restart.
    EXPECT_EQ(check_for_update(*test.app, true, false), "0.2.8");
    EXPECT_TRUE(test.restarted());
  }
  // Restores the environment for the other tests in this process.
  unsetenv("TMPDIR");
  EXPECT_TRUE(installer_ran());
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

TEST(UpdaterSettings, ComeFromTheConfigurationAndNeedAUsableKey) {
  TestKeyPair keys;
  fw::AppConfig config;
  config.version = "0.2.7";
  config.plugins = {{"updater",
                     {{"endpoints", {"https://api.example/latest.json"}},
                      {"pubkey", keys.configured_public_key()}}}};
  // Reads the updater plugin entry and takes the current version from the application config.
  // Insecure transport defaults to off and no installer command is set.
  auto settings = fw::UpdaterSettings::from_config(config);
  ASSERT_TRUE(settings) << settings.error().message;
  EXPECT_EQ(settings->endpoints, std::vector<std::string>{"https://api.example/latest.json"});
  EXPECT_EQ(settings->current_version, "0.2.7");
  EXPECT_FALSE(settings->insecure_transport);
  EXPECT_TRUE(settings->installer_command.empty());

  // A pubkey that is not a usable key is refused. The key is then restored, so the empty endpoint
  // list alone causes the second refusal.
  config.plugins[0].second["pubkey"] = "bm90IGEga2V5";
  EXPECT_FALSE(fw::UpdaterSettings::from_config(config));
  config.plugins[0].second["pubkey"] = keys.configured_public_key();
  config.plugins[0].second["endpoints"] = json::array();
  EXPECT_FALSE(fw::UpdaterSettings::from_config(config));
}

}  // namespace
}  // namespace velmor::testing
