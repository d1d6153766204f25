#pragma once
// One board as qorvctl sees it through QorvSDK.dll: the connection the
// library holds for the process, and one reading of everything the console
// shows, with the console's display rules applied.
//
// QorvSDK.dll takes no lock and holds one connection per process: one thread
// at a time calls anything here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QorvSDK.h"

namespace qorvctl {

// Where the board is: this machine (no host), or a remote machine reached
// with a user name and password.
struct Target {
    std::wstring host;
    std::wstring user;
    std::wstring password;

    bool Remote() const noexcept { return !host.empty(); }
};

// The library's connection. The library refers to the user name and password
// it was opened with, so the session keeps them unchanged until it closes,
// and wipes the password then.
class Session {
public:
    explicit Session(Target target);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // WmiInit's result (QORVSDK_OK when connected). Opening again replaces
    // the connection, as after a lost one.
    int Open();
    void Close() noexcept;
    bool IsOpen() const noexcept { return open_; }
    const Target& target() const noexcept { return target_; }

private:
    Target target_;
    bool open_ = false;
};

// One object the firmware lists.
struct Object {
    int32_t id = 0;
    std::wstring name;
};

// Lists the objects of a kind (QORVSDK_KIND_*): at most QORVSDK_MAX_OBJECTS,
// whatever count the firmware claims. Returns the call's result.
int ListObjects(int kind, std::vector<Object>& objects);

// A temperature sensor or fan, read as the console reads it.
struct Reading {
    int kind = QORVSDK_KIND_TEMPERATURE;
    Object object;
    int32_t high = 0;       // info[1]
    int32_t low = 0;        // info[2]
    int32_t limitCheck = 0; // info[3]; 0: never out of limits
    int32_t raw = 0;        // Value1 as the firmware sent it
    int32_t status = 0;     // the value's status; non-zero: unreadable
    int infoResult = QORVSDK_OK;
    int valueResult = QORVSDK_OK;

    bool Readable() const noexcept { return valueResult == QORVSDK_OK && status == 0; }
    // Degrees Celsius (the temperature sign rule: above 128 reads negative)
    // or revolutions per minute.
    int64_t Value() const noexcept;
    // What the console shows: "ER" for an unreadable reading, else Value().
    std::wstring Text() const;
    // The console's rule: the limit check is on and the raw reading lies
    // outside the limits (compared unsigned). Never for an unreadable reading.
    bool OutOfLimits() const noexcept;
};

// Reads the limits and value of every listed object of a kind. A call that
// fails is kept in the reading's results; the first failed result is
// returned (QORVSDK_OK when every call went through), and `failed` gets
// every failed call's result. Stops at a lost connection.
int ReadKind(int kind, std::vector<Reading>& readings, std::vector<int>* failed = nullptr);

// The digital pins: counts and levels from a read-only SetDIOWMI call.
struct DioReading {
    bool present = false;    // status -1: the board has no digital I/O
    int32_t inputWord = 0;   // Value1: levels in bits 0 to 24, count in 25 to 31
    int32_t outputWord = 0;  // Value2
    int inputs = 0;
    int outputs = 0;

    // Pin n (1-based) of a kind: 0 or 1.
    int InputLevel(int pin) const noexcept { return (static_cast<uint32_t>(inputWord) >> (pin - 1)) & 1; }
    int OutputLevel(int pin) const noexcept { return (static_cast<uint32_t>(outputWord) >> (pin - 1)) & 1; }
};
int ReadDio(DioReading& dio);

// The watchdog's maximum count, as the console's probe reads it (a status
// of 0 keeps the default 255); nothing when the board has no watchdog
// (status -1).
int ReadWdtMaximum(std::optional<int32_t>& maximum);

// Everything at once, in the order the console's pages read it.
struct Snapshot {
    std::vector<Reading> temperatures;
    std::vector<Reading> fans;
    DioReading dio;
    std::optional<int32_t> wdtMaximum;
    int result = QORVSDK_OK;  // the first failed call's result
    std::vector<int> failed;  // every failed call's result
};
Snapshot ReadSnapshot();

// A lost connection: the board's server went away, or the library needs
// WmiInit again.
bool IsConnectionLoss(int result) noexcept;

// The meaning of a result code, as the operator reads it, e.g.
// "Server is OFF Line" for 17.
const wchar_t* ResultText(int result) noexcept;

} // namespace qorvctl
