/*
 * Ends the program, or replaces it with a fresh run of the same executable and arguments.
 * initialize records the executable path from /proc/self/exe and the arguments from
 * /proc/self/cmdline. restart sets a flag, queues the relaunch to run after the application's
 * teardown, and asks the event loop to exit with 0. The default relaunch first ends and reaps
 * child processes, then marks descriptors from 3 up close-on-exec and calls execv, so it returns
 * only when execv fails. The "exit" and "restart" page commands run on the UI thread.
 */
#include "framework/components/process.hpp"

#include <linux/close_range.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "framework/acl/framework_manifests.hpp"
#include "framework/app/app.hpp"
#include "framework/core/log.hpp"
#include "framework/ipc/page_scripts.hpp"

namespace fw {
namespace {

// The processes this one started (the engine's web and network processes, their sandboxes).
std::vector<pid_t> child_processes() {
  std::vector<pid_t> children;
  const pid_t self = ::getpid();
  std::error_code failed;
  // With the error_code overload, a /proc that cannot be opened yields an empty list instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
    const std::string name = entry.path().filename().string();
    // Only all-digit entries are processes; entries such as "self" are skipped.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process that ended between listing and reading has no stat line left and is skipped.
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    if (parent == self) children.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

// Ends and reaps this run's child processes. The exec keeps the process id, so children left
// behind would stay unreaped (zombies) for the whole of the next run.
void end_child_processes() {
  auto children = child_processes();
  // All children get SIGTERM first so that they can end side by side under one shared deadline.
  for (pid_t child : children) ::kill(child, SIGTERM);
  // The 2 seconds are shared by all children: once the deadline has passed, each child still
  // running is killed without further grace.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (pid_t child : children) {
    // WNOHANG gives 0 while the child still runs; a reaped child or an error both end the wait.
    while (::waitpid(child, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

void exec_program(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // An empty cmdline still gives execv an argv[0]: the program path itself.
  if (argv.empty()) argv.push_back(const_cast<char*>(program.c_str()));
  argv.push_back(nullptr);
  end_child_processes();
  // Descriptors this run opened (its lock files, sockets, the web processes' channels) must
  // not outlive it in the new program: marked close-on-exec, they end with the exec.
  (void)::close_range(3, UINT_MAX, CLOSE_RANGE_CLOEXEC);
  ::execv(program.c_str(), argv.data());
  // execv returns only on failure; the process then carries on in this run.
  log::error("starting " + program.string() + " again failed: " + std::strerror(errno));
}

}  // namespace

ProcessComponent::ProcessComponent() : relaunch_(exec_program) {}

ProcessComponent::ProcessComponent(Relaunch relaunch) : relaunch_(std::move(relaunch)) {}

Result<> ProcessComponent::initialize(App&) {
  // An empty path, meaning /proc/self/exe could not be read, turns restart into a plain exit.
  program_ = current_program();
  arguments_ = current_arguments();
  return {};
}

std::filesystem::path ProcessComponent::current_program() {
  std::error_code failed;
  auto path = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? std::filesystem::path() : path;
}

std::vector<std::string> ProcessComponent::current_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

void ProcessComponent::restart(App& app) {
  // Set before the exit so that whoever runs after the event loop can ask restart_requested.
  restart_requested_.store(true);
  if (relaunch_ && !program_.empty()) {
    // The lambda holds its own copies of the launcher, path and arguments, so it does not read
    // this component's members when it runs after teardown.
    app.after_teardown([relaunch = relaunch_, program = program_, arguments = arguments_] {
      relaunch(program, arguments);
    });
  }
  app.exit(0);
}

std::vector<ipc::Command> ProcessComponent::commands() {
  using ipc::command;
  using ipc::CommandReply;
  using ipc::Runs;
  return {
      command("exit", Runs::UiThread, {"code"},
              [](App& app, nlohmann::json code) -> CommandReply {
                // Both signed and unsigned JSON integers pass is_number_integer; the range test
                // keeps the value within int, so 3000000000 is refused and -1 is accepted.
                if (!code.is_number_integer() || code.get<int64_t>() < INT_MIN ||
                    code.get<int64_t>() > INT_MAX) {
                  return std::unexpected(ipc::argument_error("exit", "code", "expected an i32"));
                }
                app.exit(static_cast<int>(code.get<int64_t>()));
                return nullptr;
              }),
      command("restart", Runs::UiThread, [this](App& app) { restart(app); }),
  };
}

std::optional<std::string> ProcessComponent::page_script() const {
  return ipc::component_page_script(name());
}

const acl::ManifestData* ProcessComponent::manifest() const {
  return acl::find_framework_manifest(name());
}

void restart_app(App& app) {
  // dynamic_cast yields null for a component named "process" that is of another type, which then
  // takes the plain exit.
  if (auto* process = dynamic_cast<ProcessComponent*>(app.component("process"))) {
    process->restart(app);
  } else {
    app.exit(0);
  }
}

}  // namespace fw
