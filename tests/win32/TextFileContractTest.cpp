// The report file contract against the real file layer, under Wine.
#include <windows.h>

#include "tests/platform/TextFileContract.h"

#include <algorithm>

#include "platform/win32/WinUi.h"
#include "tests/win32/Win32TestFiles.h"

namespace quorvel::contract {
namespace {

namespace files = win32::testfiles;

class WinTextFileEnv {
public:
    std::unique_ptr<ITextFiles> Files(TemporaryFileNames names = {}) {
        return win32::CreateTextFiles(std::move(names));
    }
    // Turns forward slashes into backslashes, so "a/b.txt" ends in \a\b.txt under the scratch
    // folder. Long depends on this, as Windows does not convert slashes in a path that starts with
    // \\?\.
    std::string Path(std::string_view relative) const {
        std::string path = folder_.Path(std::string(relative));
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }
    // A file that cannot be opened reads as "<missing>", an empty one as an empty string.
    std::string Read(std::string_view relative) const { return files::ReadBytes(Long(relative)); }
    void Write(std::string_view relative, std::string_view bytes) const {
        files::WriteBytes(Long(relative), std::string(bytes));
    }
    void MakeFolder(std::string_view relative) const {
        CreateDirectoryW(win32::Widen(Long(relative)).c_str(), nullptr);
    }
    // Either value replaces the file's whole attribute set instead of switching one bit.
    void SetReadOnly(std::string_view relative, bool readOnly) const {
        SetFileAttributesW(win32::Widen(Long(relative)).c_str(),
                           readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
    }
    std::vector<std::string> Entries() const { return files::FolderEntries(folder_.path()); }

private:
    // Names past the classic path limit need the long form.
    std::string Long(std::string_view relative) const { return "\\\\?\\" + Path(relative); }

    // Removed with all it holds when the environment is destroyed, files left read-only included.
    files::ScratchFolder folder_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, TextFileContract, WinTextFileEnv);

}  // namespace
}  // namespace quorvel::contract
