/*
 * Private interface of the simulated QorvDev driver (test and demo use only).
 *
 * One private control code of the driver's own device type lets a test set
 * the hardware model, read back the model and the last library request, and
 * make the next library request fail. Shared by the driver (C, kernel mode)
 * and the tests (C++, user mode), so only plain fixed-width types are used.
 */
#ifndef QORVSIM_H
#define QORVSIM_H

/* Device type 0x8820, function 0xF00, METHOD_BUFFERED, FILE_ANY_ACCESS. */
#define QORVSIM_IOCTL_CONTROL 0x88203C00u

enum {
    QORVSIM_OP_QUERY = 0,     /* only answer with the reply */
    QORVSIM_OP_SET_MODEL = 1, /* replace the hardware model with Model */
    QORVSIM_OP_FAIL_NEXT = 2, /* complete the next library request with FailStatus */
    QORVSIM_OP_RESET = 3      /* zero model, last request and pending failure */
};

/* The board as the driver sees it. Bytes 0 to 35 are the hardware-monitor
 * reading exactly as the reading request returns it. */
typedef struct QORVSIM_MODEL {
    unsigned int FanWord[5];
    unsigned char VoltageRaw[10];
    signed char Temperature[3];
    unsigned char ReadingTail[3];
    unsigned short DioConfig;
    unsigned short DioInput;
    unsigned short DioOutput;
    unsigned short WdtTimeout;
    unsigned short WdtOption;
    unsigned char CdInput;
    unsigned char CdConfig;
    unsigned char CdOutput;
    unsigned char SpecificSetting;
    unsigned char WdtState; /* 0 stopped, 1 started by 0x811, 2 started by 0x812 */
    unsigned char Reserved[3];
    unsigned int WdtRestarts;
    unsigned char FanSetting[5][7];
    unsigned char Reserved2;
    unsigned char DebugReg[256];
} QORVSIM_MODEL;

/* The last request other than the private one, recorded before it is
 * checked, so a request the driver refuses is still visible. */
typedef struct QORVSIM_LAST {
    unsigned int Sequence; /* requests seen since load or reset */
    unsigned int Code;
    unsigned int InLength;
    unsigned int OutLength;
    unsigned char In[16]; /* first 16 input bytes */
} QORVSIM_LAST;

typedef struct QORVSIM_REQUEST {
    unsigned int Operation;
    int FailStatus; /* an NTSTATUS */
    QORVSIM_MODEL Model;
} QORVSIM_REQUEST;

typedef struct QORVSIM_REPLY {
    QORVSIM_MODEL Model;
    QORVSIM_LAST Last;
} QORVSIM_REPLY;

#endif
