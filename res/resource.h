// Identifiers of the resources in Tolvane.rc, shared by the resource compiler and the program.
#pragma once

#define IDR_MAINFRAME 128       // application icon: 48 x 48 and 32 x 32, 32 bits per pixel
#define IDD_ABOUTBOX 100
#define IDD_TOLVANE_DIALOG 102
#define IDS_ABOUTBOX 101        // system-menu text of the About entry
#define IDM_ABOUTBOX 0x0010     // system-menu command of the About entry
#define IDP_FAILED_TO_LAUNCH_HELP 61703

// Status images of the task list rows, 16 x 16, 24 bits per pixel, white background.
#define IDB_STATUS_RUN1 129
#define IDB_STATUS_RUN2 130
#define IDB_STATUS_RUN3 131
#define IDB_STATUS_RUN4 132
#define IDB_STATUS_DONE 133
#define IDB_STATUS_ERROR 134
#define IDB_STATUS_WARNING 135

// Controls of the main dialog.
#define IDC_TASK_LIST 1006
#define IDC_ADD 1007
#define IDC_REMOVE 1008
#define IDC_START 1009
#define IDC_LAST_FILE 1010
#define IDC_FORMAT 1011
#define IDC_OUTPUT_BROWSE 1012
#define IDC_PROGRESS 1014
#define IDC_AUDIO_DATA 1017
#define IDC_AUDIO_TIME 1018
#define IDC_REQ_SPACE 1019
#define IDC_STATE 1020
#define IDC_OUTPUT 1021
#define IDC_IXML 1022
#define IDC_HELP_BUTTON 1023

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
