// The main window: the task list, the properties of the selected task, Start/Stop and the
// progress bar. It owns the one TaskTable of the program, and with it the running conversion.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "EngineRecords.h"
#include "resource.h"
#include "win/Controls.h"
#include "win/Dialog.h"
#include "win/FileDialog.h"
#include "win/ToolTip.h"

constexpr UINT_PTR TIMER_ID = 1;
constexpr UINT TIMER_PERIOD_MS = 50;
constexpr int PROGRESS_RANGE = 1000;
// The list draws a label's text inside its rectangle with a small margin on either side.
constexpr int LABEL_TEXT_MARGIN = 4;
constexpr int NO_IMAGE = 10;  // beyond the image list: the row shows no picture
// Posted when a row lost its highlight: the list may be left with none (a click on empty space).
constexpr UINT WM_KEEP_SELECTION = WM_APP + 1;

// Image list indices of the status pictures.
constexpr int IMAGE_WARNING = 0;
constexpr int IMAGE_DONE = 1;
constexpr int IMAGE_RUN_FIRST = 2;  // four arrow frames, 2..5
constexpr int IMAGE_ERROR = 6;

// The path up to and including its last backslash; empty without one.
std::string FolderPart(const std::string& path);

class CTolvaneDlg : public CDialogEx {
public:
    explicit CTolvaneDlg(HWND parent = nullptr);
    ~CTolvaneDlg() override;
    enum { IDD = IDD_TOLVANE_DIALOG };

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    const MessageMap* GetMessageMap() const override;

    // The seam to the modal boxes: tests answer them, the program shows the real ones.
    virtual int ShowMessageBox(const char* text, UINT type);
    virtual INT_PTR ShowFileDialog(CFileDialog& dialog);

    // Layout and initialisation.
    void OnSysCommand(UINT id, LPARAM param);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnDestroy();

    // Commands.
    void OnLvnItemchangedTaskList(NMHDR* pNMHDR, LRESULT* pResult);
    void OnNMDblclkTaskList(NMHDR* pNMHDR, LRESULT* pResult);
    void OnBnClickedAdd();
    void OnDropFiles(HDROP drop);
    void OnBnClickedRemove();
    void OnCbnSelchangeLastFile();
    void OnCbnSelchangeFormat();
    void OnBnClickedOutputBrowse();
    // After an output was chosen: one question gives `folder` to the other tasks without one.
    void OfferFolderToOthers(const std::string& folder);
    // The bases the folder question gives the `waiting` tasks; empty where a name stays taken
    // (those inputs go to `left`).
    std::vector<std::string> FolderBases(const std::vector<int>& waiting, const std::string& folder,
                                         std::vector<std::string>& left) const;
    void OnLvnKeydownTaskList(NMHDR* pNMHDR, LRESULT* pResult);  // Del removes the row
    void OnBnClickedStart();
    void OnClose();
    void OnBnClickedHelp();
    // Adding: every path through the add sequence in name order, then one message for what
    // was refused (`refusedNames`: names the program cannot take, as shown) and the warnings.
    struct AddRefusal {
        std::string name;  // the file name
        std::string path;  // the whole path (as shown, for a name the program cannot take)
        std::string reason;
    };
    struct AddReport {
        std::vector<AddRefusal> refused;
        std::vector<std::string> notes;  // chain stops and warnings of the tasks added
        int firstNewRow = 0;  // the first row this add makes: chains from here on come whole
    };
    // `notes`: told with the rest (a dropped folder that holds no recordings).
    void AddTasks(std::vector<std::string> paths, std::vector<std::string> refusedNames,
                  std::vector<std::string> notes = {});
    // The add sequence for one path; `oneOfSeveral` leaves out a later file of a listed chain.
    bool AddTask(const char* path, bool oneOfSeveral, AddReport& report);
    // How a refusal names its file in the one message: by name, or by path when names repeat.
    std::string RefusalName(const AddReport& report, const AddRefusal& refusal) const;
    // The row whose recording holds `path` (`member`: 0 its first file, else a later one), or -1.
    int ListedRow(const char* path, int& member) const;
    // The note of a chain that stops at a refused file, naming it and why; empty: none.
    std::string ChainStopNote(int task) const;
    // Enter (OK) and Escape (Cancel) end the program as closing the window does: asking first.
    void OnOK() override;
    void OnCancel() override;
    // True when nothing would be lost, or the user agreed to end the run or the unfinished tasks.
    bool ConfirmEnd();
    // A path that has no exact form in the program's code page, as shown to the user.
    void ShowRefusedPath(const std::string& shown);
    // The highlighted row is the task the panel and Remove act on; it has the focus mark too.
    void SelectTaskRow(int row);
    void OnKeepSelection();
    // In list mode the one column's width is every row's width: the list's full client width.
    void FitColumnToList();

    // Refresh and timer.
    void UpdateControls();
    void KeepKeyboardFocus();  // from a control just disabled to the task list
    void OnTimer(UINT_PTR id);
    int RowImage(int task) const;  // the status picture of the task's row
    // Every row's picture at once, where a command changed tasks other than the selected one.
    void RefreshRowImages();

    // What the window tells of long paths and failures: rows shortened in the middle, the
    // tooltips with the whole path, and the file and system reason of a failed task.
    struct FailureNote {
        std::string path;   // the file the task failed on; empty when it concerns no one file
        int32_t error = 0;  // the system's error number for it
        uint64_t missingBytes = 0;  // a chain member that ended short: by how much
    };
    void InitTips();
    void ReleaseTips();  // gives the list back its own procedure; safe to call again
    void SetRowText(int row);
    // Keeps the engine's record of the current task's failure: the job clears it at the next task.
    void NoteFailure();
    void RemoveFailureNote(int task);
    // "E:\Split\Gig_01.wav (File exists)", or empty; `compact`: a short reason, for the State.
    std::wstring FailureDetail(int task, bool compact) const;
    // The warnings a task was added with (channels perhaps shifted, 24-bit bytes skipped), one a
    // line; they hold as long as the task is in the list. Empty: none.
    std::string TaskWarning(int task) const;
    // The State text, with FailureDetail and TaskWarning below it; `whole`: the path unshortened
    // and the reason in full, for the tips.
    std::wstring StateText(int task, bool whole = false) const;
    std::wstring RowTip(int row) const;  // the whole path; for a failed task, why; its warnings
    void RefreshTips();
    void OnTaskListMouseMove(POINT point);
    static LRESULT CALLBACK TaskListProc(HWND list, UINT msg, WPARAM wp, LPARAM lp);
    // The output text keeps the whole base (for the tip and for screen readers) and is drawn
    // shortened as the rows are: the drive and first folder stay, also for a long file name.
    void InitOutputText();
    void ReleaseOutputText();              // safe to call again
    std::wstring ShownOutputText() const;  // the text as drawn
    void PaintOutputText();
    static LRESULT CALLBACK OutputTextProc(HWND text, UINT msg, WPARAM wp, LPARAM lp);

    HICON m_hIcon;
    CListCtrl m_taskList;
    CImageList m_statusImages;
    CComboBox m_lastFileCombo;
    CComboBox m_formatCombo;
    CStatic m_outputText;  // the output base, shortened in its middle when it does not fit
    CStatic m_audioDataText;
    CStatic m_audioTimeText;
    CStatic m_reqSpaceText;
    CStatic m_stateText;
    CStatic m_ixmlText;
    CButton m_addButton;
    CButton m_removeButton;
    CButton m_startButton;
    CButton m_outputButton;
    CProgressCtrl m_progress;
    TaskTable m_table;
    int32_t m_taskCount = 0;
    int32_t m_selected = 0;
    bool m_running = false;
    bool m_stopRequested = false;
    int32_t m_animation = 0;
    UINT_PTR m_timerId = 0;
    std::string m_inputFolder;
    std::string m_outputFolder;
    CToolTipCtrl m_tips;  // over the task list and the output text
    int m_tipRow = -1;    // the row under the pointer, whose tip the list shows
    WNDPROC m_taskListProc = nullptr;
    WNDPROC m_outputTextProc = nullptr;
    std::array<FailureNote, MAX_TASKS> m_failures;  // by task index, as m_table.tasks
};
