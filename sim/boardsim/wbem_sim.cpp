/*
 * Answers the COM calls of a WMI client from a shared BoardModel instead of a real WMI service. A
 * client goes from Locator to Services through ConnectServer, then either queries for an
 * Enumerator that yields one instance, or fetches a class, spawns parameters from it and runs
 * ExecMethod with the instance's __PATH. Calls such as Get, Next and ExecMethod ask the board for
 * admission first, which is where scripted faults and delays take effect. Tracked gives the
 * objects their reference count and catches use after the final Release, while Security gives
 * Services and Enumerator their proxy settings.
 */
#include "wbem_sim.h"

#include <atomic>
#include <cwchar>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace boardsim {

namespace {

// Goes up in Tracked's constructor and down at the final Release, not when the memory is freed, so
// released objects that are still being kept do not look like leaks.
std::atomic<long> g_live{0};
// Goes up whenever Released() finds its object already let go, late AddRef and Release calls
// included. The methods that only return E_NOTIMPL do not look, so they are not counted.
std::atomic<long> g_callsAfterRelease{0};

// Identifies our own objects behind an IWbemClassObject pointer.
// {6E0B7B0C-3F5A-4C1E-9D0B-2B61C1A7D4E1}
const GUID IID_SimObject = {0x6e0b7b0c, 0x3f5a, 0x4c1e, {0x9d, 0x0b, 0x2b, 0x61, 0xc1, 0xa7, 0xd4, 0xe1}};

// Compares without regard to case, as WMI does for class, property and method names: "ID" matches
// "id". The sizes are compared first because _wcsicmp stops at the first null character and would
// ignore whatever follows it.
bool SameText(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() && ::_wcsicmp(a.c_str(), b.c_str()) == 0;
}

// Works on one wchar_t at a time, which is enough for the namespace names it is used on.
// ConnectServer relies on it so that later comparisons with lower-case constants can be exact.
std::wstring Lower(std::wstring s)
{
    for (auto& c : s) c = static_cast<wchar_t>(towlower(c));
    return s;
}

// Reference counting, the live-object count and the watch for use after the
// final Release, shared by every object here. A released object lets go of
// the objects it holds but keeps its memory for a while, marked, so that a
// caller still using it meets kCalledAfterRelease (and is counted) instead of
// freed memory that might happen to work.
class Tracked {
public:
    Tracked() { ++g_live; }
    virtual ~Tracked() = default;
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;

    ULONG AddRefImpl()
    {
        // Returning here leaves the count at zero, so a late AddRef cannot bring a released object
        // back to life.
        if (Released()) return 0;
        return ++refs_;
    }
    ULONG ReleaseImpl()
    {
        // Without this check a second Release would take the unsigned count from 0 to 4294967295,
        // and the object would look alive again.
        if (Released()) return 0;
        const ULONG left = --refs_;
        // The decrement is atomic, so just one thread sees the count reach zero and the object is
        // buried once.
        if (left == 0) Bury(this);
        return left;
    }

protected:
    // Releases the objects this one holds; runs once, at the final Release.
    // Plain data stays until the memory is freed, so that a call already
    // running on another thread finishes instead of crashing in here.
    virtual void Retire() noexcept {}
    // True, and counted, when the object is reached after its final Release.
    bool Released() const noexcept
    {
        if (!released_) return false;
        ++g_callsAfterRelease;
        return true;
    }
    // The board's answer to an operation on this object. Asked before and
    // after, since the board may keep the call waiting (a delay line) while
    // another thread lets go of the object.
    HRESULT Admit(BoardModel& board, const wchar_t* op, const std::wstring& target, const std::wstring& machine,
                  bool remote) const
    {
        if (Released()) return kCalledAfterRelease;
        const HRESULT hr = board.Check(op, target, machine, remote);
        // The second look outranks the board's own answer. If a delay holds a call for 500 ms and
        // another thread makes the final Release meanwhile, the caller gets kCalledAfterRelease
        // even when Check returned S_OK, and the method stops before it touches what Retire has
        // let go.
        return Released() ? kCalledAfterRelease : hr;
    }

private:
    // The most recently released objects keep their memory; older ones are
    // freed, so the watch covers the short time a racing caller can still
    // hold a stale pointer.
    static constexpr size_t kKeptReleased = 16384;
    // One list for the whole process, shared by objects of all kinds in order of release. It holds
    // Tracked pointers, so freeing an entry depends on Tracked's virtual destructor.
    struct Graveyard {
        std::mutex lock;
        std::deque<Tracked*> kept;
    };
    static void Bury(Tracked* t) noexcept
    {
        // Set before Retire, so that another thread is turned away before the held objects start
        // to go. Retire also has to run before the lock below is taken: releasing a held object
        // can bury that one too, and this mutex cannot be locked twice by one thread.
        t->released_ = true;
        t->Retire();
        --g_live;
        // Never destroyed: objects are still released while the process
        // runs its static destructors (the console's state owns a connection).
        static Graveyard* const graveyard = new Graveyard;
        Tracked* oldest = nullptr;
        {
            std::lock_guard<std::mutex> guard(graveyard->lock);
            graveyard->kept.push_back(t);
            // One object comes in and at most one goes out, so the list settles at kKeptReleased
            // entries: the 16385th release pushes out the first.
            if (graveyard->kept.size() > kKeptReleased) {
                oldest = graveyard->kept.front();
                graveyard->kept.pop_front();
            }
        }
        // Done outside the lock, so destructors never run while other threads wait to bury their
        // objects. Deleting null, when the list is not full yet, does nothing.
        delete oldest;
    }

    // Starts at one: whoever creates the object owns that first reference and must release it or
    // hand it on.
    std::atomic<ULONG> refs_{1};
    std::atomic<bool> released_{false};
};

// The VARIANT is held as raw data with no destructor, so copying a Property copies the pointers
// inside without a new reference. Only the copy inside props_ counts as the owner, and Store and
// Retire are the places that clear it.
struct Property {
    std::wstring name;    // as declared
    std::wstring spelled; // as the last writer spelled it
    VARIANT value;
};

class SimObject;
using MethodTable = std::vector<std::pair<std::wstring, IWbemClassObject*>>;

class SimObject final : public IWbemClassObject, public Tracked {
public:
    SimObject(std::shared_ptr<BoardModel> board, std::wstring className, bool isClass, bool strict)
        : board_(std::move(board)), className_(std::move(className)), isClass_(isClass), strict_(strict) {}

    // Adds a property that exists but has no value. It does not look for an existing one of the
    // same name, so each name should be declared once per object.
    void Declare(const std::wstring& name)
    {
        Property p{name, name, {}};
        ::VariantInit(&p.value);
        // VT_NULL makes Get succeed with a null value, which a caller can tell from
        // WBEM_E_NOT_FOUND for an unknown name. Describe skips such a property, so the call record
        // shows only what the caller filled in.
        p.value.vt = VT_NULL;
        props_.push_back(p);
    }
    void SetInt(const std::wstring& name, int32_t v)
    {
        VARIANT var;
        ::VariantInit(&var);
        var.vt = VT_I4;
        var.lVal = v;
        Store(name, var);
    }
    void SetText(const std::wstring& name, const std::wstring& text)
    {
        VARIANT var;
        ::VariantInit(&var);
        var.vt = VT_BSTR;
        // The string belongs to this local VARIANT. Store makes its own copy, so the local one is
        // cleared afterwards.
        var.bstrVal = ::SysAllocString(text.c_str());
        Store(name, var);
        ::VariantClear(&var);
    }
    void SetObject(const std::wstring& name, IWbemClassObject* object)
    {
        VARIANT var;
        ::VariantInit(&var);
        var.vt = VT_UNKNOWN;
        // The pointer is borrowed, with no AddRef. Store takes the property's own reference
        // through VariantCopy, and the local VARIANT is deliberately not cleared, since that would
        // release the caller's reference.
        var.punkVal = object;
        Store(name, var);
    }
    void SetIntArray(const std::wstring& name, const std::vector<int32_t>& values)
    {
        SAFEARRAY* sa = ::SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(values.size()));
        for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
            LONG v = values[static_cast<size_t>(i)];
            ::SafeArrayPutElement(sa, &i, &v);
        }
        // StoreArray takes over the array and destroys it after copying, so it must not be used or
        // destroyed here.
        StoreArray(name, VT_ARRAY | VT_I4, sa);
    }
    void SetTextArray(const std::wstring& name, const std::vector<std::wstring>& values)
    {
        SAFEARRAY* sa = ::SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(values.size()));
        for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
            // SafeArrayPutElement copies a BSTR into the array, so the local string has to be
            // freed on every pass.
            BSTR b = ::SysAllocString(values[static_cast<size_t>(i)].c_str());
            ::SafeArrayPutElement(sa, &i, b);
            ::SysFreeString(b);
        }
        StoreArray(name, VT_ARRAY | VT_BSTR, sa);
    }
    // The table takes over the caller's reference to the signature and gives it back in Retire.
    // Null is allowed and stands for a method without in-parameters.
    void AddMethod(const std::wstring& name, SimObject* inSignature) { methods_.push_back({name, inSignature}); }

    const std::wstring& ClassName() const { return className_; }

    // "name=value" of every property set, embedded objects flattened with a prefix.
    std::wstring Describe(const std::wstring& prefix) const
    {
        // Each entry begins with a space, so the text can be appended straight to a method name. A
        // package under InPack with ID 3 and Value1 40 gives " InPack.ID=3 InPack.Value1=40". Null
        // values and arrays are left out, and names appear as the caller last spelled them.
        std::wstring text;
        for (const auto& p : props_) {
            const VARIANT& v = p.value;
            if (v.vt == VT_I4) {
                text += L" " + prefix + p.spelled + L"=" + std::to_wstring(v.lVal);
            } else if (v.vt == VT_BSTR) {
                text += L" " + prefix + p.spelled + L"=" + (v.bstrVal ? v.bstrVal : L"");
            } else if (v.vt == VT_UNKNOWN && v.punkVal) {
                SimObject* inner = nullptr;
                // An embedded object may come from the client, so it is asked for the private
                // interface before being treated as a SimObject. Objects of any other
                // implementation refuse and are left out. The reference gained here is released
                // after the recursion.
                if (SUCCEEDED(v.punkVal->QueryInterface(IID_SimObject, reinterpret_cast<void**>(&inner)))) {
                    text += inner->Describe(prefix + p.spelled + L".");
                    inner->Release();
                }
            }
        }
        return text;
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out) return E_POINTER;
        if (Released()) return kCalledAfterRelease;
        // The same pointer serves all three interfaces, which holds because IWbemClassObject is
        // the first base and so shares the object's address. The private IID lets this code get
        // back from an interface pointer to the SimObject.
        if (riid == IID_IUnknown || riid == IID_IWbemClassObject || riid == IID_SimObject) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

    // IWbemClassObject
    HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG, VARIANT* value, CIMTYPE* type, LONG* flavor) override
    {
        if (!name) return WBEM_E_INVALID_PARAMETER;
        // The property name is the target, so a script can make the read of one property fail. The
        // call is not remote: it needs no machine and does not count as traffic.
        if (const HRESULT hr = Admit(*board_, L"Get", name, L"", false); FAILED(hr)) return hr;
        if (type) *type = CIM_EMPTY;
        if (flavor) *flavor = 0;
        // Answered from the class name, since __CLASS is not stored among the properties and would
        // otherwise be reported as not found.
        if (SameText(name, L"__CLASS")) {
            if (value) {
                ::VariantInit(value);
                value->vt = VT_BSTR;
                value->bstrVal = ::SysAllocString(className_.c_str());
            }
            return S_OK;
        }
        for (const auto& p : props_) {
            // Matches the declared name, not the last spelling. With a null value pointer the call
            // only tests whether the property exists.
            if (!SameText(p.name, name)) continue;
            if (value) {
                ::VariantInit(value);
                // The caller gets its own copy, with its own string, array or reference, and has
                // to clear it.
                return ::VariantCopy(value, const_cast<VARIANT*>(&p.value));
            }
            return S_OK;
        }
        return WBEM_E_NOT_FOUND;
    }
    HRESULT STDMETHODCALLTYPE Put(LPCWSTR name, LONG, VARIANT* value, CIMTYPE) override
    {
        if (!name || !value) return WBEM_E_INVALID_PARAMETER;
        if (const HRESULT hr = Admit(*board_, L"Put", name, L"", false); FAILED(hr)) return hr;
        // Spawned instances accept declared names only, so a misspelled parameter fails here
        // instead of being read as 0 later. Spelling with other case still passes, because Has
        // ignores case.
        if (strict_ && !Has(name)) return WBEM_E_NOT_FOUND;
        Store(name, *value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR name, LONG, IWbemClassObject** in, IWbemClassObject** outSig) override
    {
        if (!name) return WBEM_E_INVALID_PARAMETER;
        if (const HRESULT hr = Admit(*board_, L"GetMethod", name, L"", false); FAILED(hr)) return hr;
        // The out-signature is reported as null for each method; callers learn only the
        // in-parameters.
        if (outSig) *outSig = nullptr;
        for (auto& m : methods_) {
            if (!SameText(m.first, name)) continue;
            if (in) {
                *in = m.second;
                // The table keeps its own reference, so the caller gets an extra one. A method
                // found with a null signature still returns S_OK, which tells it apart from an
                // unknown method.
                if (m.second) m.second->AddRef();
            }
            return S_OK;
        }
        if (in) *in = nullptr;
        return WBEM_E_NOT_FOUND;
    }
    HRESULT STDMETHODCALLTYPE SpawnInstance(LONG, IWbemClassObject** instance) override
    {
        if (!instance) return WBEM_E_INVALID_PARAMETER;
        *instance = nullptr;
        if (const HRESULT hr = Admit(*board_, L"SpawnInstance", className_, L"", false); FAILED(hr)) return hr;
        if (!isClass_) return WBEM_E_INVALID_OPERATION;
        // The instance is strict and not a class, so it cannot be spawned from again. It gets the
        // property names with null values, whatever values the class object holds.
        auto* copy = new SimObject(board_, className_, false, true);
        for (const auto& p : props_) copy->Declare(p.name);
        *instance = copy;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IWbemClassObject** copyOut) override
    {
        if (!copyOut) return WBEM_E_INVALID_PARAMETER;
        if (Released()) return kCalledAfterRelease;
        auto* copy = new SimObject(board_, className_, isClass_, strict_);
        // Stored under the declared name, so the copy forgets how the last writer spelled it.
        // Values are copied deeply except for embedded objects, which both copies then share by
        // reference.
        for (const auto& p : props_) copy->Store(p.name, p.value);
        *copyOut = copy;
        return S_OK;
    }

    // These calls return without asking the board, so scripted faults and delays do not reach
    // them. A client that starts to use one needs a real body here, including the Admit call at
    // its start.
    HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Delete(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndEnumeration() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObjectText(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SpawnDerivedClass(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CompareTo(LONG, IWbemClassObject*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InheritsFrom(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteMethod(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginMethodEnumeration(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndMethodEnumeration() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethodOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }

private:
    void Retire() noexcept override
    {
        // Values are emptied in place and the vectors keep their elements, so a loop still running
        // on another thread does not lose its storage. Clearing also releases embedded objects,
        // which may bury them in turn.
        for (auto& p : props_) ::VariantClear(&p.value);
        for (auto& m : methods_)
            if (IWbemClassObject* signature = std::exchange(m.second, nullptr)) signature->Release();
    }
    bool Has(const std::wstring& name) const
    {
        for (const auto& p : props_)
            if (SameText(p.name, name)) return true;
        return false;
    }
    // Overwrites the property whose name matches in any case, else appends a new one. The declared
    // name stays and only the spelling changes: writing "id" over "ID" keeps name "ID" and records
    // "id". Strictness is checked by Put, not here, so internal writers can add properties freely.
    void Store(const std::wstring& name, const VARIANT& value)
    {
        for (auto& p : props_) {
            if (!SameText(p.name, name)) continue;
            ::VariantClear(&p.value);
            ::VariantCopy(&p.value, const_cast<VARIANT*>(&value));
            p.spelled = name;
            return;
        }
        Property p{name, name, {}};
        ::VariantInit(&p.value);
        ::VariantCopy(&p.value, const_cast<VARIANT*>(&value));
        // The vector's bitwise copy becomes the owner of the value, so the local one must not be
        // cleared.
        props_.push_back(p);
    }
    // Owns the array from here on: Store copies it and the clear below destroys the original.
    void StoreArray(const std::wstring& name, VARTYPE vt, SAFEARRAY* sa)
    {
        VARIANT var;
        ::VariantInit(&var);
        var.vt = vt;
        var.parray = sa;
        Store(name, var);
        ::VariantClear(&var);
    }

    std::shared_ptr<BoardModel> board_;
    std::wstring className_;
    bool isClass_;
    // Set for instances made by SpawnInstance. Elsewhere it is false, and Put adds unknown names
    // as new properties.
    bool strict_;
    std::vector<Property> props_;
    MethodTable methods_;
};

// Proxy security as a real DCOM proxy offers it; the settings are recorded.
class Security : public IClientSecurity, public Tracked {
public:
    Security(std::shared_ptr<BoardModel> board, std::wstring target)
        : secBoard_(std::move(board)), secTarget_(std::move(target)) {}

    HRESULT STDMETHODCALLTYPE QueryBlanket(IUnknown*, DWORD* authn, DWORD* authz, OLECHAR** principal, DWORD* level,
                                           DWORD* imp, void** info, DWORD* caps) override
    {
        // Answers with the settings of the last accepted SetBlanket, or zeros before the first.
        // Principal and identity are returned as null, since they are recorded but not kept here.
        if (Released()) return kCalledAfterRelease;
        if (authn) *authn = authn_;
        if (authz) *authz = authz_;
        if (principal) *principal = nullptr;
        if (level) *level = level_;
        if (imp) *imp = imp_;
        if (info) *info = nullptr;
        if (caps) *caps = caps_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetBlanket(IUnknown*, DWORD authn, DWORD authz, OLECHAR* principal, DWORD level,
                                         DWORD imp, void* info, DWORD caps) override
    {
        // A refused call returns before the fields change, so QueryBlanket goes on showing the
        // earlier settings.
        if (const HRESULT hr = Admit(*secBoard_, L"SetBlanket", secTarget_, L"", false); FAILED(hr)) return hr;
        authn_ = authn;
        authz_ = authz;
        level_ = level;
        imp_ = imp;
        caps_ = caps;
        std::wstring identity = L"none";
        if (info) {
            const auto* id = static_cast<const SEC_WINNT_AUTH_IDENTITY_W*>(info);
            // User is counted, not null-terminated, hence the explicit length. Only the lengths of
            // password and domain are recorded: user "admin" with a six-character password, flags
            // 2 and no domain gives "admin/6 flags=2 domain=0".
            identity = std::wstring(reinterpret_cast<const wchar_t*>(id->User), id->UserLength) + L"/" +
                       std::to_wstring(id->PasswordLength) + L" flags=" + std::to_wstring(id->Flags) +
                       L" domain=" + std::to_wstring(id->DomainLength);
        }
        secBoard_->RecordBlanket(secTarget_, L"authn=" + std::to_wstring(authn) + L" authz=" + std::to_wstring(authz) +
                                                 L" principal=" + (principal ? principal : L"none") + L" level=" +
                                                 std::to_wstring(level) + L" imp=" + std::to_wstring(imp) +
                                                 L" caps=" + std::to_wstring(caps) + L" identity=" + identity);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CopyProxy(IUnknown*, IUnknown**) override { return E_NOTIMPL; }

protected:
    std::shared_ptr<BoardModel> secBoard_;
    std::wstring secTarget_;
    // Kept per object, as COM keeps a blanket per proxy. An Enumerator starts from zeros whatever
    // was set on the Services that made it, so the client must set its blanket again.
    DWORD authn_ = 0, authz_ = 0, level_ = 0, imp_ = 0, caps_ = 0;
};

class Enumerator final : public IEnumWbemClassObject, public Security {
public:
    // The base is initialised first and takes copies of board and className, so moving them into
    // the members afterwards is fine. The item's reference passes to the enumerator.
    Enumerator(std::shared_ptr<BoardModel> board, std::wstring machine, std::wstring className, IWbemClassObject* item)
        : Security(board, className), board_(std::move(board)), machine_(std::move(machine)),
          className_(std::move(className)), item_(item) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (Released()) return kCalledAfterRelease;
        if (riid == IID_IUnknown || riid == IID_IEnumWbemClassObject) {
            *out = static_cast<IEnumWbemClassObject*>(this);
        } else if (riid == IID_IClientSecurity) {
            // CoSetProxyBlanket asks a proxy for IClientSecurity, so a fault on this operation
            // makes the blanket on the enumerator fail before SetBlanket is reached.
            if (const HRESULT hr = Admit(*board_, L"ClientSecurity", className_, L"", false); FAILED(hr)) return hr;
            *out = static_cast<IClientSecurity*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

    HRESULT STDMETHODCALLTYPE Next(LONG, ULONG count, IWbemClassObject** objects, ULONG* returned) override
    {
        if (!objects || !returned) return WBEM_E_INVALID_PARAMETER;
        *returned = 0;
        // Counts as remote traffic, so the machine can go down between the query and the reading
        // of its result.
        if (const HRESULT hr = Admit(*board_, L"Next", className_, machine_, true); FAILED(hr)) return hr;
        if (count == 0) return S_OK;
        if (!item_) return static_cast<HRESULT>(WBEM_S_FALSE);
        // The enumerator's reference goes to the caller, and clearing item_ keeps Retire from
        // releasing it as well.
        objects[0] = item_;
        item_ = nullptr;
        *returned = 1;
        // WBEM_S_FALSE means fewer objects than asked for. Next(1) gives one object and S_OK, and
        // a second Next(1) gives none and WBEM_S_FALSE; a first Next(5) gives one object with
        // WBEM_S_FALSE. Callers therefore have to look at the returned count, not just the status.
        return count == 1 ? S_OK : static_cast<HRESULT>(WBEM_S_FALSE);
    }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NextAsync(ULONG, IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Skip(LONG, ULONG) override { return E_NOTIMPL; }

private:
    void Retire() noexcept override
    {
        // Runs with an item only if the caller let go of the enumerator before fetching it.
        if (IWbemClassObject* item = std::exchange(item_, nullptr)) item->Release();
    }

    std::shared_ptr<BoardModel> board_;
    std::wstring machine_;
    std::wstring className_;
    IWbemClassObject* item_;
};

class Services final : public IWbemServices, public Security {
public:
    Services(std::shared_ptr<BoardModel> board, std::wstring machine, std::wstring ns)
        : Security(board, ns), board_(std::move(board)), machine_(std::move(machine)), ns_(std::move(ns))
    {
        // Both paths carry the host name, with SIMBOARD for the local machine. Since ExecMethod
        // compares the whole path, one obtained from another machine's connection is refused.
        const std::wstring host = machine_.empty() ? L"SIMBOARD" : machine_;
        firmwarePath_ = L"\\\\" + host + L"\\root\\wmi:ZERK_ACPI.InstanceName=\"ACPI\\PNP0C14\\0_0\"";
        systemPath_ = L"\\\\" + host + L"\\root\\cimv2:Win32_OperatingSystem=@";
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (Released()) return kCalledAfterRelease;
        if (riid == IID_IUnknown || riid == IID_IWbemServices) *out = static_cast<IWbemServices*>(this);
        else if (riid == IID_IClientSecurity) *out = static_cast<IClientSecurity*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

    HRESULT STDMETHODCALLTYPE GetObject(const BSTR path, LONG, IWbemContext*, IWbemClassObject** object,
                                        IWbemCallResult** callResult) override
    {
        if (callResult) *callResult = nullptr;
        if (!path || !object) return WBEM_E_INVALID_PARAMETER;
        *object = nullptr;
        // Asked before the name is looked up, so even a request for an unknown class counts as
        // traffic and can meet a fault or delay.
        if (const HRESULT hr = Admit(*board_, L"GetObject", path, machine_, true); FAILED(hr)) return hr;
        const std::wstring name = path;
        // Each namespace knows only its own classes, and the firmware ones vanish when the board
        // has no firmware. The new object's first reference goes to the caller.
        if (IsFirmware() && SameText(name, L"ZERK_ACPI") && board_->FirmwarePresent()) {
            *object = FirmwareClass();
        } else if (IsFirmware() && SameText(name, L"SetValuePackage") && board_->FirmwarePresent()) {
            // The declared names matter: SpawnInstance copies them into a strict instance, which
            // then accepts ID, Value1 and Value2 and nothing else.
            auto* cls = new SimObject(board_, L"SetValuePackage", true, false);
            cls->Declare(L"ID");
            cls->Declare(L"Value1");
            cls->Declare(L"Value2");
            *object = cls;
        } else if (!IsFirmware() && SameText(name, L"Win32_OperatingSystem")) {
            *object = new SimObject(board_, L"Win32_OperatingSystem", true, false);
        } else {
            return WBEM_E_NOT_FOUND;
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR language, const BSTR query, LONG, IWbemContext*,
                                        IEnumWbemClassObject** results) override
    {
        if (!language || !query || !results) return WBEM_E_INVALID_PARAMETER;
        *results = nullptr;
        const std::wstring text = query;
        const std::wstring prefix = L"SELECT * FROM ";
        const std::wstring className =
            text.size() > prefix.size() && SameText(text.substr(0, prefix.size()), prefix) ? text.substr(prefix.size()) : L"";
        if (const HRESULT hr = Admit(*board_, L"ExecQuery", className, machine_, true); FAILED(hr)) return hr;
        if (!SameText(language, L"WQL")) return WBEM_E_INVALID_QUERY_TYPE;

        SimObject* instance = nullptr;
        if (IsFirmware() && SameText(className, L"ZERK_ACPI")) {
            if (!board_->FirmwarePresent()) return WBEM_E_INVALID_CLASS;
            instance = new SimObject(board_, L"ZERK_ACPI", false, false);
            // This is the text that ExecMethod expects back, so clients read __PATH from the
            // instance instead of building it.
            instance->SetText(L"__PATH", firmwarePath_);
            instance->SetText(L"InstanceName", L"ACPI\\PNP0C14\\0_0");
        } else if (!IsFirmware() && SameText(className, L"Win32_OperatingSystem")) {
            instance = new SimObject(board_, L"Win32_OperatingSystem", false, false);
            instance->SetText(L"__PATH", systemPath_);
        } else {
            return WBEM_E_INVALID_CLASS;
        }
        *results = new Enumerator(board_, machine_, className, instance);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE ExecMethod(const BSTR path, const BSTR method, LONG, IWbemContext*, IWbemClassObject* in,
                                         IWbemClassObject** out, IWbemCallResult** callResult) override
    {
        if (callResult) *callResult = nullptr;
        if (out) *out = nullptr;
        if (!path || !method) return WBEM_E_INVALID_PARAMETER;
        // The target is the method name, so a script can fail SetValue while GetValue still works.
        // It comes before the path check, so a call with a wrong path meets the same faults.
        if (const HRESULT hr = Admit(*board_, L"ExecMethod", method, machine_, true); FAILED(hr)) return hr;
        if (!SameText(path, IsFirmware() ? firmwarePath_ : systemPath_)) return WBEM_E_INVALID_OBJECT_PATH;
        return IsFirmware() ? Firmware(method, in, out) : System(method, out);
    }

    HRESULT STDMETHODCALLTYPE OpenNamespace(const BSTR, LONG, IWbemContext*, IWbemServices**, IWbemCallResult**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CancelAsyncCall(IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryObjectSink(LONG, IWbemObjectSink**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObjectAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PutClass(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PutClassAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteClass(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteClassAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateClassEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateClassEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PutInstance(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PutInstanceAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteInstance(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteInstanceAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateInstanceEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateInstanceEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExecQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExecNotificationQuery(const BSTR, const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExecNotificationQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExecMethodAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*, IWbemObjectSink*) override { return E_NOTIMPL; }

private:
    // The exact comparison works because ConnectServer lowers the namespace first. It admits two
    // namespaces, so false here means root\cimv2.
    bool IsFirmware() const { return ns_ == L"root\\wmi"; }

    SimObject* Parameters(std::initializer_list<const wchar_t*> names)
    {
        // Made as a class, so that the client can call SpawnInstance on it and get an instance
        // with these names.
        auto* params = new SimObject(board_, L"__PARAMETERS", true, false);
        for (const wchar_t* n : names) params->Declare(n);
        return params;
    }

    IWbemClassObject* FirmwareClass()
    {
        auto* cls = new SimObject(board_, L"ZERK_ACPI", true, false);
        cls->AddMethod(L"GetObjectID", Parameters({L"ID"}));
        cls->AddMethod(L"GetObjectIDInfo", Parameters({L"ID"}));
        cls->AddMethod(L"GetValue", Parameters({L"ID"}));
        cls->AddMethod(L"SetValue", Parameters({L"InPack"}));
        cls->AddMethod(L"SetWDT", Parameters({L"Pack"}));
        cls->AddMethod(L"SetDIO", Parameters({L"InData"}));
        cls->AddMethod(L"BIOSBEEP", nullptr); // a method without in-parameters has no definition
        return cls;
    }

    static int32_t ReadInt(IWbemClassObject* object, const wchar_t* name)
    {
        VARIANT v;
        ::VariantInit(&v);
        int32_t value = 0;
        // Missing, null or differently typed values, and a null object, all read as 0. The read
        // goes through Get and so asks the board too: a fault scripted for Get on this name also
        // gives 0.
        if (object && SUCCEEDED(object->Get(name, 0, &v, nullptr, nullptr)) && v.vt == VT_I4) value = v.lVal;
        ::VariantClear(&v);
        return value;
    }
    // Returns a reference that the caller must release, or null when the property is missing or
    // holds no object. It is taken before the VARIANT is cleared, since that drops the one Get
    // added.
    static IWbemClassObject* ReadObject(IWbemClassObject* object, const wchar_t* name)
    {
        VARIANT v;
        ::VariantInit(&v);
        IWbemClassObject* inner = nullptr;
        if (object && SUCCEEDED(object->Get(name, 0, &v, nullptr, nullptr)) && v.vt == VT_UNKNOWN && v.punkVal)
            v.punkVal->QueryInterface(IID_IWbemClassObject, reinterpret_cast<void**>(&inner));
        ::VariantClear(&v);
        return inner;
    }

    HRESULT Firmware(const std::wstring& method, IWbemClassObject* in, IWbemClassObject** out)
    {
        std::wstring call = method;
        SimObject* sim = nullptr;
        if (in && SUCCEEDED(in->QueryInterface(IID_SimObject, reinterpret_cast<void**>(&sim)))) {
            call += sim->Describe(L"");
            sim->Release();
        }
        // Logged before the method is looked up, so calls with an unknown method name are in the
        // record too.
        board_->Log(call);

        auto* result = new SimObject(board_, L"__PARAMETERS", false, false);
        auto* pack = new SimObject(board_, L"PackageOut", false, false);
        bool usesPack = true;
        HRESULT hr = S_OK;
        if (SameText(method, L"GetObjectID")) {
            const BoardModel::Pack p = board_->GetObjectID(ReadInt(in, L"ID"));
            pack->SetInt(L"IDNum", p.count);
            pack->SetIntArray(L"ID", p.ids);
            pack->SetTextArray(L"IDName", p.names);
        } else if (SameText(method, L"GetObjectIDInfo")) {
            const BoardModel::Pack p = board_->GetObjectIDInfo(ReadInt(in, L"ID"));
            pack->SetIntArray(L"info", p.info);
            pack->SetInt(L"Status", p.status);
        } else if (SameText(method, L"GetValue") || SameText(method, L"SetDIO")) {
            const BoardModel::Pack p = SameText(method, L"GetValue") ? board_->GetValue(ReadInt(in, L"ID"))
                                                                     : board_->SetDIO(ReadInt(in, L"InData"));
            pack->SetInt(L"Value1", p.value1);
            pack->SetInt(L"Value2", p.value2);
            pack->SetInt(L"status", p.status);
        } else if (SameText(method, L"SetValue") || SameText(method, L"SetWDT")) {
            usesPack = false;
            const bool setValue = SameText(method, L"SetValue");
            IWbemClassObject* package = ReadObject(in, setValue ? L"InPack" : L"Pack");
            // Both packages use the same three fields; for SetWDT the ID field carries the
            // operation. A missing package reads as three zeros and is still passed to the board.
            const int32_t id = ReadInt(package, L"ID");
            const int32_t v1 = ReadInt(package, L"Value1");
            const int32_t v2 = ReadInt(package, L"Value2");
            if (package) package->Release();
            result->SetInt(L"status", setValue ? board_->SetValue(id, v1, v2) : board_->SetWDT(id, v1, v2));
            // A status inside a pack that nobody should read.
            pack->SetInt(L"status", 0x5A5A);
        } else if (SameText(method, L"BIOSBEEP")) {
            board_->Beep();
            usesPack = false;
        } else {
            hr = WBEM_E_INVALID_METHOD;
        }
        // The set methods get the pack as well, so a client that takes its status from there
        // instead of from the result sees the wrong number. BIOSBEEP returns a result without a
        // pack.
        if (usesPack || SameText(method, L"SetValue") || SameText(method, L"SetWDT")) result->SetObject(L"pack", pack);
        pack->Release();
        // The board has already acted by now, so a null out drops the answer but does not undo the
        // call. Releasing the result also releases the pack it holds.
        if (FAILED(hr) || !out) {
            result->Release();
            return hr;
        }
        *out = result;
        return S_OK;
    }

    HRESULT System(const std::wstring& method, IWbemClassObject** out)
    {
        // For the local machine the text ends in a bare "@", since its name is empty. The record
        // is made before PowerMethod decides whether it knows the method.
        board_->Log(method + L"@" + machine_);
        int32_t returnValue = 0;
        if (!board_->PowerMethod(machine_, method, returnValue)) return WBEM_E_INVALID_METHOD;
        if (out) {
            auto* result = new SimObject(board_, L"__PARAMETERS", false, false);
            // The method's own outcome travels here, apart from the HRESULT: a refused shutdown
            // can arrive as S_OK with a nonzero ReturnValue, so clients must check both.
            result->SetInt(L"ReturnValue", returnValue);
            *out = result;
        }
        return S_OK;
    }

    std::shared_ptr<BoardModel> board_;
    std::wstring machine_;
    std::wstring ns_;
    std::wstring firmwarePath_;
    std::wstring systemPath_;
};

class Locator final : public IWbemLocator, public Tracked {
public:
    explicit Locator(std::shared_ptr<BoardModel> board) : board_(std::move(board)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (Released()) return kCalledAfterRelease;
        if (riid != IID_IUnknown && riid != IID_IWbemLocator) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

    HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR resource, const BSTR user, const BSTR password, const BSTR locale,
                                            LONG flags, const BSTR authority, IWbemContext*,
                                            IWbemServices** services) override
    {
        if (!resource || !services) return WBEM_E_INVALID_PARAMETER;
        *services = nullptr;
        if (Released()) return kCalledAfterRelease;
        // "\\machine\namespace" or a local namespace.
        std::wstring text = resource, machine, ns = text;
        // "\\BOX\root\CIMV2" gives machine "BOX" and namespace "root\CIMV2". "\\BOX" alone leaves
        // the namespace empty, which is refused at the end. "\\." is the local machine and becomes
        // the empty name.
        if (text.rfind(L"\\\\", 0) == 0) {
            const size_t slash = text.find(L'\\', 2);
            machine = text.substr(2, slash == std::wstring::npos ? std::wstring::npos : slash - 2);
            ns = slash == std::wstring::npos ? L"" : text.substr(slash + 1);
            if (machine == L".") machine.clear();
        }
        ns = Lower(ns);
        // Recorded before any check that can refuse, so failed attempts show up too. A null
        // argument reads "(none)" and can be told from an empty string.
        board_->RecordConnect(text + L" user=" + (user ? user : L"(none)") + L" password=" +
                              (password ? password : L"(none)") + L" locale=" + (locale ? locale : L"(none)") +
                              L" flags=" + std::to_wstring(flags) + L" authority=" + (authority ? authority : L"(none)"));
        if (const HRESULT hr = Admit(*board_, L"ConnectServer", ns, machine, true); FAILED(hr)) return hr;
        // The local form "\\.\root" also ends with an empty machine name, so the third character
        // of the original text decides between the two.
        if (machine.empty() && (text.rfind(L"\\\\", 0) == 0) && text.size() > 2 && text[2] == L'\\')
            return WBEM_E_INVALID_NAMESPACE; // "\\\root\..." names no machine
        // Credentials are judged before the namespace, so a client with a wrong password learns
        // that first even if the namespace does not exist either.
        if (const HRESULT hr = board_->Authenticate(machine, user, password); FAILED(hr)) return hr;
        if (ns != L"root\\wmi" && ns != L"root\\cimv2") return WBEM_E_INVALID_NAMESPACE;
        *services = new Services(board_, machine, ns);
        return S_OK;
    }

private:
    std::shared_ptr<BoardModel> board_;
};

} // namespace

long LiveObjects()
{
    return g_live.load();
}

long CallsAfterRelease()
{
    return g_callsAfterRelease.load();
}

HRESULT CreateLocator(const std::shared_ptr<BoardModel>& board, IWbemLocator** locator)
{
    if (!locator) return E_POINTER;
    *locator = nullptr;
    // Asks the board directly, because there is no object yet whose release Admit could watch. On
    // failure the out-pointer stays null.
    if (const HRESULT hr = board->Check(L"CreateLocator", L"", L"", false); FAILED(hr)) return hr;
    *locator = new Locator(board);
    return S_OK;
}

} // namespace boardsim
