// The event source's message file: qorvctl.exe, loaded as data as the Event
// Viewer loads it, holds a text for every event id the services report (and
// the README lists), and no other; each text takes its inserts.

#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include <qorv/unique_handle.h>

#include "eventlog.h"
#include "guardreport.h"

namespace {

struct DocumentedEvent {
    DWORD id;
    std::vector<std::wstring> inserts;
    const wchar_t* text;  // as the Event Viewer shows it
};

// The events of the README's table "Events".
const DocumentedEvent kEvents[] = {
    {QORV_EVENT_EXPORTER_STARTED, {L"http://0.0.0.0:9425/metrics"},
     L"The Qorv exporter service started. It serves this machine's board to Prometheus at "
     L"http://0.0.0.0:9425/metrics."},
    {QORV_EVENT_EXPORTER_STOPPED, {}, L"The Qorv exporter service stopped."},
    {QORV_EVENT_EXPORTER_CANNOT_LISTEN, {L"cannot listen on 0.0.0.0:9425: address in use", L"6"},
     L"The Qorv exporter service could not serve: cannot listen on 0.0.0.0:9425: address in use. "
     L"Service-specific exit code: 6."},
    {QORV_EVENT_EXPORTER_FAILED, {L"the board thread failed: out of memory", L"1"},
     L"The Qorv exporter service stopped because of a failure: the board thread failed: out of memory. "
     L"Service-specific exit code: 1."},
};

std::wstring QorvctlPath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + L"qorvctl.exe";
}

// Every message id of the module's message table.
std::set<DWORD> MessageIds(HMODULE module)
{
    std::set<DWORD> ids;
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MESSAGETABLE);
    if (!found) return ids;
    const auto* table = static_cast<const MESSAGE_RESOURCE_DATA*>(LockResource(LoadResource(module, found)));
    if (!table) return ids;
    for (DWORD b = 0; b < table->NumberOfBlocks; ++b)
        for (DWORD id = table->Blocks[b].LowId; id <= table->Blocks[b].HighId; ++id) ids.insert(id);
    return ids;
}

class EventMessages : public testing::Test {
protected:
    void SetUp() override
    {
        module_.reset(LoadLibraryExW(QorvctlPath().c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
        ASSERT_TRUE(module_) << "qorvctl.exe does not load as data: error " << GetLastError();
    }
    qorv::unique_hmodule module_;
};

TEST_F(EventMessages, TheMessageTableHoldsEveryDocumentedIdAndNoOther)
{
    std::set<DWORD> documented;
    for (const DocumentedEvent& e : kEvents) documented.insert(e.id);
    // The guard's, whose texts its own tests check.
    for (const int id : qorvctl::guard::EventIds()) documented.insert(static_cast<DWORD>(id));
    EXPECT_EQ(documented, MessageIds(module_.get()));
}

TEST_F(EventMessages, EachIdsTextTakesItsInserts)
{
    for (const DocumentedEvent& e : kEvents) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(e.text, qorvctl::EventMessage(module_.get(), e.id, e.inserts));
        // What FormatMessage answers when the table has no such message.
        EXPECT_EQ(L"", qorvctl::EventMessage(module_.get(), e.id + 1000, e.inserts));
    }
}

} // namespace
