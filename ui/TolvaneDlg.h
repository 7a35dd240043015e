// The main window: the task list, the properties of the selected task, Start/Stop and the
// progress bar. It owns the one TaskTable of the program, and with it the running conversion.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "TaskTable.h"
#include "resource.h"
#include "win/Controls.h"
#include "win/Dialog.h"
#include "win/FileDialog.h"
#include "win/ToolTip.h"

constexpr UINT_PTR TIMER_ID = 1;
constexpr UINT TIMER_PERIOD_MS = 50;
constexpr int PROGRESS_RANGE = 1000;
constexpr int NO_IMAGE = 10;  // beyond the image list: the row shows no picture
// Posted when a row lost its highlight: the list may be left with none (a click on empty space).
constexpr UINT WM_KEEP_SELECTION = WM_APP + 1;

// Image list indices of the status pictures.
constexpr int IMAGE_WARNING = 0;
constexpr int IMAGE_DONE = 1;
constexpr int IMAGE_RUN_FIRST = 2;  // four arrow frames, 2..5
constexpr int IMAGE_ERROR = 6;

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
    void OnBnClickedStart();
    void OnClose();
    void OnBnClickedHelp();
    void AddTask(const char* path);
    void ShowLoadWarnings(int index);
    // Enter (OK) and Escape (Cancel) end the program as closing the window does: asking first.
    void OnOK() override;
    void OnCancel() override;
    // True when nothing would be lost, or the user agreed to end the run or the unfinished tasks.
    bool ConfirmEnd();
    // A path from a file dialog or a drop, or a refusal shown to the user when it has no exact
    // form in the program's code page. False when refused.
    bool TakeSystemPath(const wchar_t* wide, std::string& path);
    void ShowRefusedPath(const std::string& shown);
    // The highlighted row is the task the panel and Remove act on; it has the focus mark too.
    void SelectTaskRow(int row);
    void OnKeepSelection();
    // In list mode the one column's width is every row's width: the list's full client width.
    void FitColumnToList();

    // Refresh and timer.
    void UpdateControls();
    void OnTimer(UINT_PTR id);

    // What the window tells of long paths and failures: rows shortened in the middle, the
    // tooltips with the whole path, and the file and system reason of a failed task.
    struct FailureNote {
        std::string path;   // the file the task failed on; empty when it concerns no one file
        int32_t error = 0;  // the system's error number for it
    };
    void InitTips();
    void ReleaseTips();  // gives the list back its own procedure; safe to call again
    void SetRowText(int row);
    // Keeps the engine's record of the current task's failure: the job clears it at the next task.
    void NoteFailure();
    void RemoveFailureNote(int task);
    std::wstring FailureDetail(int task) const;  // "E:\Split\Gig_01.wav (File exists)", or empty
    std::wstring StateText(int task) const;      // the State text, with FailureDetail below it
    std::wstring RowTip(int row) const;          // the whole path; for a failed task, why
    void RefreshTips();
    void OnTaskListMouseMove(POINT point);
    static LRESULT CALLBACK TaskListProc(HWND list, UINT msg, WPARAM wp, LPARAM lp);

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
    std::array<FailureNote, MAX_TASKS> m_failures;  // by task index, as m_table.tasks
};
