/*
 * Keeps secret bytes in one owned heap buffer and wipes that buffer's whole capacity before
 * letting go of it, be it on growth, on clearing or on move assignment.
 */
#include "platform/Account.h"

#include <cstring>
#include <utility>

#if !defined(_WIN32)
#include <string.h>  // explicit_bzero
#endif

namespace quorvel {

#if !defined(_WIN32)
// Windows's own is in platform/win32/WinSecret.cpp.
void WipeMemory(void* data, std::size_t size) {
    if (data != nullptr && size != 0) explicit_bzero(data, size);
}
#endif

// Size and capacity are zeroed along with the moved pointer; otherwise a later Append to the
// source would see room and copy into a null buffer.
Secret::Secret(Secret&& other) noexcept
    : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)), capacity_(std::exchange(other.capacity_, 0)) {}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        Clear();
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void Secret::Append(std::string_view bytes) {
    if (bytes.empty()) return;
    if (bytes.size() > capacity_ - size_) {
        // Grown by hand rather than by a std::vector, whose reallocation
        // would free the old bytes without wiping them.
        std::size_t capacity = capacity_ < 32 ? 32 : capacity_;
        while (capacity - size_ < bytes.size()) capacity *= 2;
        // With 30 bytes in a capacity of 32, appending 40 doubles it to 64 (34 free), then to 128
        // (98 free).
        auto grown = std::make_unique<char[]>(capacity);
        if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_);
        WipeMemory(data_.get(), capacity_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }
    std::memcpy(data_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

void Secret::Clear() {
    WipeMemory(data_.get(), capacity_);
    data_.reset();
    size_ = 0;
    capacity_ = 0;
}

}  // namespace quorvel
