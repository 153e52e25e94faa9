// One start of a program that uses the single-instance hand-over alone.
//   single_instance_peer <directory> <timeout ms> <record file> [arguments...]
// Hands its arguments (its own path first) to the instance running in <directory> and ends
// with 0, or becomes that instance: it writes "listening" to standard output, appends each
// start it is handed to <record file> (working directory and arguments, tab-separated, one
// line each) and runs until it is terminated. A failed hand-over ends with 3 and the reason on
// standard error.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "framework/components/single_instance.hpp"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  // Blocked before any thread starts, so that only sigwait below receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::filesystem::path dir = argv[1];
  std::chrono::milliseconds timeout(std::stoi(argv[2]));
  std::string record = argv[3];
  fw::SecondStart me;
  me.arguments.push_back(argv[0]);
  for (int i = 4; i < argc; ++i) me.arguments.push_back(argv[i]);
  me.working_directory = std::filesystem::current_path().string();

  auto claimed = fw::single_instance::claim(dir, me, timeout);
  if (!claimed) {
    std::cerr << claimed.error().message << std::endl;
    return 3;
  }
  if (std::holds_alternative<fw::single_instance::HandedOver>(*claimed)) return 0;

  auto& server = std::get<std::unique_ptr<fw::single_instance::Server>>(*claimed);
  std::mutex mutex;
  auto started = server->start([&](fw::SecondStart start, auto acknowledge) {
    {
      std::lock_guard lock(mutex);
      std::ofstream out(record, std::ios::app);
      out << start.working_directory;
      for (const auto& argument : start.arguments) out << '\t' << argument;
      out << '\n';
    }
    acknowledge();
  });
  if (!started) return 4;
  std::cout << "listening" << std::endl;
  int received = 0;
  sigwait(&signals, &received);
  server->stop();
  return 0;
}
