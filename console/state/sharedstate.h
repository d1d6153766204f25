#pragma once
// The texts and flags that the console's threads share: the status line, the
// alarm word, the recording flag, the latest-event texts, the closing flag
// and the address of the last remote login.
//
// Workers write the words without locks and the window thread reads them;
// each word is read and written whole. The texts are SharedText, copied in
// and out under a lock.

#include <atomic>
#include <cstdint>

#include "state/sharedtext.h"

namespace state {

struct SharedState {
    SharedText StatusText;
    std::atomic<uint32_t> AlarmState{0};   // bit 0 temperature page, bit 1 fan page
    std::atomic<uint32_t> RecordHwmInfo{0};
    SharedText TempAlarmText;
    SharedText FanAlarmText;
    SharedText WdtStartText;

    std::atomic<int32_t> closing{0};       // set by the close buttons
    SharedText storedHost;                 // address of the last remote login, written by the login worker
};

// The one set of the process.
SharedState& Shared() noexcept;

} // namespace state
