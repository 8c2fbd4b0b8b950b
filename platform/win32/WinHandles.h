// Owners for the system's handles: each closes its handle once, on every
// path out of the scope that holds it. Only Win32 sources include this header.
#pragma once

#include <windows.h>

#include <utility>

namespace quorvel::win32 {

// Traits: `Handle`, `Invalid()` and `Close(h)` (true when the system closed it).
template <class Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle h) : h_(h) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) Reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    bool valid() const { return h_ != Traits::Invalid(); }
    explicit operator bool() const { return valid(); }
    Handle get() const { return h_; }
    Handle release() { return std::exchange(h_, Traits::Invalid()); }
    // Closes now; false (GetLastError set) when the system could not.
    bool Close() { return !valid() || Traits::Close(release()); }
    void Reset(Handle h = Traits::Invalid()) {
        if (valid()) Traits::Close(h_);
        h_ = h;
    }

private:
    Handle h_ = Traits::Invalid();
};

struct FileHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Close(Handle h) { return CloseHandle(h) != FALSE; }
};
// CreateFileW's handles (INVALID_HANDLE_VALUE for none).
using FileHandle = UniqueHandle<FileHandleTraits>;

struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return nullptr; }
    static bool Close(Handle h) { return CloseHandle(h) != FALSE; }
};
// Threads, processes, pipes and events (null for none).
using KernelHandle = UniqueHandle<KernelHandleTraits>;

struct FindHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Close(Handle h) { return FindClose(h) != FALSE; }
};
// FindFirstFileW's handles.
using FindHandle = UniqueHandle<FindHandleTraits>;

struct ModuleHandleTraits {
    using Handle = HMODULE;
    static Handle Invalid() { return nullptr; }
    static bool Close(Handle h) { return FreeLibrary(h) != FALSE; }
};
// LoadLibraryExW's modules (a message table loaded as data).
using ModuleHandle = UniqueHandle<ModuleHandleTraits>;

struct FontHandleTraits {
    using Handle = HFONT;
    static Handle Invalid() { return nullptr; }
    static bool Close(Handle h) { return DeleteObject(h) != FALSE; }
};
// A font made for us (CreateFontW, CreateFontIndirectW); never a stock font.
using FontHandle = UniqueHandle<FontHandleTraits>;

struct DeviceContextTraits {
    using Handle = HDC;
    static Handle Invalid() { return nullptr; }
    static bool Close(Handle h) { return DeleteDC(h) != FALSE; }
};
// A device context made by CreateDCW.
using DeviceContext = UniqueHandle<DeviceContextTraits>;

// A window's device context (GetDC), released to that window.
class WindowDC {
public:
    explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDC() {
        if (dc_ != nullptr) ReleaseDC(window_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    explicit operator bool() const { return dc_ != nullptr; }
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// An object selected into a device context; what it replaced goes back in
// when this goes. The object must outlive the selection.
class Selection {
public:
    Selection() = default;
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {
        if (previous_ == HGDI_ERROR) previous_ = nullptr;
    }
    ~Selection() { Restore(); }
    Selection(Selection&& other) noexcept
        : dc_(std::exchange(other.dc_, nullptr)), previous_(std::exchange(other.previous_, nullptr)) {}
    Selection& operator=(Selection&& other) noexcept {
        if (this != &other) {
            Restore();
            dc_ = std::exchange(other.dc_, nullptr);
            previous_ = std::exchange(other.previous_, nullptr);
        }
        return *this;
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    // False when the object could not be selected.
    explicit operator bool() const { return previous_ != nullptr; }
    // What was selected before.
    HGDIOBJ previous() const { return previous_; }

private:
    void Restore() {
        if (previous_ != nullptr) SelectObject(dc_, std::exchange(previous_, nullptr));
    }

    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

}  // namespace quorvel::win32
