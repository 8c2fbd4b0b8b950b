// Small file helpers for the Windows tests: a scratch folder that removes
// itself, whole-file reads and writes, folder listings.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/WinHandles.h"
#include "platform/win32/WinUtf16.h"

namespace quorvel::win32::testfiles {

// True for folders as well as files.
inline bool Exists(const std::string& path) {
    return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Gives "<missing>" whenever the file cannot be opened, whatever the reason, so that a comparison
// in a test shows it; an empty file gives an empty string.
inline std::string ReadBytes(const std::string& path) {
    // Shared as a reader of a log that is being written shares it.
    const FileHandle h(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return "<missing>";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

// Replaces what the file held, and lets nobody else open it during the write. If the file cannot
// be opened nothing is written and the caller is not told.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
    const FileHandle h(CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return;
    DWORD written = 0;
    WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Names in a folder, sorted, without "." and "..".
inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    const FindHandle find(FindFirstFileW((Widen(folder) + L"\\*").c_str(), &data));
    // A folder that is missing gives the same empty list as one with nothing in it.
    if (!find) return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(Narrow(name));
    } while (FindNextFileW(find.get(), &data));
    // The order is by bytes, not by the locale, so "Zeta.txt" comes before "alpha.txt".
    std::sort(names.begin(), names.end());
    return names;
}

// Removes a folder and all it holds, read-only files too.
inline void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    if (const FindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &data)); find) {
        do {
            const std::wstring name = data.cFileName;
            // Following these would recurse into the same folder again, or into its parent.
            if (name == L"." || name == L"..") continue;
            const std::wstring full = folder + L"\\" + name;
            // DeleteFileW refuses a read-only file, so the attributes are reset first. The folder
            // test below still works, as data holds the attributes found by the search.
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(find.get(), &data));
    }
    // Works only on an empty folder, so it comes after the loop, with find already out of scope.
    RemoveDirectoryW(folder.c_str());
}

// Owns one new folder under the user's temporary folder. It cannot be copied, since each copy
// would remove the same folder when destroyed.
class ScratchFolder {
public:
    ScratchFolder() {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, temp);
        // Shared by all scratch folders of the process, so several can exist at once: in process
        // 1234 the first is quorvel-test-1234-1, the next quorvel-test-1234-2. A name that is
        // already taken makes CreateDirectoryW fail, and the loop goes on to the next number.
        static unsigned counter = 0;
        for (;;) {
            path_ = Narrow(temp) + "quorvel-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(++counter);
            if (CreateDirectoryW(Widen(path_).c_str(), nullptr)) break;
        }
    }
    ~ScratchFolder() { RemoveTree(Widen(path_)); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string Path(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

}  // namespace quorvel::win32::testfiles
