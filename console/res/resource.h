// Resource numbers of the console.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_ABOUTBOX 100
#define IDD_VELLQORV_DIALOG 102
#define IDD_LOGIN 103
#define IDD_PAGE 111
#define IDC_ABOUT_VERSION 1100
#define IDM_ABOUTBOX 0x0010

// The Wake-on-LAN dialog: six byte fields of the MAC address and its button.
#define IDD_POWER_ON 199
#define IDC_MAC_1 1000
#define IDC_MAC_2 1001
#define IDC_MAC_3 1002
#define IDC_MAC_4 1003
#define IDC_MAC_5 1004
#define IDC_MAC_6 1005
#define IDC_POWER_ON 1007
