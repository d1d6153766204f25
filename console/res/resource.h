// Resource numbers of the console.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_ABOUTBOX 100
#define IDD_VELLQORV_DIALOG 102
#define IDD_LOGIN 103
#define IDD_PAGE 111
#define IDC_ABOUT_VERSION 1100
#define IDM_ABOUTBOX 0x0010
