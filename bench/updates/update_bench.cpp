// Update benchmark, on a 100 MiB package:
//   Memory (measured first, before anything else raised the peak): the growth of the process's
//     peak resident size while the updater downloads and verifies the package from a loopback
//     server and holds it, as a pending update does. Target: at most one copy of the package
//     (the server and its copy live in a child process).
//   Signature check throughput: the updater's whole verification (key and signature parsing,
//     BLAKE2b-512 of the package, Ed25519 over hash and trusted comment, the comment's names)
//     beside a plain BLAKE2b-512 hash of the same bytes. Target: at most 1.2x the hash.
// Run: velmor_update_bench [MiB]

#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "framework/components/updater.hpp"
#include "tests/updates/loopback_server.hpp"
#include "tests/updates/signing.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using velmor::testing::TestKeyPair;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Peak resident size (VmHWM) in KiB.
long peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const size_t size = mib << 20;
  if (sodium_init() < 0) return 1;
  const std::string file = "velmor_0.2.8_amd64.deb";
  TestKeyPair keys;

  fw::UpdaterSettings settings;
  settings.pubkey = keys.configured_public_key();
  settings.current_version = "0.2.7";
  settings.target = "linux-x86_64";
  settings.insecure_transport = true;

  // The server and its copy of the package live in a child process.
  int ready[2];
  if (pipe(ready) != 0) return 1;
  pid_t child = fork();
  if (child == 0) {
    std::string body(size, '\0');
    randombytes_buf_deterministic(body.data(), body.size(), std::array<uint8_t, 32>{7}.data());
    velmor::testing::LoopbackServer server;
    std::string signed_text =
        keys.sign(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()),
                  TestKeyPair::release_comment(file, "0.2.8"));
    server.route("/" + file, {.body = std::move(body)});
    std::string message = server.url("/" + file) + "\n" + signed_text;
    (void)!write(ready[1], message.c_str(), message.size() + 1);
    pause();
    _exit(0);
  }
  std::string message;
  char buffer[4096];
  while (message.empty() || message.back() != '\0') {
    ssize_t n = read(ready[0], buffer, sizeof(buffer));
    if (n <= 0) return 1;
    message.append(buffer, static_cast<size_t>(n));
  }
  message.pop_back();
  std::string url = message.substr(0, message.find('\n'));
  std::string signature = message.substr(message.find('\n') + 1);
  long before = peak_kib();
  fw::HttpUpdater updater(settings);
  auto start = Clock::now();
  auto package =
      updater.download(fw::UpdateRecord{.version = "0.2.8", .url = url, .signature = signature});
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  long after = peak_kib();
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  if (!package) {
    std::fprintf(stderr, "download failed: %s\n", package.error().message.c_str());
    return 1;
  }
  package->clear();
  package->shrink_to_fit();
  double copies = (after - before) / 1024.0 / static_cast<double>(mib);
  std::printf("download and verification of %zu MiB from loopback: %.0f ms\n", mib, ms);
  std::printf("  peak resident growth   %8.1f MiB = %.2f copies of the package (target <= 1)\n",
              (after - before) / 1024.0, copies);
  {
    std::vector<uint8_t> package(size);
    randombytes_buf_deterministic(package.data(), package.size(),
                                  std::array<uint8_t, 32>{7}.data());
    std::string signature = keys.sign(package, TestKeyPair::release_comment(file, "0.2.8"));
    fw::UpdateRecord release{
        .version = "0.2.8", .url = "https://x/" + file, .signature = signature};
    std::vector<double> hash_ms, verify_ms;
    std::array<uint8_t, 64> hash{};
    for (int round = 0; round < 7; ++round) {
      auto start = Clock::now();
      crypto_generichash(hash.data(), hash.size(), package.data(), package.size(), nullptr, 0);
      hash_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      start = Clock::now();
      auto ok = fw::HttpUpdater::verify_package(release, package, settings);
      verify_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (!ok) {
        std::fprintf(stderr, "verification failed: %s\n", ok.error().message.c_str());
        return 1;
      }
    }
    double h = median(hash_ms), v = median(verify_ms);
    std::printf("signature check, %zu MiB (median of 7)\n", mib);
    std::printf("  BLAKE2b-512 alone      %8.1f ms  %7.1f MiB/s\n", h, mib / (h / 1000));
    std::printf("  updater verification   %8.1f ms  %7.1f MiB/s\n", v, mib / (v / 1000));
    std::printf("  ratio                  %8.3f    (target <= 1.2)\n", v / h);
  }

  return 0;
}
