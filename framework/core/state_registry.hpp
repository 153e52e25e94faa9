#pragma once
// Application-lifetime values looked up by type. Registered values are never removed, so a
// reference handed out stays valid until the application ends.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace fw {

class StateRegistry {
 public:
  // False when a value of this type is already registered (the first one stays).
  template <class T>
  bool manage(T value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = values_.try_emplace(typeid(T), nullptr);
    if (inserted) it->second = std::make_shared<T>(std::move(value));
    return inserted;
  }

  template <class T, class... Args>
  bool emplace(Args&&... args) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = values_.try_emplace(typeid(T), nullptr);
    if (inserted) it->second = std::make_shared<T>(std::forward<Args>(args)...);
    return inserted;
  }

  template <class T>
  T* try_get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(typeid(T));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace fw
