#pragma once
// The simulated board behind the WMI objects: firmware objects, digital I/O,
// watchdog, beeper and remote machines, with injectable faults and a record
// of everything the firmware was asked. Scripted one text line at a time.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace boardsim {

struct FirmwareObject {
    int32_t kind = 0;          // 0 temperature, 1 fan, 5 controllable fan
    int32_t id = 0;
    std::wstring name;
    std::vector<int32_t> info = std::vector<int32_t>(7, 0);
    int32_t infoStatus = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t status = 0;        // GetValue's status
    int32_t setStatus = 0;     // SetValue's answer
};

struct Machine {
    std::wstring user;
    std::wstring password;
    bool up = true;
    bool downOnPowerOff = false; // the machine stops answering after a shutdown or reboot
    int32_t returnValue = 0;     // what Win32_OperatingSystem answers in ReturnValue
    int shutdowns = 0;
    int reboots = 0;
};

struct Fault {
    std::wstring op;      // operation name, e.g. ExecMethod
    std::wstring target;  // empty = any target
    HRESULT hr = S_OK;
    int remaining = 1;    // -1 = from now on
};

// A slow operation: every matching call waits before the board answers it.
struct Delay {
    std::wstring op;
    std::wstring target;  // empty = any target
    DWORD ms = 0;
};

class BoardModel {
public:
    BoardModel();

    // Runs one script line; false with a reason for a line it cannot read.
    bool Command(const std::wstring& line, std::wstring* error = nullptr);
    // Runs every line of a script text (comments start with #).
    bool Script(const std::wstring& text, std::wstring* error = nullptr);
    // Observations: beeps, traffic, calls, drain (the calls, then forgets
    // them), live, value <id>, wdt, dio, machine <ip>, blanket <target>,
    // connect, waiting (calls inside a delay now), delayed (calls delayed so
    // far).
    std::wstring Read(const std::wstring& key);

    // Every simulated operation asks here first. Remote operations count as
    // traffic and fail while their machine (or the whole server) is down.
    // A delayed operation waits first, without holding the board.
    HRESULT Check(const wchar_t* op, const std::wstring& target, const std::wstring& machine, bool remote);

    // ConnectServer's decision for a machine ("" is the local one).
    HRESULT Authenticate(const std::wstring& machine, const wchar_t* user, const wchar_t* password);
    void RecordConnect(const std::wstring& text);
    void RecordBlanket(const std::wstring& target, const std::wstring& text);
    bool FirmwarePresent();

    // Firmware methods; the out-parameters are described as name/value lists by the COM layer.
    struct Pack {
        std::vector<int32_t> ids;
        std::vector<std::wstring> names;
        std::vector<int32_t> info;
        int32_t count = 0, status = 0, value1 = 0, value2 = 0;
    };
    Pack GetObjectID(int32_t kind);
    Pack GetObjectIDInfo(int32_t id);
    Pack GetValue(int32_t id);
    int32_t SetValue(int32_t id, int32_t value1, int32_t value2);
    int32_t SetWDT(int32_t op, int32_t value1, int32_t value2);
    Pack SetDIO(int32_t inData);
    void Beep();
    // Win32_OperatingSystem methods; false for an unknown method name.
    bool PowerMethod(const std::wstring& machine, const std::wstring& method, int32_t& returnValue);

    void Log(const std::wstring& call);
    // Called with every recorded call, on the thread that made it, outside
    // the board's lock (a long run watches the caller's locking with it). Set
    // before the first call.
    void SetCallObserver(std::function<void(const std::wstring& call)> observer);

private:
    void ApplyDueActions();
    // Runs the lines appended to the control file since the last look.
    void RunControlLines();
    bool Run(const std::vector<std::wstring>& words, std::wstring* error);
    FirmwareObject* Find(int32_t id);

    std::recursive_mutex lock_;
    ULONGLONG start_;
    std::vector<FirmwareObject> objects_;
    bool firmware_ = true;
    bool dioPresent_ = true;
    uint32_t inputs_ = 0, outputs_ = 0;
    uint32_t inCount_ = 8, outCount_ = 8;
    uint32_t inToggle_ = 0;  // input bits that flip after every reading
    int32_t wdtProbe_ = 255;
    bool wdtArmed_ = false;
    int32_t wdtCount_ = 0, wdtUnit_ = 0;
    int wdtReloads_ = 0;
    int beeps_ = 0;
    long traffic_ = 0;
    bool serverDown_ = false;
    std::map<std::wstring, Machine> machines_;
    std::vector<Fault> faults_;
    std::vector<Delay> delays_;
    std::atomic<long> waiting_{0};
    std::atomic<long> delayed_{0};
    std::vector<std::wstring> calls_;
    std::function<void(const std::wstring&)> observer_;
    std::map<std::wstring, std::wstring> blankets_;
    std::wstring lastConnect_;
    struct Timed { ULONGLONG at; std::vector<std::wstring> words; };
    std::vector<Timed> timed_;
    std::wstring logFile_;
    // BOARDSIM_CONTROL: a file a test in another process appends script
    // lines to, run as the board's next operation comes.
    std::wstring controlFile_;
    LONGLONG controlRead_ = 0;
};

// Live COM objects of the simulation, across all boards of the process.
long LiveObjects();

} // namespace boardsim
