// The shipped programs as Windows sees them: the version texts that
// Explorer's Details tab shows, and the manifest the loader reads.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// Cuts the running executable's own path after its last separator and appends the name:
// C:\out\tests.exe and Quorvel.exe give C:\out\Quorvel.exe. The programs must therefore lie in the
// test's folder. Without a separator, npos + 1 wraps to 0 and the bare name is returned.
std::wstring BesideMe(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

// Widens char by char with no code page conversion, which suits plain ASCII such as a version
// number.
std::wstring Wide(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

// The version resource of a program, read the way Explorer reads it: the
// first translation's string table.
class VersionInfo {
public:
    // Failure does not throw: block_ stays empty, and Read() reports it.
    explicit VersionInfo(const std::wstring& path) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        if (size == 0) return;
        data_.resize(size);
        if (!GetFileVersionInfoW(path.c_str(), 0, size, data_.data())) {
            data_.clear();
            return;
        }
        struct Translation {
            WORD language, codePage;
        };
        Translation* translations = nullptr;
        UINT length = 0;
        // The query yields a pointer into data_, so nothing is freed here. The length is in bytes
        // and must cover one whole entry before translations[0] is read.
        if (VerQueryValueW(data_.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                           &length) &&
            length >= sizeof(Translation)) {
            wchar_t block[64];
            // Language 0x0409 with code page 0x04b0 gives \StringFileInfo\040904b0\, to which
            // Text() appends the field's name.
            swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translations[0].language, translations[0].codePage);
            block_ = block;
        }
    }

    // Must be true before Text() is called, which needs both the loaded data and the table's
    // prefix.
    bool Read() const { return !data_.empty() && !block_.empty(); }

    // A missing field gives nullopt, while a present but blank one gives an empty string. The
    // result is a copy, so it outlives data_.
    std::optional<std::wstring> Text(const wchar_t* name) const {
        wchar_t* text = nullptr;
        UINT length = 0;
        const std::wstring key = block_ + name;
        if (!VerQueryValueW(data_.data(), key.c_str(), reinterpret_cast<void**>(&text), &length) || !text) {
            return std::nullopt;
        }
        return std::wstring(text);
    }

    std::optional<VS_FIXEDFILEINFO> Fixed() const {
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data_.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
            length < sizeof *fixed) {
            return std::nullopt;
        }
        return *fixed;
    }

private:
    std::vector<unsigned char> data_;
    std::wstring block_;
};

// The manifest a program carries as resource 1 of type RT_MANIFEST.
std::string ManifestOf(const std::wstring& path) {
    // Maps the program as data only: none of its code runs and its imports are not resolved.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return {};
    std::string text;
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        const DWORD size = SizeofResource(module, found);
        if (HGLOBAL loaded = LoadResource(module, found)) {
            // Resource bytes carry no terminator, so the size is passed along. The copy must
            // happen before FreeLibrary unmaps them.
            if (const void* bytes = LockResource(loaded)) text.assign(static_cast<const char*>(bytes), size);
        }
    }
    FreeLibrary(module);
    return text;
}

// The text of the first element with this name, or nullopt.
std::optional<std::string> Element(const std::string& xml, const std::string& name) {
    // The tag is sought without its closing bracket so that attributes may follow: <a
    // x="1">true</a> gives "true". White space inside the element is kept.
    const std::size_t open = xml.find("<" + name);
    if (open == std::string::npos) return std::nullopt;
    const std::size_t start = xml.find('>', open);
    const std::size_t end = xml.find("</" + name + ">", open);
    // In <a</a> the first '>' belongs to the closing tag, so end is 2 and start 5; the subtraction
    // below would wrap around.
    if (start == std::string::npos || end == std::string::npos || end < start) return std::nullopt;
    return xml.substr(start + 1, end - start - 1);
}

constexpr const wchar_t* kPrograms[] = {L"Quorvel.exe", L"quorvel-report.exe"};

TEST(ShippedPrograms, CarryTheVersionTextsOfTheProduct) {
    const std::wstring version = Wide(QUORVEL_EXPECTED_VERSION);
    for (const wchar_t* program : kPrograms) {
        SCOPED_TRACE(testing::Message() << "program " << std::string(program, program + wcslen(program)));
        const VersionInfo info(BesideMe(program));
        // Stops the whole test, so a failure on the first program leaves the second unchecked.
        ASSERT_TRUE(info.Read());
        for (const wchar_t* field : {L"CompanyName", L"FileDescription", L"LegalCopyright"}) {
            const auto text = info.Text(field);
            ASSERT_TRUE(text.has_value()) << "no " << std::string(field, field + wcslen(field));
            EXPECT_FALSE(text->empty());
        }
        EXPECT_EQ(info.Text(L"ProductName"), std::optional<std::wstring>(L"Quorvel"));
        EXPECT_EQ(info.Text(L"ProductVersion"), std::optional<std::wstring>(version));
        EXPECT_EQ(info.Text(L"FileVersion"), std::optional<std::wstring>(version));
        EXPECT_EQ(info.Text(L"OriginalFilename"), std::optional<std::wstring>(program));

        // The numeric version says the same as the texts.
        const auto fixed = info.Fixed();
        ASSERT_TRUE(fixed.has_value());
        wchar_t numeric[64];
        // Each DWORD packs two 16-bit parts, high word first: 0x00010002 and 0x00030000 print as
        // 1.2.3.0. The expected version must therefore have four parts, without leading zeros.
        swprintf(numeric, 64, L"%u.%u.%u.%u", HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                 HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));
        EXPECT_EQ(std::wstring(numeric), version);
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    }
}

TEST(ShippedPrograms, RunAsTheInvokerAndAcceptLongPaths) {
    for (const wchar_t* program : kPrograms) {
        SCOPED_TRACE(testing::Message() << "program " << std::string(program, program + wcslen(program)));
        const std::string manifest = ManifestOf(BesideMe(program));
        ASSERT_FALSE(manifest.empty()) << "no manifest resource";
        const std::size_t level = manifest.find("<requestedExecutionLevel");
        ASSERT_NE(level, std::string::npos);
        // Searching from the element's offset ignores any earlier match in the manifest.
        EXPECT_NE(manifest.find("level=\"asInvoker\"", level), std::string::npos);
        EXPECT_EQ(Element(manifest, "longPathAware"), std::optional<std::string>("true"));
    }
}

}  // namespace
