// The window-side substitute itself, where the window's tests do not reach.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "platform/sim/SimFaults.h"
#include "platform/sim/SimPrinter.h"
#include "platform/sim/SimSaveDialog.h"
#include "platform/sim/SimToolkit.h"

namespace quorvel::sim {
namespace {

using ::testing::ElementsAre;

// A plan entry reads as operation, control, call number, error number and description. The AddItem
// error comes back with the source "Quorvel", the ShowSave error with "CommonDialog", so the
// source depends on the operation that failed.
TEST(SimFaultsTest, CountsEveryCallPerOperationAndControl) {
    FaultPlan plan({{"AddItem", "lstMachineInfo", 2, 7, "Out of memory"},
                    {"AddItem", "lstMachineInfo", 3, 9, "Again"},
                    {"ShowSave", "CommonDialog1", 1, 1, "Dialog"}});
    EXPECT_FALSE(plan.Call("AddItem", "lstComputers"));  // another control, its own count
    EXPECT_FALSE(plan.Call("AddItem", "lstMachineInfo"));
    const auto second = plan.Call("AddItem", "lstMachineInfo");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->number, 7);
    EXPECT_EQ(second->source, "Quorvel");
    // The failed call counted: the third call is the third.
    EXPECT_EQ(plan.Call("AddItem", "lstMachineInfo")->description, "Again");
    // Entries match one exact call number, so the fourth call, which has no entry, goes through
    // after two failures in a row.
    EXPECT_FALSE(plan.Call("AddItem", "lstMachineInfo"));
    EXPECT_EQ(plan.Call("ShowSave", "CommonDialog1")->source, "CommonDialog");
    EXPECT_EQ(plan.Count("AddItem", "lstMachineInfo"), 4u);
}

TEST(SimToolkitTest, ListBoxPositionsAndRecording) {
    Transcript t;
    SimListBox list("lstComputers", &t, nullptr);
    ASSERT_TRUE(list.AddItem("a|b\\c"));
    // Position -1 reads as an empty text even though the list has an item, while -2 is an error.
    // Callers may therefore read the text at ListIndex when nothing is selected.
    EXPECT_EQ(list.List(-1).value(), "");
    EXPECT_EQ(list.List(0).value(), "a|b\\c");
    EXPECT_FALSE(list.List(-2));
    // With one item the only position is 0, so 1 is refused and the selection stays where it was.
    EXPECT_FALSE(list.SetListIndex(1));
    EXPECT_TRUE(list.SetListIndex(0));
    EXPECT_EQ(list.ListIndex().value(), 0);
    EXPECT_TRUE(list.Clear());
    EXPECT_EQ(list.ListIndex().value(), -1);
    // The refused SetListIndex(1) is recorded like the accepted one, while reads through List and
    // ListIndex leave no line. In the item text the pipe gains a backslash and the backslash is
    // doubled.
    EXPECT_THAT(t.lines(), ElementsAre("add lstComputers a\\|b\\\\c", "listindex lstComputers 1",
                                       "listindex lstComputers 0", "clear lstComputers"));
}

TEST(SimPrinterTest, PrintMovesDownOneLineOfTheCurrentFont) {
    SimPrinterWorld w;
    w.driver = "P";
    w.lineHeight = {{12, 240}};
    Transcript t;
    SimPrinter p(w, &t, nullptr);
    ASSERT_TRUE(p.SetFontSize(12));
    ASSERT_TRUE(p.SetCurrentX(812.5));
    ASSERT_TRUE(p.Print("a"));
    // Print ends the line: X returns to 0 from 812.5, and Y grows by the 240 listed for size 12.
    EXPECT_EQ(p.CurrentX().value(), 0);
    EXPECT_EQ(p.CurrentY().value(), 240);
    ASSERT_TRUE(p.SetFontSize(9.5));  // not listed: size x 20
    ASSERT_TRUE(p.Print(""));
    // 9.5 x 20 = 190, added to the 240 already reached. An empty text still takes up a line.
    EXPECT_EQ(p.CurrentY().value(), 430);
    ASSERT_TRUE(p.NewPage());
    EXPECT_EQ(p.CurrentY().value(), 0);
    ASSERT_TRUE(p.EndDoc());
    // A print line holds the position before the move, hence 812.5 0 and then 0 240. SetCurrentX
    // has no line of its own.
    EXPECT_THAT(t.lines(), ElementsAre("printer fontsize 12", "printer print 812.5 0 a", "printer fontsize 9.5",
                                       "printer print 0 240 ", "printer newpage", "printer enddoc"));
}

TEST(SimSaveDialogTest, AppendsTheDefaultExtensionOnlyToANameWithoutOne) {
    // Only a dot after the last separator, backslash or slash, counts as an extension: the one in
    // dir.d does not, so report still gets .TXT.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\report", "C:\\report.TXT"},
        {"C:\\dir.d\\report", "C:\\dir.d\\report.TXT"},
        {"C:\\report.log", "C:\\report.log"},
        {"out/a.b", "out/a.b"},
    };
    for (const auto& [typed, chosen] : cases) {
        SimSaveDialog d;
        d.SetCancelError(true);
        d.SetDefaultExt("TXT");
        d.Queue(SaveAnswer::Chosen(typed));
        ASSERT_TRUE(d.ShowSave());
        EXPECT_EQ(d.FileName(), chosen);
    }
    SimSaveDialog d;
    d.SetCancelError(true);
    // With CancelError set, an empty queue acts as a cancelled dialog and comes back as an error,
    // not as an empty file name.
    const Status cancelled = d.ShowSave();  // nothing queued
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().number, 32755);
}

}  // namespace
}  // namespace quorvel::sim
