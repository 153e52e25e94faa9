#pragma once
// One release the update server offers for this machine, as the updater's check found it: what
// is announced (the version) and what a download and an install need.

#include <string>

namespace fw {

struct UpdateRecord {
  std::string version;
  // The running version the release was found newer than.
  std::string current_version;
  std::string notes;
  std::string pub_date;
  // The manifest's platform key ("linux-x86_64").
  std::string target;
  std::string url;
  // The whole minisign signature text of the package.
  std::string signature;
};

}  // namespace fw
