#pragma once
// The tray menu items that follow the call state.

#include <string>

namespace velmor {

struct TrayItems {
  std::string mudo;
  std::string surdo;
  std::string sair_chamada;
};

}  // namespace velmor
