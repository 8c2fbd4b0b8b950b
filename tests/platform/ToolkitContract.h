// What the window's logic relies on from the toolkit, stated once and run
// against every implementation: the list boxes, the label, the message box
// and the screen's pointer.
//
// An implementation takes part through an environment class Env with
//   Env();                         a fresh window with empty lists
//   bool Ready() const;            false: the window could not be made
//   IFormView& View();
//   std::string Caption();         what lblLogonDomain shows now
//   int ShownPointer();            11 while the busy pointer shows, else 0
//   ShownMessage ShowMessage(prompt, buttons, title);
//                                  calls View().MsgBox, closes the box as a
//                                  user would and returns what it showed
// Include this header, define the Env, then instantiate the suites:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Sim, ListBoxContract, SimToolkitEnv);
// (and LabelContract, PointerContract, MessageBoxContract likewise).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Toolkit.h"

namespace quorvel::contract {

// What an Env read off a message box before closing it. An Env that leaves warningIcon untouched
// reports a box without the warning icon.
struct ShownMessage {
    std::string title;
    std::string text;
    bool warningIcon = false;
};

// Base of the suites below. Each test gets an Env of its own, so entries, a selection or a busy
// pointer set by one test cannot reach the next through the Env. The base depends on the template
// parameter, which is why the tests have to write this-> before env(), view() and Fill.
template <class Env>
class ToolkitFixture : public ::testing::Test {
protected:
    // Builds the Env here and not in a constructor because a fatal assertion in SetUp makes
    // GoogleTest skip the test body. A window that could not be made is therefore reported once,
    // and no test touches its view.
    void SetUp() override {
        env_ = std::make_unique<Env>();
        ASSERT_TRUE(env_->Ready()) << "the window could not be made";
    }
    // Runs even after SetUp has failed; resetting is harmless whether or not env_ holds an Env.
    void TearDown() override { env_.reset(); }

    // Dereferences env_ unchecked, so it may be used between SetUp and TearDown only.
    Env& env() { return *env_; }
    IFormView& view() { return env_->View(); }

    // Adds every text to the list; stops the test at the first failure.
    static void Fill(IListBox& list, const std::vector<std::string>& texts) {
        // ASSERT_TRUE leaves the enclosing function with a bare return, so Fill has to stay void.
        for (const std::string& text : texts) ASSERT_TRUE(list.AddItem(text).ok()) << text;
    }

private:
    std::unique_ptr<Env> env_;
};

// Compares all three fields without stopping, so one wrong error shows every mismatch at once. The
// source is fixed: each toolkit error checked through here must name "Quorvel", whichever
// implementation raised it.
inline void ExpectError(const Error& e, std::int32_t number, std::string_view description) {
    EXPECT_EQ(e.number, number);
    EXPECT_EQ(e.description, description);
    EXPECT_EQ(e.source, "Quorvel");
}

// ---- List box -----------------------------------------------------------

template <class Env>
class ListBoxContract : public ToolkitFixture<Env> {};
// Declares a suite whose Env types are supplied later. Its tests are patterns that run once the
// suite is registered below and a test program instantiates it with an Env.
TYPED_TEST_SUITE_P(ListBoxContract);

// The fourth line holds two-, three- and four-byte UTF-8 sequences, so an implementation that
// stores UTF-16 has to convert correctly both ways, surrogate pair included. "zeta" before "alpha"
// would change places in a sorted list.
TYPED_TEST_P(ListBoxContract, EntriesKeepTheOrderAndTextAdded) {
    // Neither list sorts; tabs, non-Latin text, an empty entry and the
    // report's ": " lines come back byte for byte.
    const std::vector<std::string> lines = {"zeta: 1", "alpha: 2", "\tDisk Size: 78,442.38 Megs",
                                            "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x9C\x93 \xF0\x9F\x98\x80", ": ", ""};
    for (IListBox* list : {&this->view().lstComputers(), &this->view().lstMachineInfo()}) {
        this->Fill(*list, lines);
        const Result<std::int16_t> count = list->ListCount();
        ASSERT_TRUE(count.ok());
        EXPECT_EQ(count.value(), static_cast<std::int16_t>(lines.size()));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Result<std::string> text = list->List(static_cast<std::int16_t>(i));
            ASSERT_TRUE(text.ok()) << i;
            EXPECT_EQ(text.value(), lines[i]) << i;
        }
    }
}

TYPED_TEST_P(ListBoxContract, AnEntryEndsAtANulAndIllFormedTextReadsAsReplacement) {
    // The window holds UTF-16 text up to its first NUL: that is what the
    // report shows, prints and saves.
    IListBox& list = this->view().lstMachineInfo();
    // The lengths are passed because a plain literal would be cut at its NUL before reaching the
    // list: "Caption: A" is 10 bytes, and with the NUL and the B it is 12. In the last entry C3
    // starts a sequence that the space breaks off, and FF can never occur in UTF-8; each comes
    // back as one U+FFFD.
    this->Fill(list, {std::string("Caption: A\0B", 12), std::string("\0hidden", 7), "bad \xC3 end \xFF"});
    EXPECT_EQ(list.List(0).value(), "Caption: A");
    EXPECT_EQ(list.List(1).value(), "");
    EXPECT_EQ(list.List(2).value(), "bad \xEF\xBF\xBD end \xEF\xBF\xBD");

    // The label follows the same rule as the lists: of the 6 bytes given, the 4 before the NUL are
    // shown.
    ASSERT_TRUE(this->view().lblLogonDomain().SetCaption(std::string("CORP\0X", 6)).ok());
    EXPECT_EQ(this->env().Caption(), "CORP");
}

TYPED_TEST_P(ListBoxContract, ReadingOutsideTheEntriesIsError381AndMinusOneIsEmpty) {
    IListBox& list = this->view().lstMachineInfo();
    const auto readAt = [&list](std::int16_t position) { return list.List(position); };

    // An empty list: -1 still reads as the empty text, 0 is already past the end.
    ASSERT_TRUE(readAt(-1).ok());
    EXPECT_EQ(readAt(-1).value(), "");
    ASSERT_FALSE(readAt(0).ok());
    ExpectError(readAt(0).error(), 381, "Invalid property array index");

    this->Fill(list, {"one", "two", "three"});
    // With three entries 0 to 2 are valid. The values tried are the first below the special -1,
    // the first two past the end, and both ends of the 16-bit range, where careless arithmetic on
    // the position would wrap.
    for (const std::int16_t bad : {std::int16_t{-2}, std::int16_t{-32768}, std::int16_t{3}, std::int16_t{4},
                                   std::int16_t{32767}}) {
        const Result<std::string> r = readAt(bad);
        ASSERT_FALSE(r.ok()) << bad;
        ExpectError(r.error(), 381, "Invalid property array index");
    }
    // The last entry, at count minus one, still reads after all the refusals.
    ASSERT_TRUE(readAt(2).ok());
    EXPECT_EQ(readAt(2).value(), "three");

    // Position 0 held "one" a moment ago; after Clear it must be refused like any position past
    // the end.
    ASSERT_TRUE(list.Clear().ok());
    EXPECT_EQ(list.ListCount().value(), 0);
    ASSERT_FALSE(readAt(0).ok());
    EXPECT_EQ(readAt(0).error().number, 381);
}

// Setting a position outside the list is error 380, while reading one is 381. In both, -1 is
// legal: it sets no selection here, and reads as the empty text there.
TYPED_TEST_P(ListBoxContract, ListIndexSelectsClearsAndRefusesPositionsOutside) {
    IListBox& list = this->view().lstComputers();
    EXPECT_EQ(list.ListIndex().value(), -1) << "nothing is selected at first";
    this->Fill(list, {"[Local Computer]", "ALPHA", "BETA"});
    EXPECT_EQ(list.ListIndex().value(), -1) << "adding selects nothing";

    ASSERT_TRUE(list.SetListIndex(2).ok());
    EXPECT_EQ(list.ListIndex().value(), 2);
    EXPECT_EQ(list.List(list.ListIndex().value()).value(), "BETA");
    ASSERT_TRUE(list.SetListIndex(-1).ok());
    EXPECT_EQ(list.ListIndex().value(), -1);
    // The selected entry read without testing for a selection: empty.
    EXPECT_EQ(list.List(list.ListIndex().value()).value(), "");

    ASSERT_TRUE(list.SetListIndex(1).ok());
    for (const std::int16_t bad : {std::int16_t{3}, std::int16_t{-2}, std::int16_t{32767}}) {
        const Status s = list.SetListIndex(bad);
        ASSERT_FALSE(s.ok()) << bad;
        ExpectError(s.error(), 380, "Invalid property value");
        EXPECT_EQ(list.ListIndex().value(), 1) << "a refused position leaves the selection";
    }

    ASSERT_TRUE(list.Clear().ok());
    EXPECT_EQ(list.ListIndex().value(), -1) << "Clear drops the selection";
    // An empty list has no position to select, so even 0 is refused.
    ASSERT_FALSE(list.SetListIndex(0).ok());
}

// Selects in one list and clears the other. An implementation that shares its entries or its
// selection between the two boxes would lose the 2 entries or the selected position 1.
TYPED_TEST_P(ListBoxContract, TheTwoListsAreIndependent) {
    IListBox& computers = this->view().lstComputers();
    IListBox& report = this->view().lstMachineInfo();
    this->Fill(computers, {"A", "B"});
    this->Fill(report, {"x: 1"});
    ASSERT_TRUE(computers.SetListIndex(1).ok());
    ASSERT_TRUE(report.Clear().ok());
    EXPECT_EQ(computers.ListCount().value(), 2);
    EXPECT_EQ(computers.ListIndex().value(), 1);
    EXPECT_EQ(report.ListCount().value(), 0);
}

// ListCount returns a 16-bit number, so 32767 entries are the most it can report. The next one
// must be refused, or the count would no longer fit. Entry i holds the text of i, which makes the
// last one, at position 32766, easy to recognise.
TYPED_TEST_P(ListBoxContract, A16BitCountIsTheLimitAndTheLastEntryIsReadable) {
    IListBox& list = this->view().lstMachineInfo();
    constexpr std::int16_t kMax = 32767;
    for (int i = 0; i < kMax; ++i) ASSERT_TRUE(list.AddItem(std::to_string(i)).ok()) << i;
    ASSERT_EQ(list.ListCount().value(), kMax);
    const Status full = list.AddItem("one more");
    ASSERT_FALSE(full.ok());
    ExpectError(full.error(), 7, "Out of memory");
    EXPECT_EQ(list.ListCount().value(), kMax) << "the refused entry is not added";
    // kMax - 1 is an int. Narrowing it inside braces compiles because it is a constant that fits.
    EXPECT_EQ(list.List(std::int16_t{kMax - 1}).value(), "32766");
    // 32767 is a valid 16-bit value but one past the last entry, so it is a bad index.
    ASSERT_FALSE(list.List(kMax).ok());
    EXPECT_EQ(list.List(kMax).error().number, 381);
}

// Unloading must leave the view and its controls callable: they answer with an error. That error
// outranks the usual checks. lstMachineInfo was never filled, so List(0) would otherwise give 381,
// and SetListIndex(-1) would otherwise succeed; both must now give 364.
TYPED_TEST_P(ListBoxContract, AfterUnloadTheControlsFailWith364) {
    IListBox& list = this->view().lstComputers();
    this->Fill(list, {"A"});
    this->view().Unload();
    const auto expectUnloaded = [](const Error& e) { ExpectError(e, 364, "Object was unloaded"); };
    for (IListBox* l : {&this->view().lstComputers(), &this->view().lstMachineInfo()}) {
        ASSERT_FALSE(l->AddItem("x").ok());
        expectUnloaded(l->AddItem("x").error());
        expectUnloaded(l->Clear().error());
        expectUnloaded(l->List(0).error());
        expectUnloaded(l->ListCount().error());
        expectUnloaded(l->ListIndex().error());
        expectUnloaded(l->SetListIndex(-1).error());
    }
    const Status caption = this->view().lblLogonDomain().SetCaption("CORP");
    ASSERT_FALSE(caption.ok());
    expectUnloaded(caption.error());
}

// GoogleTest reports a TYPED_TEST_P that is missing from this list, so a new test has to be added
// here too.
REGISTER_TYPED_TEST_SUITE_P(ListBoxContract, EntriesKeepTheOrderAndTextAdded,
                            AnEntryEndsAtANulAndIllFormedTextReadsAsReplacement,
                            ReadingOutsideTheEntriesIsError381AndMinusOneIsEmpty,
                            ListIndexSelectsClearsAndRefusesPositionsOutside, TheTwoListsAreIndependent,
                            A16BitCountIsTheLimitAndTheLastEntryIsReadable, AfterUnloadTheControlsFailWith364);

// ---- Label --------------------------------------------------------------

template <class Env>
class LabelContract : public ToolkitFixture<Env> {};
TYPED_TEST_SUITE_P(LabelContract);

// The empty caption comes last, after "WORKGROUP", so it must clear the label and not be taken for
// "no change".
TYPED_TEST_P(LabelContract, ShowsTheCaptionAsWritten) {
    // An ampersand is shown, not taken for an access key; the last write wins.
    for (const std::string caption : {"CORP", "R&D \xC3\x9C", "WORKGROUP", ""}) {
        ASSERT_TRUE(this->view().lblLogonDomain().SetCaption(caption).ok()) << caption;
        EXPECT_EQ(this->env().Caption(), caption);
    }
}

REGISTER_TYPED_TEST_SUITE_P(LabelContract, ShowsTheCaptionAsWritten);

// ---- Screen pointer -----------------------------------------------------

template <class Env>
class PointerContract : public ToolkitFixture<Env> {};
TYPED_TEST_SUITE_P(PointerContract);

// Reading the pointer twice shows that looking at it does not reset it. Busy is then set a second
// time and default once: settings do not nest, so a single default ends any number of busy ones.
TYPED_TEST_P(PointerContract, BusyAndDefaultStayAsSet) {
    EXPECT_EQ(this->env().ShownPointer(), kVbDefault);
    ASSERT_TRUE(this->view().SetMousePointer(kVbHourglass).ok());
    EXPECT_EQ(this->env().ShownPointer(), kVbHourglass);
    EXPECT_EQ(this->env().ShownPointer(), kVbHourglass) << "until set again";
    ASSERT_TRUE(this->view().SetMousePointer(kVbHourglass).ok());
    ASSERT_TRUE(this->view().SetMousePointer(kVbDefault).ok());
    EXPECT_EQ(this->env().ShownPointer(), kVbDefault);
}

// Starts from the busy pointer, so a refused value that fell back to the default would be noticed.
// 10 and 12 lie on either side of the accepted 11.
TYPED_TEST_P(PointerContract, OtherValuesAreError380AndChangeNothing) {
    ASSERT_TRUE(this->view().SetMousePointer(kVbHourglass).ok());
    for (const int bad : {1, 5, 10, 12, 99, -1}) {
        const Status s = this->view().SetMousePointer(bad);
        ASSERT_FALSE(s.ok()) << bad;
        ExpectError(s.error(), 380, "Invalid property value");
        EXPECT_EQ(this->env().ShownPointer(), kVbHourglass) << bad;
    }
    // Puts the default back so that the test does not end with the busy pointer showing.
    ASSERT_TRUE(this->view().SetMousePointer(kVbDefault).ok());
}

REGISTER_TYPED_TEST_SUITE_P(PointerContract, BusyAndDefaultStayAsSet, OtherValuesAreError380AndChangeNothing);

// ---- Message box --------------------------------------------------------

template <class Env>
class MessageBoxContract : public ToolkitFixture<Env> {};
TYPED_TEST_SUITE_P(MessageBoxContract);

// The prompt doubles as the expected text: line breaks, ampersands, percent signs and non-Latin
// letters must all come through unchanged.
TYPED_TEST_P(MessageBoxContract, ShowsPromptTitleAndIconAsAsked) {
    struct Case {
        const char* prompt;
        int buttons;
        // nullopt means that no title was given, and the box then shows "Quorvel".
        std::optional<std::string_view> title;
        const char* shownTitle;
        bool warningIcon;
    };
    const Case cases[] = {
        {"You must select a computer from the list before clicking [Execute]", kVbOKOnly, std::nullopt, "Quorvel",
         false},
        {"Error: Out of memory\r\nError Number: 7\r\nError Source: Quorvel", kVbExclamation, std::nullopt, "Quorvel",
         true},
        {"Error Number: -2147217406", kVbExclamation, "Save Report", "Save Report", true},
        {"Caf\xC3\xA9 \xE2\x82\xAC & 100%", kVbOKOnly, "R&D", "R&D", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        const ShownMessage shown = this->env().ShowMessage(c.prompt, c.buttons, c.title);
        EXPECT_EQ(shown.title, c.shownTitle);
        EXPECT_EQ(shown.text, c.prompt);
        EXPECT_EQ(shown.warningIcon, c.warningIcon);
    }
}

REGISTER_TYPED_TEST_SUITE_P(MessageBoxContract, ShowsPromptTitleAndIconAsAsked);

}  // namespace quorvel::contract
