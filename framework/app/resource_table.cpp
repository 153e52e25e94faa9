/*
 * Numbers resources from 1 upward under one mutex and keeps each with its type, so a lookup needs
 * both the right number and the right type.
 */
#include "framework/app/resource_table.hpp"

namespace fw {

uint32_t ResourceTable::add_erased(std::type_index type, std::shared_ptr<void> resource) {
  std::lock_guard lock(mutex_);
  const uint32_t rid = next_rid_++;
  entries_.emplace(rid, Entry{type, std::move(resource)});
  return rid;
}

std::shared_ptr<void> ResourceTable::find(std::type_index type, uint32_t rid) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(rid);
  if (it == entries_.end() || it->second.type != type) return nullptr;
  return it->second.resource;
}

bool ResourceTable::close(uint32_t rid) {
  // Declared before the lock, so it is destroyed after the lock, and the resource's destructor
  // runs outside the mutex.
  std::shared_ptr<void> released;  // freed after the lock is let go
  std::lock_guard lock(mutex_);
  auto it = entries_.find(rid);
  if (it == entries_.end()) return false;
  released = std::move(it->second.resource);
  entries_.erase(it);
  return true;
}

}  // namespace fw
