// A conversion run driven by WM_TIMER ticks: what the window shows on each tick, Stop, a new
// Start, and closing the window with or without a run.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "EngineIo.h"
#include "TempDir.h"

namespace {

std::string Folder(const TempDir& dir) { return WindowsPath(dir.Path()) + "\\"; }

// Two tasks with outputs in `out`: a small stereo file ("Small", one block), then a three-file
// chain of 4 channels, 300000 frames per file: about 7 MiB, so several copy ticks.
void AddTwoTasks(DialogHarness& h, const TempDir& in, const TempDir& out) {
    h.Drop({WriteWav(in.Path(), "small.wav", 2, 1000)});
    h.Dlg().fileAnswers = {Folder(out) + "Small"};
    h.Click(IDC_OUTPUT_BROWSE);
    h.Drop({WriteChain(in.Path(), 3, 4, 300000)});
    h.Dlg().fileAnswers = {Folder(out) + "Gig"};
    h.Click(IDC_OUTPUT_BROWSE);
}

const std::vector<std::string> SMALL_OUTPUTS = {"Small_01.wav", "Small_02.wav"};

void ExpectRunningControls(DialogHarness& h) {
    for (int id : {IDC_ADD, IDC_REMOVE, IDC_OUTPUT_BROWSE, IDC_LAST_FILE, IDC_FORMAT}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(h.Enabled(id));
    }
    for (int id : {IDC_START, IDC_HELP_BUTTON, IDC_TASK_LIST, IDC_OUTPUT}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(h.Enabled(id));
    }
    EXPECT_EQ("Stop", h.Text(IDC_START));
}

TEST(Run, TicksConvertFollowTheCurrentTaskAndEndWithTheCheckMark) {
    TempDir in, out;
    DialogHarness h;
    AddTwoTasks(h, in, out);
    ASSERT_TRUE(h.Enabled(IDC_START));
    h.SelectRow(0);
    h.Click(IDC_START);
    EXPECT_TRUE(h.Dlg().m_running);
    EXPECT_EQ(JOB_NEXT, h.Dlg().m_table.job.state);
    ExpectRunningControls(h);

    std::set<int> frames;
    std::set<int> rowsSelected;
    bool progressBetween = false;
    int ticks = 0;
    while (h.Dlg().m_running && ticks < 200) {
        h.Tick();
        ++ticks;
        if (!h.Dlg().m_running) {
            break;
        }
        SCOPED_TRACE(ticks);
        ExpectRunningControls(h);
        int current = h.Dlg().m_table.job.current;
        ASSERT_TRUE(current == 0 || current == 1);
        EXPECT_TRUE(h.RowSelected(current));
        EXPECT_EQ(current, h.Dlg().m_selected);
        rowsSelected.insert(current);
        int image = h.RowImage(current);
        if (!h.Dlg().m_table.tasks[current].done) {
            EXPECT_EQ(IMAGE_RUN_FIRST + h.Dlg().m_animation / 4, image);
            frames.insert(image);
        }
        int pos = h.ProgressPos();
        EXPECT_GE(pos, 0);
        EXPECT_LE(pos, 1000);
        progressBetween = progressBetween || (pos > 0 && pos < 1000);
    }
    ASSERT_FALSE(h.Dlg().m_running);
    EXPECT_EQ("Start", h.Text(IDC_START));
    EXPECT_EQ(0, h.ProgressPos());
    EXPECT_EQ((std::set<int>{0, 1}), rowsSelected);
    EXPECT_GE(frames.size(), 2u);  // the arrow moved
    EXPECT_TRUE(progressBetween);
    EXPECT_EQ(1, h.Dlg().m_selected);
    EXPECT_EQ(IMAGE_DONE, h.RowImage(1));
    EXPECT_EQ(IMAGE_DONE, h.RowImage(0));
    EXPECT_EQ("Conversion done.", h.Text(IDC_STATE));
    EXPECT_TRUE(h.Enabled(IDC_REMOVE));
    EXPECT_FALSE(h.Enabled(IDC_START));  // nothing left to convert
    EXPECT_FALSE(h.Enabled(IDC_OUTPUT_BROWSE));
    std::vector<std::string> expected = {"Gig_I_01_Kick.wav", "Gig_I_02_Snare.wav",
                                         "Gig_I_03_Bass.wav", "Gig_I_04_Vox.wav"};
    expected.insert(expected.end(), SMALL_OUTPUTS.begin(), SMALL_OUTPUTS.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, out.List());
}

// Ticks until the job works on task `index` in its copy state.
void TickUntilCopying(DialogHarness& h, int index) {
    for (int i = 0; i < 50; ++i) {
        if (h.Dlg().m_table.job.current == index && h.Dlg().m_table.job.state == JOB_COPY) {
            return;
        }
        h.Tick();
    }
    FAIL() << "task " << index << " never reached the copy state";
}

TEST(Run, StopAsksTakesEffectAtTheSecondTickAndANewStartConvertsOnlyWhatIsLeft) {
    TempDir in, out;
    DialogHarness h;
    AddTwoTasks(h, in, out);
    h.Click(IDC_START);
    TickUntilCopying(h, 1);
    ASSERT_FALSE(h.Dlg().m_table.tasks[1].done);
    EXPECT_TRUE(h.Dlg().m_table.tasks[0].done);

    h.Dlg().boxAnswers = {IDNO, IDYES};
    h.Click(IDC_START);  // No: the run goes on
    ASSERT_EQ(1u, h.Dlg().messageBoxes.size());
    EXPECT_EQ("Do you really want to stop conversion?\nOutput files of the current task will be "
              "deleted.",
              h.Dlg().messageBoxes[0].text);
    EXPECT_EQ(UINT(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2), h.Dlg().messageBoxes[0].type);
    EXPECT_FALSE(h.Dlg().m_stopRequested);
    h.Tick();
    EXPECT_EQ(JOB_COPY, h.Dlg().m_table.job.state);

    h.Click(IDC_START);  // Yes: a request for the next tick
    EXPECT_TRUE(h.Dlg().m_stopRequested);
    h.Click(IDC_START);  // pending: no second question
    EXPECT_EQ(2u, h.Dlg().messageBoxes.size());

    h.Tick(TIMER_ID + 1);  // another timer: no step, the request stays
    EXPECT_TRUE(h.Dlg().m_stopRequested);
    EXPECT_EQ(JOB_COPY, h.Dlg().m_table.job.state);

    h.Tick();
    EXPECT_EQ(JOB_ABORT, h.Dlg().m_table.job.state);
    EXPECT_FALSE(h.Dlg().m_stopRequested);
    EXPECT_TRUE(h.Dlg().m_running);
    // Still there until released, under their hidden temporary names only: no final name yet.
    std::vector<std::string> partial = {".Gig_I_01_Kick.wav.partial", ".Gig_I_02_Snare.wav.partial",
                                        ".Gig_I_03_Bass.wav.partial", ".Gig_I_04_Vox.wav.partial"};
    partial.insert(partial.end(), SMALL_OUTPUTS.begin(), SMALL_OUTPUTS.end());
    EXPECT_EQ(partial, out.List());

    h.Tick();
    EXPECT_FALSE(h.Dlg().m_running);
    EXPECT_EQ("Start", h.Text(IDC_START));
    EXPECT_EQ(SMALL_OUTPUTS, out.List());  // the stopped task's outputs are gone
    EXPECT_EQ(1, h.Dlg().m_selected);
    EXPECT_EQ(NO_IMAGE, h.RowImage(1));
    EXPECT_EQ(0, h.ProgressPos());
    EXPECT_TRUE(h.Enabled(IDC_START));

    h.Click(IDC_START);  // only the stopped task is converted again
    std::set<int> current;
    for (int i = 0; i < 200 && h.Dlg().m_running; ++i) {
        h.Tick();
        current.insert(h.Dlg().m_table.job.current);
    }
    EXPECT_FALSE(h.Dlg().m_running);
    EXPECT_EQ(0u, current.count(0));
    EXPECT_EQ(6u, out.List().size());
    EXPECT_EQ(IMAGE_DONE, h.RowImage(1));
}

TEST(Run, TimerMessagesOfAnotherTimerDoNothing) {
    TempDir in, out;
    DialogHarness h;
    AddTwoTasks(h, in, out);
    h.Click(IDC_START);
    for (int i = 0; i < 3; ++i) {
        h.Tick(TIMER_ID + 7);
    }
    EXPECT_EQ(JOB_NEXT, h.Dlg().m_table.job.state);
    EXPECT_EQ(-1, h.Dlg().m_table.job.current);
    EXPECT_EQ(0, h.Dlg().m_animation);
    EXPECT_TRUE(out.List().empty());
}

// Del on the list removes nothing while a run goes on.
TEST(Run, DelDuringARunDoesNothing) {
    TempDir in, out;
    DialogHarness h;
    AddTwoTasks(h, in, out);
    h.Click(IDC_START);
    TickUntilCopying(h, 1);
    ::SetFocus(h.Item(IDC_TASK_LIST));
    ::PostMessageA(h.Item(IDC_TASK_LIST), WM_KEYDOWN, VK_DELETE, 0x01530001);
    ::PostMessageA(h.Item(IDC_TASK_LIST), WM_KEYUP, VK_DELETE, 0xC1530001);
    h.Pump();
    EXPECT_EQ(2, h.RowCount());
    EXPECT_EQ(2, h.Dlg().m_taskCount);
    EXPECT_TRUE(h.Dlg().m_running);
    EXPECT_TRUE(h.Dlg().messageBoxes.empty());
}

// Before a task writes, an interrupted run's temporary file of its own output name goes; one
// that a running program still holds open stays, and the task fails naming it.
TEST(Run, AnEarlierRunsTemporaryIsRemovedUnlessInUse) {
    for (bool inUse : {false, true}) {
        SCOPED_TRACE(inUse ? "in use" : "left by a crash");
        TempDir in, out;
        const std::string leftover = Folder(out) + ".Small_02.wav.partial";
        WriteBytes(leftover, {1, 2, 3});
        FileHandle held = inUse ? FileOpenRead(leftover.c_str()) : NO_FILE;
        DialogHarness h;
        h.Drop({WriteWav(in.Path(), "small.wav", 2, 1000)});
        h.Dlg().fileAnswers = {Folder(out) + "Small"};
        h.Click(IDC_OUTPUT_BROWSE);
        h.Click(IDC_START);
        for (int i = 0; i < 50 && h.Dlg().m_running; ++i) {
            h.Tick();
        }
        FileClose(held);
        EXPECT_EQ(!inUse, h.Dlg().m_table.tasks[0].done != 0);
        if (inUse) {
            EXPECT_EQ(std::vector<std::string>{".Small_02.wav.partial"}, out.List());
            EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), ReadBytes(leftover));
            EXPECT_EQ(leftover, std::string(h.Dlg().m_table.job.failedPath));
            EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), DWORD(h.Dlg().m_table.job.failedError));
        } else {
            EXPECT_EQ(SMALL_OUTPUTS, out.List());
            EXPECT_EQ(80u + 1000 * 2, ReadBytes(out.File("Small_02.wav")).size());
        }
    }
}

// A file given one of the outputs' names while the task runs is not replaced: the task fails
// naming it, and none of its own files stays.
TEST(Run, ANameTakenDuringTheRunFailsTheTask) {
    TempDir in, out;
    DialogHarness h;
    AddTwoTasks(h, in, out);
    h.Click(IDC_START);
    TickUntilCopying(h, 1);
    const std::string taken = Folder(out) + "Gig_I_03_Bass.wav";
    WriteBytes(taken, {'m', 'i', 'n', 'e'});
    for (int i = 0; i < 200 && h.Dlg().m_running; ++i) {
        h.Tick();
    }
    EXPECT_FALSE(h.Dlg().m_table.tasks[1].done);
    EXPECT_EQ(ERR_OUTPUT_CREATE, h.Dlg().m_table.tasks[1].error);
    EXPECT_EQ(IMAGE_ERROR, h.RowImage(1));
    std::vector<std::string> expected = {"Gig_I_03_Bass.wav"};
    expected.insert(expected.end(), SMALL_OUTPUTS.begin(), SMALL_OUTPUTS.end());
    EXPECT_EQ(expected, out.List());
    EXPECT_EQ((std::vector<uint8_t>{'m', 'i', 'n', 'e'}), ReadBytes(taken));
    EXPECT_EQ(taken, std::string(h.Dlg().m_table.job.failedPath));
}

//--- The keyboard after a control it was on went disabled

// Start after a run that left nothing to convert, Remove after the last row went: the focus
// moves to the task list, where the keys work on (Escape closes the window, nothing unfinished).
TEST(Keyboard, TheFocusMovesToTheListWhenItsControlIsDisabled) {
    for (int control : {IDC_START, IDC_REMOVE}) {
        SCOPED_TRACE(control == IDC_START ? "after a run" : "after Remove of the last row");
        TempDir in, out;
        DialogHarness h;
        h.Drop({WriteWav(in.Path(), "a.wav", 2, 100)});
        h.Dlg().fileAnswers = {Folder(out) + "A"};
        h.Click(IDC_OUTPUT_BROWSE);
        ::SendMessageA(h.Hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(h.Item(control)), TRUE);
        ASSERT_EQ(h.Item(control), ::GetFocus());
        h.Click(control);
        for (int i = 0; i < 50 && h.Dlg().m_running; ++i) {
            h.Tick();
        }
        ASSERT_FALSE(h.Enabled(control));
        EXPECT_EQ(h.Item(IDC_TASK_LIST), ::GetFocus());
        HWND dialog = h.Hwnd();
        ::PostMessageA(h.Item(IDC_TASK_LIST), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        ::PostMessageA(h.Item(IDC_TASK_LIST), WM_KEYUP, VK_ESCAPE, 0xC0010001);
        h.Pump();
        EXPECT_TRUE(h.Dlg().messageBoxes.empty());
        EXPECT_FALSE(::IsWindow(dialog));
    }
}

//--- Closing

struct CloseCase {
    const char* name;
    int tasks;        // tasks added, each with an output
    bool convert;     // run them to the end first
    bool asked;
    int answer;       // to the close question
    bool windowGone;
};

TEST(Close, AsksOnlyWhileTasksAreUnfinished) {
    const CloseCase cases[] = {
        {"empty list", 0, false, false, 0, true},
        {"unfinished, No", 1, false, true, IDNO, false},
        {"unfinished, Yes", 1, false, true, IDYES, true},
        {"all done", 1, true, false, 0, true},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir in, out;
        DialogHarness h;
        for (int i = 0; i < c.tasks; ++i) {
            h.Drop({WriteWav(in.Path(), "a.wav", 2, 100)});
            h.Dlg().fileAnswers = {Folder(out) + "A"};
            h.Click(IDC_OUTPUT_BROWSE);
        }
        if (c.convert) {
            h.Click(IDC_START);
            for (int i = 0; i < 50 && h.Dlg().m_running; ++i) {
                h.Tick();
            }
        }
        h.Dlg().boxAnswers = {c.answer};
        ::SendMessageA(h.Hwnd(), WM_CLOSE, 0, 0);
        h.Pump();
        ASSERT_EQ(c.asked ? 1u : 0u, h.Dlg().messageBoxes.size());
        if (c.asked) {
            EXPECT_EQ("Do you really want to exit this application?\n\nConversion is not finished.",
                      h.Dlg().messageBoxes[0].text);
            EXPECT_EQ(UINT(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2), h.Dlg().messageBoxes[0].type);
        }
        EXPECT_EQ(c.windowGone, !::IsWindow(h.Hwnd()));
    }
}

// Enter and Escape as the keyboard delivers them to the focused control of the dialog.
void PressKey(DialogHarness& h, int control, WPARAM key) {
    ::SetFocus(h.Item(control));
    ::PostMessageA(h.Item(control), WM_KEYDOWN, key, 0x00010001);
    ::PostMessageA(h.Item(control), WM_KEYUP, key, 0xC0010001);
    h.Pump();
}

enum class Situation { RUNNING, UNFINISHED, ALL_DONE };

struct KeyCase {
    const char* name;
    WPARAM key;
    int control;  // where the focus is
    Situation situation;
    int answer;  // to the close question (ANSWER_ENTER: its default button); 0: none expected
};

// Enter (OK) and Escape (Cancel) ask as closing the window does. No keeps the window, the run
// and every file; Yes ends as Close does: the run's partial outputs of its current task go.
TEST(Close, EnterAndEscapeAskLikeCloseWhenSomethingIsUnfinished) {
    const KeyCase cases[] = {
        {"Escape during a run, No", VK_ESCAPE, IDC_TASK_LIST, Situation::RUNNING, IDNO},
        {"Enter during a run, Yes", VK_RETURN, IDC_TASK_LIST, Situation::RUNNING, IDYES},
        {"Enter in a combo, unfinished, No", VK_RETURN, IDC_LAST_FILE, Situation::UNFINISHED, IDNO},
        {"Escape, unfinished, Yes", VK_ESCAPE, IDC_TASK_LIST, Situation::UNFINISHED, IDYES},
        {"Escape, all done", VK_ESCAPE, IDC_TASK_LIST, Situation::ALL_DONE, 0},
        {"Enter, all done", VK_RETURN, IDC_TASK_LIST, Situation::ALL_DONE, 0},
        // A second Enter answers the question with its default button, No.
        {"Enter twice on a row, unfinished", VK_RETURN, IDC_TASK_LIST, Situation::UNFINISHED,
         ANSWER_ENTER},
        {"Enter twice during a run", VK_RETURN, IDC_TASK_LIST, Situation::RUNNING, ANSWER_ENTER},
        {"Escape, Enter during a run", VK_ESCAPE, IDC_TASK_LIST, Situation::RUNNING, ANSWER_ENTER},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir in, out;
        DialogHarness h;
        AddTwoTasks(h, in, out);
        if (c.situation != Situation::UNFINISHED) {
            h.Click(IDC_START);
            TickUntilCopying(h, 1);
        }
        if (c.situation == Situation::ALL_DONE) {
            for (int i = 0; i < 200 && h.Dlg().m_running; ++i) {
                h.Tick();
            }
            ASSERT_FALSE(h.Dlg().m_running);
        }
        std::vector<std::string> before = out.List();
        HWND dialog = h.Hwnd();
        if (c.answer != 0) {
            h.Dlg().boxAnswers = {c.answer};
        }
        PressKey(h, c.control, c.key);

        ASSERT_EQ(c.answer != 0 ? 1u : 0u, h.Dlg().messageBoxes.size());
        if (c.answer != 0) {
            EXPECT_EQ("Do you really want to exit this application?\n\nConversion is not finished.",
                      h.Dlg().messageBoxes[0].text);
            EXPECT_EQ(UINT(MB_DEFBUTTON2), h.Dlg().messageBoxes[0].type & MB_DEFMASK);
        }
        bool ends = c.answer == IDYES || c.answer == 0;
        EXPECT_EQ(ends, !::IsWindow(dialog));
        bool running = c.situation == Situation::RUNNING;
        if (!ends) {
            EXPECT_EQ(running, h.Dlg().m_running);
            EXPECT_NE(JOB_ABORT, h.Dlg().m_table.job.state);
            EXPECT_EQ(before, out.List());
            continue;
        }
        h.DestroyDialogObject();  // the table's teardown releases a cut-off run
        if (running) {
            EXPECT_EQ(SMALL_OUTPUTS, out.List());  // only the current task's files are gone
        } else {
            EXPECT_EQ(before, out.List());
        }
    }
}

// Enter on a push button that has the focus (reached as Tab reaches it) presses that button:
// no question.
TEST(Close, EnterOnAFocusedButtonPressesIt) {
    TempDir in;
    DialogHarness h;
    h.Drop({WriteWav(in.Path(), "a.wav", 2, 100)});
    h.Dlg().fileAnswers = {""};
    ::SendMessageA(h.Hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(h.Item(IDC_ADD)), TRUE);
    ::PostMessageA(h.Item(IDC_ADD), WM_KEYDOWN, VK_RETURN, 0x001C0001);
    ::PostMessageA(h.Item(IDC_ADD), WM_KEYUP, VK_RETURN, 0xC01C0001);
    h.Pump();
    EXPECT_EQ(1u, h.Dlg().fileDialogs.size());
    EXPECT_TRUE(h.Dlg().messageBoxes.empty());
    EXPECT_TRUE(::IsWindow(h.Hwnd()));
}

}  // namespace
