// Runs the real main dialog inside a test process: created modeless from template 102 on the
// screen (Xvfb under CI), driven by the messages a user's actions produce, with its message
// boxes and file dialogs answered through the dialog's seam.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "TolvaneDlg.h"

struct FileDialogCall {
    bool open;
    std::string title;
    std::string filterName;
    std::string filterPattern;
    DWORD flags;
    std::string initialFolder;
};

// A box answer: Enter pressed in the box, which presses its default button.
constexpr int ANSWER_ENTER = -1;

struct MessageBoxCall {
    std::string text;
    UINT type;
};

class TestTolvaneDlg : public CTolvaneDlg {
public:
    using CTolvaneDlg::m_animation;
    using CTolvaneDlg::m_hIcon;
    using CTolvaneDlg::m_inputFolder;
    using CTolvaneDlg::m_outputFolder;
    using CTolvaneDlg::m_running;
    using CTolvaneDlg::m_selected;
    using CTolvaneDlg::m_statusImages;
    using CTolvaneDlg::m_stopRequested;
    using CTolvaneDlg::m_table;
    using CTolvaneDlg::m_taskCount;
    using CTolvaneDlg::m_timerId;
    using CTolvaneDlg::m_tips;
    using CTolvaneDlg::ShownOutputText;

    // Answers, used in order: a path chooses it, an empty string cancels; paths separated by
    // '\n' are chosen together (a multi-selection).
    std::deque<std::string> fileAnswers;
    std::deque<int> boxAnswers;  // IDYES, IDNO, IDOK or ANSWER_ENTER
    std::vector<FileDialogCall> fileDialogs;
    std::vector<MessageBoxCall> messageBoxes;

protected:
    int ShowMessageBox(const char* text, UINT type) override;
    INT_PTR ShowFileDialog(CFileDialog& dialog) override;
};

// Owns a created test dialog; the dialog object (with its task table) goes at the end.
class DialogHarness {
public:
    DialogHarness();
    ~DialogHarness();

    TestTolvaneDlg& Dlg() { return *m_dlg; }
    HWND Hwnd() const { return m_dlg->GetSafeHwnd(); }
    HWND Item(int id) const { return ::GetDlgItem(Hwnd(), id); }
    bool Enabled(int id) const { return ::IsWindowEnabled(Item(id)) != FALSE; }
    std::string Text(int id) const;
    std::string Caption() const;

    void Click(int id);                       // BN_CLICKED, as a click on the button
    void ChooseCombo(int id, int index);      // a selection change made by the user
    void DoubleClickList();                   // NM_DBLCLK on empty list space
    void Drop(const std::vector<std::string>& paths);
    void DropWide(const std::wstring& path);  // one file, as the shell drops it (wide names)
    void SelectRow(int row);
    void Tick(UINT_PTR id = TIMER_ID);        // one WM_TIMER, as the timer sends it
    // Dispatches pending posted messages, leaving out the real timer's ticks so that a test
    // decides when the conversion steps.
    void Pump();

    // The tip of row `row` once the pointer rests on it (the list's own mouse message), in UTF-8.
    std::string TipOverRow(int row);
    int RowCount() const;
    int RowImage(int row) const;
    std::string RowText(int row) const;
    bool RowSelected(int row) const;
    std::vector<std::string> ComboEntries(int id) const;
    int ComboSelection(int id) const;
    int ProgressPos() const;

    // Deletes the dialog object: the task table's teardown releases a cut-off run.
    void DestroyDialogObject() { m_dlg.reset(); }

private:
    std::unique_ptr<TestTolvaneDlg> m_dlg;
};

// A path in the test's temporary folder, in the form Windows programs see it.
std::string WindowsPath(const std::string& path);

// Writes a chained recording QMR<nn>_<first..>.WAV of `members` files, 16-bit, `channels`
// channels, with iXML track names in the first file. Returns the path of the first file.
std::string WriteChain(const std::string& folder, int members, uint16_t channels,
                       uint32_t framesPerFile);
// Writes one plain WAV file.
std::string WriteWav(const std::string& folder, const std::string& name, uint16_t channels,
                     uint32_t frames);
