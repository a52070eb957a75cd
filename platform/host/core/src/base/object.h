#pragma once
// Counted objects behind the core's opaque handles. A new object starts with one reference, owned
// by whoever created it; BNNew...Reference adds one, BNFree... drops one.
#include <atomic>
#include <cstdint>
#include <utility>

namespace bncore {

class Object {
public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  void add_ref() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

private:
  std::atomic<uint64_t> refs_{1};
};

// An owning pointer to a counted object.
template <typename T>
class Rc {
public:
  Rc() = default;
  Rc(std::nullptr_t) {}
  // Takes over the reference the caller holds (e.g. a freshly created object).
  static Rc adopt(T* p) {
    Rc r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  static Rc retain(T* p) {
    if (p) p->add_ref();
    return adopt(p);
  }
  Rc(const Rc& o) : p_(o.p_) {
    if (p_) p_->add_ref();
  }
  Rc(Rc&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <typename U>
  Rc(const Rc<U>& o) : p_(o.get()) {
    if (p_) p_->add_ref();
  }
  Rc& operator=(Rc o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Rc() {
    if (p_) p_->release();
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const Rc& o) const { return p_ == o.p_; }
  // Hands a new reference to a C caller.
  T* share() const {
    if (p_) p_->add_ref();
    return p_;
  }
  // Gives up ownership without releasing.
  T* leak() { return std::exchange(p_, nullptr); }

private:
  T* p_ = nullptr;
};

template <typename T, typename... Args>
Rc<T> make(Args&&... args) {
  return Rc<T>::adopt(new T(std::forward<Args>(args)...));
}

}  // namespace bncore
