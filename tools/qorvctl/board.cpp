#include "board.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <utility>

#include <qorv/wipe.h>

#include "rules/dio.h"
#include "rules/failuretext.h"
#include "rules/records.h"
#include "rules/sensorlist.h"
#include "rules/wdt.h"

namespace qorvctl {

Session::Session(Target target) : target_(std::move(target)) {}

Session::~Session()
{
    Close();
    qorv::wipe(target_.password);
}

int Session::Open()
{
    const bool remote = target_.Remote();
    const int result = WmiInit(target_.host.c_str(), target_.user.c_str(), target_.password.c_str(), remote ? 1 : 0);
    // A failed reopening also clears the flag, so Close then makes no WmiExit call.
    open_ = result == QORVSDK_OK;
    return result;
}

void Session::Close() noexcept
{
    if (open_) WmiExit();
    open_ = false;
}

int ListObjects(int kind, std::vector<Object>& objects)
{
    objects.clear();
    // The record is large; it lives on the heap, zeroed, so names the
    // firmware leaves unwritten read as empty.
    auto list = std::make_unique<ObjectIdList>();
    *list = {};
    const int result = GetObjectIDWMI(kind, list.get());
    if (result != QORVSDK_OK) return result;
    const int count = std::min<int>(list->count, QORVSDK_MAX_OBJECTS);
    for (int i = 0; i < count; ++i) {
        const wchar_t* name = list->name[i];
        // A name that fills all QORVSDK_NAME_UNITS has no terminator; wcsnlen stops there, where
        // the plain wstring constructor would read on.
        objects.push_back({list->id[i], std::wstring(name, wcsnlen(name, QORVSDK_NAME_UNITS))});
    }
    return result;
}

int64_t Reading::Value() const noexcept
{
    return kind == QORVSDK_KIND_TEMPERATURE ? sensorlist::SignedTemperature(raw) : raw;
}

std::wstring Reading::Text() const
{
    if (valueResult != QORVSDK_OK) return L"ER";
    const auto rule = kind == QORVSDK_KIND_TEMPERATURE ? sensorlist::ReadingRule::Temperature
                                                       : sensorlist::ReadingRule::Plain;
    return sensorlist::ReadingText(ValuePack{object.id, raw, 0, status}, rule);
}

bool Reading::OutOfLimits() const noexcept
{
    if (!Readable() || infoResult != QORVSDK_OK) return false;
    // The raw word is compared, not Value(): a temperature sent as 200 displays as negative but is
    // held against the limits as 200.
    return limitCheck != 0 && sensorlist::OutsideLimits(raw, high, low);
}

int ReadKind(int kind, std::vector<Reading>& readings, std::vector<int>* failed)
{
    readings.clear();
    int first = QORVSDK_OK;
    // Keeps the first failure for the return value, while `failed`, if given, collects the later
    // ones too.
    auto note = [&](int result) {
        if (result == QORVSDK_OK) return;
        if (first == QORVSDK_OK) first = result;
        if (failed) failed->push_back(result);
    };

    std::vector<Object> objects;
    note(ListObjects(kind, objects));
    if (first != QORVSDK_OK) return first;
    for (Object& object : objects) {
        Reading& r = readings.emplace_back();
        r.kind = kind;
        r.object = std::move(object);
        ObjectInfo info = {};
        r.infoResult = GetObjectIDInfoWMI(r.object.id, &info);
        note(r.infoResult);
        if (IsConnectionLoss(r.infoResult)) break;
        // After a failure other than a lost connection the value is still read; infoResult then
        // keeps OutOfLimits false.
        r.high = info.info[1];
        r.low = info.info[2];
        r.limitCheck = info.info[3];
        ValuePack value = {};
        r.valueResult = GetValueWMI(r.object.id, &value);
        note(r.valueResult);
        if (IsConnectionLoss(r.valueResult)) break;
        r.raw = value.Value1;
        r.status = value.status;
    }
    return first;
}

int ReadDio(DioReading& dio)
{
    dio = {};
    ValuePack pack = {};
    const int result = SetDIOWMI(0, &pack);
    if (result != QORVSDK_OK) return result;
    // A board without digital I/O answers successfully with status -1, so callers check `present`
    // as well as the result.
    dio.present = pack.status != -1;
    if (!dio.present) return result;
    dio.inputWord = pack.Value1;
    dio.outputWord = pack.Value2;
    const dio::PinCounts counts = dio::CountsOf(pack.Value1, pack.Value2);
    dio.inputs = counts.reportedInputs;
    dio.outputs = counts.reportedOutputs;
    return result;
}

int ReadWdtMaximum(std::optional<int32_t>& maximum)
{
    // A failed call and a missing watchdog both leave this empty; the returned result tells them
    // apart.
    maximum.reset();
    // The library answers in the same record: the operation goes in as ID, and the maximum comes
    // back in status.
    ValuePack pack = {wdt::kReadMaximumOperation, 0, 0, 0};
    const int result = SetWTDWMI(&pack);
    if (result != QORVSDK_OK) return result;
    // As the console's probe reads the answer: -1 is no watchdog, 0 keeps
    // the default maximum of 255.
    const wdt::ProbeAnswer answer = wdt::ProbeResult(pack.status, wdt::kDefaultMaximum);
    if (answer.offered == 0) maximum = answer.maximum;
    return result;
}

Snapshot ReadSnapshot()
{
    Snapshot s;
    auto note = [&](int result) {
        if (result == QORVSDK_OK) return;
        if (s.result == QORVSDK_OK) s.result = result;
    };
    note(ReadKind(QORVSDK_KIND_TEMPERATURE, s.temperatures, &s.failed));
    if (IsConnectionLoss(s.result)) return s;
    note(ReadKind(QORVSDK_KIND_FAN, s.fans, &s.failed));
    if (IsConnectionLoss(s.result)) return s;
    // The + turns each lambda into a plain function pointer, which gives both the single type the
    // braced list needs. An ordinary failure of the first call does not stop the second.
    for (auto* call : {+[](Snapshot& t) { return ReadDio(t.dio); },
                       +[](Snapshot& t) { return ReadWdtMaximum(t.wdtMaximum); }}) {
        const int result = call(s);
        // ReadKind adds to s.failed itself; these two calls have no such parameter, so their
        // failures are added here.
        if (result != QORVSDK_OK) s.failed.push_back(result);
        note(result);
        if (IsConnectionLoss(result)) break;
    }
    return s;
}

bool IsConnectionLoss(int result) noexcept
{
    // The SDK answers the access layer's own result codes.
    return result >= 0 && result <= 0xFF && WMIACCESS::IsLostResult(static_cast<uint8_t>(result));
}

const wchar_t* ResultText(int result) noexcept
{
    // The console's login texts, where it has one.
    if (result >= 0 && result <= 0xFF)
        if (const wchar_t* text = login::FailureText(static_cast<uint8_t>(result))) return text;
    switch (result) {
    case QORVSDK_OK: return L"OK";
    // The rest as the library's header describes them.
    case QORVSDK_NO_METHOD_DEFINITION: return L"The firmware method's parameters could not be read";
    case QORVSDK_CREATE_FAILED: return L"The firmware call's parameters could not be created";
    case QORVSDK_METHOD_FAILED: return L"The firmware method failed";
    case QORVSDK_NOT_CONNECTED: return L"Not connected";
    case QORVSDK_NO_PACKAGE_CLASS: return L"The firmware's value package class could not be read";
    case QORVSDK_COM_INIT_FAILED: return L"COM could not be initialised";
    case QORVSDK_SYSTEM_CONNECT_FAILED: return L"Connecting to the remote system failed";
    case QORVSDK_SYSTEM_UNAVAILABLE: return L"The remote system is unavailable";
    case QORVSDK_SYSTEM_ACCESS_DENIED: return L"The remote system refused the user";
    case QORVSDK_SYSTEM_SECURITY_FAILED: return L"The remote system's security could not be set";
    case QORVSDK_POWER_METHOD_FAILED: return L"The shut-down or restart failed";
    default: return L"Unknown result";
    }
}

} // namespace qorvctl
