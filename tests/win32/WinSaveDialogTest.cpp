// The real save dialog (Wine's Explorer-style GetSaveFileNameW under Xvfb),
// answered by a helper thread as a user would: the settings reach the
// dialog's own controls (the proposed name in its box, the initial folder
// for a bare name). What every save dialog does is the contract's
// (tests/platform/SaveDialogContract.h).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/win32/WinUi.h"
#include "tests/win32/Win32TestFiles.h"

namespace quorvel::win32 {
namespace {

constexpr const char* kTitle = "Save Computer Information";

// What the helper thread does with the dialog once it appears.
struct Answer {
    std::wstring type;  // put into the file-name box, then Save is pressed
    bool found = false;
    std::wstring shownName{};  // the file-name box's text when the dialog came up
};

HWND FileNameControl(HWND dlg) {
    HWND control = GetDlgItem(dlg, 0x47c);
    return control != nullptr ? control : GetDlgItem(dlg, 0x480);
}

DWORD WINAPI AnswerDialog(void* param) {
    auto& answer = *static_cast<Answer*>(param);
    const ULONGLONG end = GetTickCount64() + 30000;
    HWND dlg = nullptr;
    while (dlg == nullptr && GetTickCount64() < end) {
        dlg = FindWindowW(L"#32770", Widen(kTitle).c_str());
        if (dlg == nullptr || FileNameControl(dlg) == nullptr || !IsWindowVisible(dlg)) {
            dlg = nullptr;
            Sleep(50);
        }
    }
    if (dlg == nullptr) return 1;
    answer.found = true;
    HWND name = FileNameControl(dlg);
    wchar_t shown[1024] = {};
    SendMessageW(name, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(shown));
    answer.shownName = shown;
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(answer.type.c_str()));
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return 0;
}

class SaveDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display for the dialog";
    }

    // The settings the Save command writes, in its order.
    void Configure(bool cancelError, const std::string& fileName) {
        dialog->SetCancelError(cancelError);
        dialog->SetDefaultExt("TXT");
        dialog->SetDialogTitle(kTitle);
        dialog->SetFileName(fileName);
        dialog->SetFilter("Text (*.txt)|*.txt");
        dialog->SetFilterIndex(1);
        dialog->SetFlags(2656258);
        dialog->SetInitDir(dir.path());
    }

    Status Show(Answer& answer) {
        const KernelHandle thread(CreateThread(nullptr, 0, AnswerDialog, &answer, 0, nullptr));
        const Status result = dialog->ShowSave();
        WaitForSingleObject(thread.get(), 30000);
        return result;
    }

    testfiles::ScratchFolder dir;
    std::unique_ptr<ISaveDialog> dialog = CreateSaveDialog(nullptr);
};

TEST_F(SaveDialogTest, ConfirmedReturnsThePathTheUserTyped) {
    Configure(true, "C:\\[Local Computer].TXT");
    const std::string typed = dir.Path("chosen.txt");
    Answer answer{Widen(typed)};
    const Status result = Show(answer);
    ASSERT_TRUE(answer.found) << "no dialog titled " << kTitle;
    ASSERT_TRUE(result.ok()) << result.error().number << " " << result.error().description;
    EXPECT_EQ(dialog->FileName(), typed);
    // The proposed name was shown in the box (the dialog may show the name alone).
    EXPECT_NE(Narrow(answer.shownName).find("[Local Computer].TXT"), std::string::npos)
        << Narrow(answer.shownName);
}

TEST_F(SaveDialogTest, ANameWithoutExtensionIsSavedInTheInitialFolderWithTxt) {
    Configure(true, "");
    Answer answer{L"report"};
    const Status result = Show(answer);
    ASSERT_TRUE(answer.found);
    ASSERT_TRUE(result.ok());
    const std::string name = dialog->FileName();
    const std::string expected = dir.Path("report.");
    ASSERT_EQ(name.size(), expected.size() + 3) << name;
    EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(), -1,
                             (expected + "txt").c_str(), -1),
              CSTR_EQUAL)
        << name;
}

}  // namespace
}  // namespace quorvel::win32
