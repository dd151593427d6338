#pragma once

#include <memory>
#include <stdexcept>
#include <utility>

namespace fw {

// Raised when code uses a nil object reference, as the game's own code may
// (a thread that was never made, a picture that did not load).
class NilObjectException : public std::runtime_error {
public:
    NilObjectException() : std::runtime_error("NilObjectException: a nil object was used") {}
};

// A counted reference to a framework or game object. Like shared_ptr, but
// dereferencing nil throws NilObjectException instead of crashing.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(std::shared_ptr<T> p) : ptr_(std::move(p)) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : ptr_(other.shared()) {}

    T* operator->() const { return &deref(); }
    T& operator*() const { return deref(); }

    explicit operator bool() const { return ptr_ != nullptr; }
    bool IsNil() const { return ptr_ == nullptr; }
    T* get() const { return ptr_.get(); }
    const std::shared_ptr<T>& shared() const { return ptr_; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.ptr_ == b.ptr_; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.ptr_ == nullptr; }

private:
    T& deref() const {
        if (!ptr_) throw NilObjectException();
        return *ptr_;
    }
    std::shared_ptr<T> ptr_;
};

// New<T>(args...) makes a counted object; it lives as long as a Ref holds
// it, so objects shared by windows, controls and handlers need no owner.
template <typename T, typename... Args>
Ref<T> New(Args&&... args) {
    return Ref<T>(std::make_shared<T>(std::forward<Args>(args)...));
}

// Downcast of a reference; nil when the object is of another class.
template <typename T, typename U>
Ref<T> RefCast(const Ref<U>& r) {
    return Ref<T>(std::dynamic_pointer_cast<T>(r.shared()));
}

}  // namespace fw
