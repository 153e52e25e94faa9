#pragma once
// Objects that pages hold by number (a release a check found, with its downloaded package) until
// they close them with `plugin:resources|close`. A number names one object of one type: asking
// for it as another type finds nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>

namespace fw {

class ResourceTable {
 public:
  template <class T>
  uint32_t add(std::shared_ptr<T> resource) {
    return add_erased(std::type_index(typeid(T)), std::move(resource));
  }

  template <class T>
  std::shared_ptr<T> get(uint32_t rid) const {
    return std::static_pointer_cast<T>(find(std::type_index(typeid(T)), rid));
  }

  // Drops the table's hold; false when there is no such resource.
  bool close(uint32_t rid);

 private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<void> resource;
  };
  uint32_t add_erased(std::type_index type, std::shared_ptr<void> resource);
  std::shared_ptr<void> find(std::type_index type, uint32_t rid) const;

  mutable std::mutex mutex_;
  uint32_t next_rid_ = 1;
  std::map<uint32_t, Entry> entries_;
};

}  // namespace fw
