// What the Save command relies on from the save dialog, run against every
// implementation: the path the user chose comes back, a name typed without
// an extension gets one, and Cancel is error 32755 only when CancelError
// asks for it, leaving FileName as it was.
//
// An implementation takes part through an environment class Env with
//   Env();
//   bool Ready() const;                 false: no dialog can be shown here
//   ISaveDialog& Dialog();              a fresh dialog, nothing set
//   std::string Path(std::string_view name);
//                                       a full path of that name in a folder
//                                       that exists
//   Status Show(const DialogAnswer&);   ShowSave, answered as a user would
// then: INSTANTIATE_TYPED_TEST_SUITE_P(Sim, SaveDialogContract, SimSaveDialogEnv);
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>

#include "platform/SaveDialog.h"

namespace quorvel::contract {

// What the user does in the dialog: types a name and presses Save, or cancels.
struct DialogAnswer {
    bool cancel = false;
    std::string typed;  // the full path typed (Save only)
};

inline constexpr const char* kSaveTitle = "Save Computer Information";

template <class Env>
class SaveDialogContract : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = std::make_unique<Env>();
        if (!env_->Ready()) GTEST_SKIP() << "no dialog can be shown here";
    }

    Env& env() { return *env_; }
    ISaveDialog& dialog() { return env_->Dialog(); }

    // The settings the Save command writes, in its order.
    void Configure(bool cancelError, std::string_view fileName) {
        dialog().SetCancelError(cancelError);
        dialog().SetDefaultExt("TXT");
        dialog().SetDialogTitle(kSaveTitle);
        dialog().SetFileName(fileName);
        dialog().SetFilter("Text (*.txt)|*.txt");
        dialog().SetFilterIndex(1);
        dialog().SetFlags(2656258);
        dialog().SetInitDir(env_->Path(""));
    }

    static std::string Upper(std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return s;
    }

private:
    std::unique_ptr<Env> env_;
};
TYPED_TEST_SUITE_P(SaveDialogContract);

TYPED_TEST_P(SaveDialogContract, SaveReturnsThePathTheUserChose) {
    this->Configure(true, "C:\\[Local Computer].TXT");
    for (const char* name : {"chosen.txt", "ADMIN01.TXT", "Caf\xC3\xA9 report.txt"}) {
        SCOPED_TRACE(name);
        const std::string typed = this->env().Path(name);
        const Status shown = this->env().Show(DialogAnswer{false, typed});
        ASSERT_TRUE(shown.ok()) << shown.error().number << " " << shown.error().description;
        EXPECT_EQ(this->dialog().FileName(), typed);
    }
}

TYPED_TEST_P(SaveDialogContract, ANameWithoutExtensionGetsTheTextExtension) {
    this->Configure(true, "");
    const std::string typed = this->env().Path("report");
    const Status shown = this->env().Show(DialogAnswer{false, typed});
    ASSERT_TRUE(shown.ok()) << shown.error().number << " " << shown.error().description;
    // The dialog may append the filter's extension in its own case.
    EXPECT_EQ(this->Upper(this->dialog().FileName()), this->Upper(typed + ".txt"));
}

TYPED_TEST_P(SaveDialogContract, CancelIsError32755OnlyWhenCancelErrorIsSet) {
    for (const bool cancelError : {true, false}) {
        SCOPED_TRACE(cancelError);
        this->Configure(cancelError, "C:\\PROPOSED.TXT");
        const Status shown = this->env().Show(DialogAnswer{true, {}});
        EXPECT_EQ(shown.ok(), !cancelError);
        if (!shown.ok()) {
            EXPECT_EQ(shown.error().number, 32755);
            EXPECT_EQ(shown.error().description, "Cancel was selected.");
            EXPECT_EQ(shown.error().source, "CommonDialog");
        }
        EXPECT_EQ(this->dialog().FileName(), "C:\\PROPOSED.TXT") << "a cancelled dialog keeps FileName";
    }
}

TYPED_TEST_P(SaveDialogContract, ACancelAfterASaveKeepsTheSavedPath) {
    this->Configure(true, "C:\\PROPOSED.TXT");
    const std::string typed = this->env().Path("first.txt");
    ASSERT_TRUE(this->env().Show(DialogAnswer{false, typed}).ok());
    ASSERT_FALSE(this->env().Show(DialogAnswer{true, {}}).ok());
    EXPECT_EQ(this->dialog().FileName(), typed);
}

REGISTER_TYPED_TEST_SUITE_P(SaveDialogContract, SaveReturnsThePathTheUserChose,
                            ANameWithoutExtensionGetsTheTextExtension, CancelIsError32755OnlyWhenCancelErrorIsSet,
                            ACancelAfterASaveKeepsTheSavedPath);

}  // namespace quorvel::contract
