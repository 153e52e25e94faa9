#pragma once
// The tray menu items that follow the call state.

#include "framework/core/tray.hpp"

namespace velmor {

struct TrayItems {
  fw::MenuItem mudo;
  fw::MenuItem surdo;
  fw::MenuItem sair_chamada;
};

}  // namespace velmor
