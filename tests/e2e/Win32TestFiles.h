// Small file helpers for the Windows tests: a scratch folder that removes
// itself, whole-file reads and writes, folder listings.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorvel::win32::testfiles {

// Lets tests name files in UTF-8 while the wide-character Win32 calls do the work: paths are
// widened on the way in, and names found on disk are narrowed on the way out. The free functions
// keep no state between calls and close their handles before returning. A scratch folder object
// creates its directory when constructed and deletes the tree under it when destroyed, so files
// inside must be closed before it goes out of scope.
inline std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The length is passed explicitly, so n counts no terminator: the two UTF-8 bytes of "é" give
    // n = 1.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

inline std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

inline bool Exists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::string ReadBytes(const std::string& path) {
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // Any failure to open gives this text, including a file another handle holds open for writing;
    // an empty file gives an empty string instead.
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

// Names in a folder, sorted, without "." and "..".
inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((Wide(folder) + L"\\*").c_str(), &data);
    // A folder that cannot be listed looks the same as an empty one.
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(Narrow(name));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    // Sorted by UTF-8 bytes, not by locale: "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

class ScratchFolder {
public:
    ScratchFolder() {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, temp);
        static unsigned counter = 0;
        for (;;) {
            path_ = Narrow(temp) + "quorvel-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(++counter);
            // Creation fails on a name that exists, so a folder left by an earlier process with
            // the same id only moves the counter on.
            if (CreateDirectoryW(Wide(path_).c_str(), nullptr)) break;
        }
    }
    ~ScratchFolder() { Remove(Wide(path_)); }
    // Two copies would both delete the same folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string Path(const std::string& name) const { return path_ + "\\" + name; }

private:
    static void Remove(const std::wstring& folder) {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = data.cFileName;
                // In a do-while, continue still evaluates the condition, so the search advances.
                if (name == L"." || name == L"..") continue;
                const std::wstring full = folder + L"\\" + name;
                // DeleteFileW refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    Remove(full);
                } else {
                    DeleteFileW(full.c_str());
                }
            } while (FindNextFileW(find, &data));
            // An open search handle would keep the folder from being removed below.
            FindClose(find);
        }
        // Succeeds only on an empty folder, hence the contents go first.
        RemoveDirectoryW(folder.c_str());
    }

    std::string path_;
};

}  // namespace quorvel::win32::testfiles
