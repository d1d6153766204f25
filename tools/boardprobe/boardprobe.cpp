// boardprobe [server user password]
// Connects to the local board (or a remote one) and prints its sensors,
// fans, controllable fans, digital I/O and watchdog.

#include <cstdio>
#include <cwchar>

#include <qorv/com.h>
#include "wmiaccess/wmimethod.h"

using namespace WMIACCESS;

namespace {

// The numbers go to GetObjectID as they stand, and wmain prints the groups in this order; another
// kind needs just a row here.
const struct {
    int32_t kind;
    const wchar_t* title;
} kKinds[] = {{0, L"Temperature sensors"}, {1, L"Fans"}, {5, L"Controllable fans"}};

// The ids come first, then one info and one value call per id. A failed listing ends this kind
// alone, and wmain goes on to the next.
void ListKind(CWmiMethod& wmi, int32_t kind, const wchar_t* title)
{
    ObjectIdList list{};
    const uint8_t code = wmi.GetObjectID(kind, list);
    if (code != Result::Ok) {
        std::wprintf(L"%ls: GetObjectID answered %u\n", title, code);
        return;
    }
    std::wprintf(L"%ls: %u\n", title, list.count);
    for (int i = 0; i < list.count; ++i) {
        ObjectInfo info{};
        ValuePack value{};
        // Both codes are printed, not tested, so an object whose calls fail still gets its line
        // beside the others.
        const uint8_t infoCode = wmi.GetObjectIDInfo(list.id[i], info);
        const uint8_t valueCode = wmi.GetValue(list.id[i], value);
        std::wprintf(L"  0x%02x %-24ls value %d (status %d)  limits %d..%d check %d  [codes %u %u]\n",
                     static_cast<unsigned>(list.id[i]), list.name[i], value.Value1, value.status, info.info[2],
                     info.info[1], info.info[3], infoCode, valueCode);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Declared before wmi, so it is destroyed after it and COM outlives the object that uses it.
    qorv::com_init com;
    if (!com.succeeded()) {
        std::wprintf(L"COM could not be initialised (0x%08lx)\n", static_cast<unsigned long>(com.result()));
        return 10;
    }
    CWmiMethod wmi;
    // argc counts the program name, so a remote run needs 4; with one or two arguments the local
    // board is taken.
    const bool remote = argc >= 4;
    wmi.SetRemote(remote);
    const uint8_t code = remote ? wmi.Connect(argv[1], argv[2], argv[3]) : wmi.Connect(L"Local(127.0.0.1)", L"", L"");
    std::wprintf(L"Connect %ls: %u\n", remote ? argv[1] : L"Local(127.0.0.1)", code);
    if (code != Result::Ok) return code;

    for (const auto& k : kKinds) ListKind(wmi, k.kind, k.title);

    ValuePack dio{};
    if (wmi.SetDIO(0, dio) == Result::Ok && dio.status != -1) {
        // The top 7 bits hold the count and the low 25 the levels: 0x08000005 prints 4 pins and
        // 0x000005, pins 1 and 3 high. The words are unsigned so that a set top bit is not shifted
        // in as a sign.
        const uint32_t in = static_cast<uint32_t>(dio.Value1), out = static_cast<uint32_t>(dio.Value2);
        std::wprintf(L"DIO: %u inputs 0x%06x, %u outputs 0x%06x\n", in >> 25, in & 0x1FFFFFF, out >> 25,
                     out & 0x1FFFFFF);
    } else {
        std::wprintf(L"DIO: none\n");
    }
    ValuePack wdt{2, 0, 0, 0};
    if (wmi.SetWDT(wdt) == Result::Ok) std::wprintf(L"Watchdog: maximum answer %d\n", wdt.status);
    if (remote) std::wprintf(L"Remote system answers: %u\n", wmi.HeartPackage());
    wmi.Exit();
    return 0;
}
