#pragma once
// A GError's text, freeing the error.

#include <glib.h>

#include <string>

namespace fw::glib {

inline std::string take_error_message(GError* error) {
  std::string message = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return message;
}

}  // namespace fw::glib
