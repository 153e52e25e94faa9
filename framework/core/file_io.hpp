#pragma once
// Whole-file reads and writes that never throw and never leave half a file behind.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/result.hpp"

namespace fw {

// The file's bytes; none when it is missing, unreadable, not a regular file (a FIFO, a device,
// a directory) or longer than `max_bytes`. Never blocks on the kind of file it finds.
std::optional<std::string> read_whole_file(const std::filesystem::path& path, size_t max_bytes);

// Writes `content` to an unnamed file beside `path`, flushes it to disk, names it and renames it
// over `path`: readers see the old content or the new one, never a mix, and a writer killed
// before the rename leaves nothing behind. Creates the parent directories, and first removes
// temporaries of `path` that earlier writers left (see remove_stale_temporaries).
Result<> write_file_atomically(const std::filesystem::path& path, std::string_view content);

// Removes "<path>.tmp-<pid>-<number>" files beside `path` whose writer is gone (no such
// process) or that are too old to belong to a write still in progress. Other names are kept.
void remove_stale_temporaries(const std::filesystem::path& path);

}  // namespace fw
