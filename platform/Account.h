// Another account for the WMI connections to other computers: a user name
// and a password that has one owner, is never copied and is wiped when done.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel {

// Overwrites size bytes with zeros in a way the compiler may not drop as a
// dead store (SecureZeroMemory on Windows, explicit_bzero elsewhere).
void WipeMemory(void* data, std::size_t size);

// A password as UTF-8 bytes. Growing it wipes the buffer it leaves, and
// Clear and the destructor wipe the one it holds, so no copy stays behind in
// freed memory. Movable, so that a Result can hand it over; never copied.
class Secret {
public:
    Secret() = default;
    ~Secret() { Clear(); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;

    // The bytes, valid until the next Append or Clear. Read it where it is
    // needed; never keep it in a std::string.
    std::string_view View() const { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void Append(std::string_view bytes);
    void Clear();

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Whose rights a computer's WMI connection carries. The sweep passes none
// (nullptr) for the local computer: Windows refuses credentials there.
struct Account {
    std::string user;  // DOMAIN\user or user@domain
    const Secret* password = nullptr;
};

}  // namespace quorvel
