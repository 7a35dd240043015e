// The main window's construction, control binding, one-time set-up, minimised painting,
// destruction and message map. Commands: TolvaneDlgCommands.cpp and TolvaneDlgAdd.cpp; refresh
// and timer: TolvaneDlgRefresh.cpp; tips and failure lines: TolvaneDlgTips.cpp.
#include "TolvaneDlg.h"

#include "AboutDlg.h"
#include "EngineConvert.h"

CTolvaneDlg::CTolvaneDlg(HWND parent) : CDialogEx(IDD_TOLVANE_DIALOG, parent) {
    m_hIcon = ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
    // Outputs are written under hidden temporary names and named when whole: a crash or a
    // power loss never leaves a broken file under a final name.
    TaskRequest request;
    request.write = OutputWrite::TEMPORARY;
    request.finalNamesByEngine = true;
    SetTaskRequest(m_table, request);
}

// The members go in reverse order: m_table's teardown releases a cut-off run, deleting the
// partial outputs of the task that was being converted.
CTolvaneDlg::~CTolvaneDlg() {
    ReleaseTips();  // the window may outlive this object's part of it
    ReleaseOutputText();
}

void CTolvaneDlg::DoDataExchange(CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TASK_LIST, m_taskList);
    DDX_Control(pDX, IDC_LAST_FILE, m_lastFileCombo);
    DDX_Control(pDX, IDC_FORMAT, m_formatCombo);
    DDX_Control(pDX, IDC_AUDIO_DATA, m_audioDataText);
    DDX_Control(pDX, IDC_AUDIO_TIME, m_audioTimeText);
    DDX_Control(pDX, IDC_REQ_SPACE, m_reqSpaceText);
    DDX_Control(pDX, IDC_STATE, m_stateText);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
    DDX_Control(pDX, IDC_START, m_startButton);
    DDX_Control(pDX, IDC_OUTPUT_BROWSE, m_outputButton);
    DDX_Control(pDX, IDC_ADD, m_addButton);
    DDX_Control(pDX, IDC_REMOVE, m_removeButton);
    DDX_Control(pDX, IDC_OUTPUT, m_outputText);
    DDX_Control(pDX, IDC_IXML, m_ixmlText);
}

const MessageMap* CTolvaneDlg::GetMessageMap() const {
    using D = CTolvaneDlg;
    static const MessageMapEntry entries[] = {
        OnSysCommandMessage(&D::OnSysCommand),
        OnMessage(WM_PAINT, &D::OnPaint),
        OnQueryDragIconMessage(&D::OnQueryDragIcon),
        OnNotify(IDC_TASK_LIST, LVN_ITEMCHANGED, &D::OnLvnItemchangedTaskList),
        OnMessage(WM_KEEP_SELECTION, &D::OnKeepSelection),
        OnCommand(IDC_ADD, BN_CLICKED, &D::OnBnClickedAdd),
        OnCommand(IDC_OUTPUT_BROWSE, BN_CLICKED, &D::OnBnClickedOutputBrowse),
        OnCommand(IDC_REMOVE, BN_CLICKED, &D::OnBnClickedRemove),
        OnCommand(IDC_LAST_FILE, CBN_SELCHANGE, &D::OnCbnSelchangeLastFile),
        OnCommand(IDC_FORMAT, CBN_SELCHANGE, &D::OnCbnSelchangeFormat),
        OnCommand(IDC_START, BN_CLICKED, &D::OnBnClickedStart),
        OnTimerMessage(&D::OnTimer),
        OnMessage(WM_DESTROY, &D::OnDestroy),
        OnDropFilesMessage(&D::OnDropFiles),
        OnMessage(WM_CLOSE, &D::OnClose),
        OnNotify(IDC_TASK_LIST, NM_DBLCLK, &D::OnNMDblclkTaskList),
        OnNotify(IDC_TASK_LIST, LVN_KEYDOWN, &D::OnLvnKeydownTaskList),
        OnCommand(IDC_HELP_BUTTON, BN_CLICKED, &D::OnBnClickedHelp),
    };
    static const MessageMap map{CDialogEx::GetThisMessageMap(), entries,
                                sizeof(entries) / sizeof(entries[0])};
    return &map;
}

BOOL CTolvaneDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();

    // The pictures hold no black, so black as the mask colour keeps their white background.
    m_statusImages.Create(16, 16, ILC_COLOR32, 1, 10);
    const int bitmaps[] = {IDB_STATUS_WARNING, IDB_STATUS_DONE,  IDB_STATUS_RUN1, IDB_STATUS_RUN2,
                           IDB_STATUS_RUN3,    IDB_STATUS_RUN4, IDB_STATUS_ERROR};
    for (int id : bitmaps) {
        HBITMAP bitmap = static_cast<HBITMAP>(::LoadImageA(
            ::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, 0));
        m_statusImages.Add(bitmap, RGB(0, 0, 0));
        ::DeleteObject(bitmap);
    }

    if (HMENU menu = GetSystemMenu(false)) {
        char text[256] = {};
        ::LoadStringA(::GetModuleHandleA(nullptr), IDS_ABOUTBOX, text, sizeof(text));
        if (text[0] != '\0') {
            ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuA(menu, MF_STRING, IDM_ABOUTBOX, text);
        }
    }

    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);

    RECT rect;
    m_taskList.GetClientRect(&rect);
    m_taskList.InsertColumn(0, "", LVCFMT_LEFT, rect.right - rect.left);
    FitColumnToList();  // list mode ignores the width given above
    m_taskList.SetImageList(m_statusImages, LVSIL_SMALL);
    InitTips();
    InitOutputText();

    m_formatCombo.AddString("1-Channel Files");
    m_formatCombo.AddString("2-Channel Files");
    m_formatCombo.AddString("Multi Channel File");

    m_timerId = SetTimer(TIMER_ID, TIMER_PERIOD_MS);
    m_progress.SetRange32(0, PROGRESS_RANGE);
    m_inputFolder.clear();
    m_outputFolder.clear();
    UpdateControls();
    return TRUE;  // the system focuses the first tab stop: the task list
}

void CTolvaneDlg::OnSysCommand(UINT id, LPARAM) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about(m_hWnd);
        about.DoModal();
    } else {
        Default();
    }
}

void CTolvaneDlg::OnPaint() {
    if (!IsIconic()) {
        Default();
        return;
    }
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    int iconWidth = ::GetSystemMetrics(SM_CXICON);
    int iconHeight = ::GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    int x = (rect.right - rect.left - iconWidth + 1) / 2;
    int y = (rect.bottom - rect.top - iconHeight + 1) / 2;
    ::DrawIcon(dc, x, y, m_hIcon);
    ::EndPaint(m_hWnd, &paint);
}

HCURSOR CTolvaneDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

// No tick follows; the job's files are released when m_table goes with the dialog object.
void CTolvaneDlg::OnDestroy() {
    KillTimer(m_timerId);
    ReleaseTips();
    ReleaseOutputText();
    StopConversion(m_table);
    Default();
}
