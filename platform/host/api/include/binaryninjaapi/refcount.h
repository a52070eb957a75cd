#pragma once
// Counted references for API objects. Every API object that stands for a core object holds one
// core reference to it for its whole life; Ref<T> counts references to the API object itself.
#include <atomic>
#include <cstddef>
#include <utility>

namespace BinaryNinja {

class Counted {
public:
  Counted() = default;
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  virtual ~Counted() = default;

  void AddRef() const { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() const {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

private:
  mutable std::atomic<size_t> refs_{0};
};

template <typename T>
class Ref {
public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <typename U>
  Ref(const Ref<U>& o) : Ref(o.GetPtr()) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() {
    if (p_) p_->Release();
  }

  T* GetPtr() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  operator T*() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator!() const { return p_ == nullptr; }
  bool operator==(const Ref& o) const { return p_ == o.p_; }
  bool operator==(const T* o) const { return p_ == o; }
  bool operator<(const Ref& o) const { return p_ < o.p_; }

private:
  T* p_ = nullptr;
};

// Base of the API classes that wrap a core handle. `AddCoreRef` and `FreeCoreRef` are the core's
// BNNew...Reference and BNFree... functions for the handle's type.
template <typename Handle, Handle* (*AddCoreRef)(Handle*), void (*FreeCoreRef)(Handle*)>
class CoreObject : public Counted {
public:
  // Takes over one core reference the caller already holds.
  explicit CoreObject(Handle* handle) : handle_(handle) {}
  ~CoreObject() override {
    if (handle_) FreeCoreRef(handle_);
  }

  Handle* GetObject() const { return handle_; }
  static Handle* GetObject(const CoreObject* o) { return o ? o->handle_ : nullptr; }
  // A new core reference, for handing the object to the core.
  Handle* NewCoreReference() const { return handle_ ? AddCoreRef(handle_) : nullptr; }

protected:
  Handle* handle_;
};

}  // namespace BinaryNinja
