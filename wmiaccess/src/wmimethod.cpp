#include "wmiaccess/wmimethod.h"

#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include <qorv/srwlock.h>
#include <qorv/wipe.h>

#include "ipv4_text.h"
#include "rules/record_copy.h"
#include "variant_read.h"

namespace WMIACCESS {

using qorv::com_ptr;
using qorv::unique_bstr;
using qorv::unique_variant;

namespace {

// Returning immediately means ExecQuery can succeed before the query has run, so its errors may
// first show up at Next. Forward-only enumerators cannot be rewound, which is enough for reading
// one instance.
constexpr long kQueryFlags = WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY; // 0x30
constexpr const wchar_t* kFirmwareClassName = L"ZERK_ACPI";
constexpr const wchar_t* kPackageClass = L"SetValuePackage";

// The firmware stage's own code unless the server went away.
uint8_t CodeFor(HRESULT hr, uint8_t stageCode) noexcept
{
    return IsConnectionLoss(hr) ? Result::ConnectionLost : stageCode;
}

// For a server S and the namespace root\wmi this gives \\S\root\wmi.
std::wstring RemotePath(const std::wstring& server, const wchar_t* ns)
{
    return L"\\\\" + server + L"\\" + ns;
}

// A BSTR holding a password: overwritten before it is freed, since the
// platform may keep freed strings in a cache.
class secret_bstr {
public:
    explicit secret_bstr(const wchar_t* text) : b_(text ? ::SysAllocString(text) : nullptr) {}
    secret_bstr(const secret_bstr&) = delete;
    secret_bstr& operator=(const secret_bstr&) = delete;
    ~secret_bstr()
    {
        if (!b_) return;
        qorv::wipe(b_, ::SysStringByteLen(b_));
        ::SysFreeString(b_);
    }
    BSTR get() const noexcept { return b_; }

private:
    BSTR b_;
};

// A null object, a missing property and an unreadable value all give 0. Callers can therefore pass
// a pack that never arrived, but cannot tell such a 0 from one the firmware sent.
int32_t ReadInt(IWbemClassObject* object, const wchar_t* name) noexcept
{
    unique_variant v;
    int32_t value = 0;
    if (object && SUCCEEDED(object->Get(name, 0, v.put(), nullptr, nullptr))) VariantToInt32(v, value);
    return value;
}

// The last argument of Put, the CIM type, is 0 because it matters only when a property is being
// added to a class definition.
void PutInt(IWbemClassObject* object, const wchar_t* name, int32_t value) noexcept
{
    unique_variant v = unique_variant::of_int32(value);
    object->Put(name, 0, &v, 0);
}

// Swaps the VARIANTs themselves (an owner cannot be move-assigned); nothing
// is copied or freed.
void SwapVariant(VARIANT& a, VARIANT& b) noexcept
{
    std::swap(a, b);
}

// The embedded object `pack` of a method's out-parameters.
com_ptr<IWbemClassObject> ReadPack(IWbemClassObject* out) noexcept
{
    // Stays null when the property is absent or holds no object. QueryInterface takes a reference
    // of its own, so the result outlives the variant it came from.
    com_ptr<IWbemClassObject> pack;
    unique_variant v;
    if (SUCCEEDED(out->Get(L"pack", 0, v.put(), nullptr, nullptr)) && (v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH)
        && v.punkVal) {
        v.punkVal->QueryInterface(IID_IWbemClassObject, pack.put_void());
    }
    return pack;
}

} // namespace

// COM must already be initialised on the calling thread, otherwise CoCreateInstance fails and an
// Open using this factory ends with NoLocator.
HRESULT DefaultLocatorFactory(IWbemLocator** locator)
{
    return ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                              reinterpret_cast<void**>(locator));
}

bool IsCanonicalIPv4(const std::wstring& server)
{
    // The address check works on the system's ANSI code page text.
    char ansi[kMaxServerAnsiBytes + 1] = {};
    if (server.empty()) return false;
    // With -1 as the length the count includes the terminator, so a text of exactly
    // kMaxServerAnsiBytes bytes still fits the buffer. A result of 0 means that the conversion
    // failed.
    const int needed = ::WideCharToMultiByte(CP_ACP, 0, server.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0 || static_cast<size_t>(needed) > sizeof ansi) return false;
    ::WideCharToMultiByte(CP_ACP, 0, server.c_str(), -1, ansi, sizeof ansi, nullptr, nullptr);
    return IsCanonicalIPv4Text(ansi);
}

// An empty factory is accepted here; Open checks for it and answers NoLocator.
CWmiMethod::CWmiMethod(LocatorFactory factory) : factory_(std::move(factory)) {}

// Exit comes first: the held proxies may have been given a pointer to identity_ by SetBlanket, so
// they are dropped before the rest of the identity is erased.
CWmiMethod::~CWmiMethod()
{
    Exit();
    WipeCredentials();
}

// Copies the interface pointers, adding references, and duplicates the path strings, since a BSTR
// has a single owner. The caller can then make slow WMI calls without holding lock_, and an
// Install in the meantime cannot free what it is using.
CWmiMethod::Connection CWmiMethod::Snapshot() const
{
    Connection now;
    const qorv::srw_exclusive guard(lock_);
    now.locator = held_.locator;
    now.firmwareServices = held_.firmwareServices;
    now.systemServices = held_.systemServices;
    now.firmwareClass = held_.firmwareClass;
    // A failed copy leaves the path empty, which the calls treat as no connection.
    ::VariantCopy(&now.firmwarePath, const_cast<unique_variant*>(&held_.firmwarePath));
    ::VariantCopy(&now.systemPath, const_cast<unique_variant*>(&held_.systemPath));
    return now;
}

// Replaces just the members the mask names; the others stay as held, even if `next` carries
// something for them. An empty `next` therefore clears the named members, which is how Exit and
// ForgetConnection work.
void CWmiMethod::Install(Connection next, unsigned members) noexcept
{
    {
        const qorv::srw_exclusive guard(lock_);
        if (members & kLocator) std::swap(held_.locator, next.locator);
        if (members & kFirmwareServices) std::swap(held_.firmwareServices, next.firmwareServices);
        if (members & kSystemServices) std::swap(held_.systemServices, next.systemServices);
        if (members & kFirmwareClass) std::swap(held_.firmwareClass, next.firmwareClass);
        if (members & kFirmwarePath) SwapVariant(held_.firmwarePath, next.firmwarePath);
        if (members & kSystemPath) SwapVariant(held_.systemPath, next.systemPath);
    }
    // `next` now holds what was replaced; releasing a proxy may go to the
    // server, so that happens here, past the lock.
}

// The answer describes the moment of the lock; another thread may change it right after.
// ExecSystemMethod therefore tests its own snapshot.
bool CWmiMethod::HasSystemServices() const noexcept
{
    const qorv::srw_exclusive guard(lock_);
    return static_cast<bool>(held_.systemServices);
}

void CWmiMethod::Exit() noexcept
{
    Install({}, kEverything);
    // The password has no use once the connection is given up.
    qorv::wipe(password_);
    qorv::wipe(passwordBuffer_);
    identity_.PasswordLength = 0;
}

void CWmiMethod::WipeCredentials() noexcept
{
    qorv::wipe(password_);
    qorv::wipe(passwordBuffer_);
    qorv::wipe(userBuffer_);
    identity_ = {};
}

// The system services and both paths stay held until a later Install names them.
void CWmiMethod::ForgetConnection() noexcept
{
    Install({}, kLocator | kFirmwareServices | kFirmwareClass);
}

// Null texts count as empty. Both lengths are checked before anything changes, so a refused call
// leaves the earlier credentials intact.
bool CWmiMethod::SetCredentials(const wchar_t* user, const wchar_t* password)
{
    const size_t userLength = user ? std::wcslen(user) : 0;
    const size_t passwordLength = password ? std::wcslen(password) : 0;
    if (userLength > kMaxUserChars || passwordLength > kMaxPasswordChars) return false;

    // Erased first because a shorter password overwrites only the start of the buffer: 4
    // characters and a terminator over an old password of 10 would leave its last 5 in place.
    WipeCredentials();
    user_.assign(user ? user : L"", userLength);
    password_.assign(password ? password : L"", passwordLength);
    // The extra character is the terminator, needed because Open hands these buffers on as plain
    // zero-terminated strings.
    std::wmemcpy(userBuffer_, user_.c_str(), userLength + 1);
    std::wmemcpy(passwordBuffer_, password_.c_str(), passwordLength + 1);

    // The identity owns no text; it points into this object's buffers, which must stay in place
    // while a proxy uses it. Lengths count characters without the terminator. The casts are needed
    // because the structure declares its UTF-16 texts as unsigned short, and the flag below marks
    // them as such.
    identity_.User = reinterpret_cast<unsigned short*>(userBuffer_);
    identity_.UserLength = static_cast<unsigned long>(userLength);
    identity_.Domain = reinterpret_cast<unsigned short*>(const_cast<wchar_t*>(L""));
    identity_.DomainLength = 0;
    identity_.Password = reinterpret_cast<unsigned short*>(passwordBuffer_);
    identity_.PasswordLength = static_cast<unsigned long>(passwordLength);
    identity_.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
    return true;
}

// A null or empty server means reconnecting if an earlier call stored an address, and the user and
// password arguments are then ignored. Otherwise the server becomes the new target, and a remote
// one has its address and credentials checked before any network traffic.
uint8_t CWmiMethod::Connect(const wchar_t* server, const wchar_t* user, const wchar_t* password)
{
    const std::wstring given = server ? server : L"";
    if (!server_.empty() && given.empty()) {
        // Reconnect with what the last Connect kept (the identity still holds
        // its user name and password); the lost connection's objects are given up.
        ForgetConnection();
        return Open(server_);
    }

    server_ = given;
    if (IsRemote()) {
        // Overlong texts cannot be an address or fit the identity's buffers.
        if (!IsCanonicalIPv4(server_)) return Result::BadAddress;
        if (!SetCredentials(user, password)) return Result::AccessDenied;
    }
    return Open(server_);
}

// Remote proxies get the stored credentials explicitly, because those passed to ConnectServer are
// not carried over to the proxies it returns. A null identity makes COM use the process's own
// logon. `security` may be null: CoSetProxyBlanket then asks the proxy for IClientSecurity itself.
HRESULT CWmiMethod::SetBlanket(IUnknown* proxy, IClientSecurity* security, DWORD authnLevel)
{
    void* identity = IsRemote() ? &identity_ : nullptr;
    if (security) {
        return security->SetBlanket(proxy, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_DEFAULT, nullptr, authnLevel,
                                    RPC_C_IMP_LEVEL_IMPERSONATE, identity, EOAC_NONE);
    }
    return ::CoSetProxyBlanket(proxy, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_DEFAULT, nullptr, authnLevel,
                               RPC_C_IMP_LEVEL_IMPERSONATE, identity, EOAC_NONE);
}

// Takes the first instance the query yields and stores its __PATH, by which ExecMethod later
// addresses it. `path` is written only on success and must be an initialised variant, as its old
// content is cleared.
uint8_t CWmiMethod::FindInstance(IWbemServices* services, const wchar_t* query, VARIANT* path)
{
    const unique_bstr language(L"WQL");
    const unique_bstr text(query);
    com_ptr<IEnumWbemClassObject> results;
    HRESULT hr = services->ExecQuery(language.get(), text.get(), kQueryFlags, nullptr, results.put());
    if (FAILED(hr) || !results) return CodeFor(hr, Result::QueryFailed);

    // The enumerator is a proxy of its own and does not inherit the services' blanket, so it must
    // be set before Next goes to the server.
    if (IsRemote()) {
        com_ptr<IClientSecurity> security;
        hr = results.query(security);
        if (FAILED(hr) || !security) return CodeFor(hr, Result::NoClientSecurity);
        hr = SetBlanket(results.get(), security.get(), RPC_C_AUTHN_LEVEL_DEFAULT);
        if (FAILED(hr)) return CodeFor(hr, Result::QuerySecurityFailed);
    }

    com_ptr<IWbemClassObject> instance;
    ULONG returned = 0;
    // Waits without a time limit for one object. An exhausted enumerator answers with a success
    // code and a count of 0, hence the test of `returned` besides the result.
    hr = results->Next(WBEM_INFINITE, 1, instance.put(), &returned);
    // An empty answer has no instance to run the methods on.
    if (FAILED(hr) || returned == 0 || !instance) return CodeFor(hr, Result::QueryFailed);

    unique_variant value;
    hr = instance->Get(L"__PATH", 0, value.put(), nullptr, nullptr);
    if (FAILED(hr) || value.vt != VT_BSTR || !value.bstrVal) return CodeFor(hr, Result::NoInstancePath);
    ::VariantClear(path);
    *path = value;
    // The string now belongs to `path`; emptying `value` keeps its destructor from freeing it as
    // well.
    value.vt = VT_EMPTY;
    return Result::Ok;
}

// Runs the stages in order: locator, root\wmi, for a remote target root\cimv2, then Complete. The
// WMI calls are made without lock_, which Install takes only for the final swap.
uint8_t CWmiMethod::Open(const std::wstring& server)
{
    const bool remote = IsRemote();

    // The attempt is built up here; `members` names what it replaces, and it is
    // installed on every way out past the locator.
    Connection next;
    // Without a locator nothing is installed, so what was held stays untouched.
    if (!factory_ || FAILED(factory_(next.locator.put())) || !next.locator) return Result::NoLocator;
    unsigned members = kLocator;

    // All four stay null for a local connection, since WMI refuses explicit credentials on the
    // local machine.
    const unique_bstr user(remote ? userBuffer_ : nullptr);
    const secret_bstr password(remote ? passwordBuffer_ : nullptr);
    const unique_bstr locale(remote ? L"MS_409" : nullptr);
    const unique_bstr authority(remote ? L"ntlmdomain:domain" : nullptr);

    // Both namespaces are opened the same way; only the codes differ.
    struct Stage {
        uint8_t denied, unavailable, other;
    };
    // Success fills `target` and adds its bit to the mask. Failure drops the new locator; as
    // kLocator is already in the mask, the following Install clears the held one too.
    auto open = [&](const std::wstring& path, const Stage& codes, com_ptr<IWbemServices>& target,
                    Member member) -> uint8_t {
        const unique_bstr resource(path.c_str());
        com_ptr<IWbemServices> services;
        const HRESULT hr = next.locator->ConnectServer(resource.get(), user.get(), password.get(), locale.get(), 0,
                                                       authority.get(), nullptr, services.put());
        if (FAILED(hr) || !services) {
            next.locator.reset();
            if (hr == E_ACCESSDENIED) return codes.denied;
            return hr == kRpcServerUnavailable ? codes.unavailable : codes.other;
        }
        target = services;
        members |= member;
        return Result::Ok;
    };

    uint8_t code = open(remote ? RemotePath(server, L"root\\wmi") : L"ROOT\\WMI",
                        {Result::AccessDenied, Result::ConnectionLost, Result::ConnectFailed}, next.firmwareServices,
                        kFirmwareServices);
    if (code == Result::Ok && remote) {
        code = open(RemotePath(server, L"root\\cimv2"),
                    {Result::SystemAccessDenied, Result::SystemUnavailable, Result::SystemConnectFailed},
                    next.systemServices, kSystemServices);
    }
    if (code != Result::Ok) {
        Install(std::move(next), members);
        return code;
    }

    // From here on every way out clears the status line and, unless connected,
    // gives the whole connection up.
    code = Complete(remote, next, members);
    // Resetting the members of `next` is not enough: Install skips members the mask does not name,
    // so they are added to it and the held ones are cleared as well. If connected_ was already
    // set, whatever Complete gathered is installed instead.
    if (code != Result::Ok && !connected_) {
        next.firmwareClass.reset();
        next.firmwareServices.reset();
        next.systemServices.reset();
        next.locator.reset();
        members |= kFirmwareClass | kFirmwareServices | kSystemServices | kLocator;
    }
    Install(std::move(next), members);
    // Set after Install, so the flag does not go up before the objects it vouches for are in
    // held_.
    if (code == Result::Ok) connected_ = 1;
    if (statusLine_) statusLine_(L"");
    return code;
}

// Fills `next` and `members` step by step, so an early return leaves them naming exactly what was
// reached. The blankets come first because GetObject and ExecQuery go out under the proxy's
// security settings. connected_ is left to Open.
uint8_t CWmiMethod::Complete(bool remote, Connection& next, unsigned& members)
{
    // The call level authenticates every remote call; locally the default is left to COM.
    const DWORD level = remote ? RPC_C_AUTHN_LEVEL_CALL : RPC_C_AUTHN_LEVEL_DEFAULT;
    HRESULT hr = SetBlanket(next.firmwareServices.get(), nullptr, level);
    if (FAILED(hr)) return CodeFor(hr, Result::SecurityFailed);
    if (remote) {
        hr = SetBlanket(next.systemServices.get(), nullptr, RPC_C_AUTHN_LEVEL_CALL);
        if (FAILED(hr)) return CodeFor(hr, Result::SystemSecurityFailed);
    }

    {
        const unique_bstr className(kFirmwareClassName);
        com_ptr<IWbemClassObject> cls;
        hr = next.firmwareServices->GetObject(className.get(), 0, nullptr, cls.put(), nullptr);
        if (FAILED(hr) || !cls) {
            // A machine that answers but lacks the class gets its own code, apart from failures to
            // read it.
            if (hr == static_cast<HRESULT>(WBEM_E_NOT_FOUND)) return Result::NoFirmwareClass;
            return CodeFor(hr, Result::FirmwareClassFailed);
        }
        next.firmwareClass = cls;
        members |= kFirmwareClass;
    }

    uint8_t code = Result::Ok;
    // The operating system instance is the one ExecSystemMethod later runs its power methods on.
    if (remote) {
        code = FindInstance(next.systemServices.get(), L"SELECT * FROM Win32_OperatingSystem", &next.systemPath);
        if (code != Result::Ok) return code;
        members |= kSystemPath;
    }
    code = FindInstance(next.firmwareServices.get(), L"SELECT * FROM ZERK_ACPI", &next.firmwarePath);
    if (code != Result::Ok) return code;
    // Added only once a path was found, so a failed search never swaps an empty path into held_.
    members |= kFirmwarePath;
    return Result::Ok;
}

// CodeFor's counterpart for an established connection: it also clears connected_, so later
// firmware calls stop at their first check until a Connect succeeds. Other failures leave the
// connection in use.
uint8_t CWmiMethod::Lost(HRESULT hr, uint8_t code) noexcept
{
    if (IsConnectionLoss(hr)) {
        connected_ = 0;
        return Result::ConnectionLost;
    }
    return code;
}

// Builds the method's input object from its class definition, sets the one integer, runs the
// method on the stored instance and takes the embedded `pack` from the answer. Ok means that the
// method ran; `pack` may still be null, so callers test it or read it through ReadInt.
uint8_t CWmiMethod::CallWithPack(const wchar_t* method, const wchar_t* inName, int32_t inValue,
                                 com_ptr<IWbemClassObject>& pack)
{
    if (!connected_) return Result::NotConnected;
    const Connection now = Snapshot();
    if (!now.HasFirmware()) return Result::NotConnected;

    com_ptr<IWbemClassObject> definition;
    // GetMethod delivers the class of the input parameters, and SpawnInstance makes the object
    // that can be filled. A method without inputs yields null here, which counts as a missing
    // definition.
    HRESULT hr = now.firmwareClass->GetMethod(method, 0, definition.put(), nullptr);
    if (FAILED(hr) || !definition) return Lost(hr, Result::NoMethodDefinition);

    com_ptr<IWbemClassObject> in;
    hr = definition->SpawnInstance(0, in.put());
    if (FAILED(hr) || !in) return Lost(hr, Result::CreateFailed);
    PutInt(in.get(), inName, inValue);

    const unique_bstr name(method);
    com_ptr<IWbemClassObject> out;
    hr = now.firmwareServices->ExecMethod(now.firmwarePath.bstrVal, name.get(), 0, nullptr, in.get(), out.put(),
                                          nullptr);
    if (FAILED(hr) || !out) return Lost(hr, Result::MethodFailed);

    pack = ReadPack(out.get());
    return Result::Ok;
}

// `list` is written only at the end, so a failed call leaves it unchanged.
uint8_t CWmiMethod::GetObjectID(int32_t kind, ObjectIdList& list)
{
    com_ptr<IWbemClassObject> pack;
    const uint8_t code = CallWithPack(L"GetObjectID", L"ID", kind, pack);
    if (code != Result::Ok) return code;

    // The record holds at most 10 entries of at most 254 characters; only
    // the elements the count reaches are read.
    const int32_t idNum = ReadInt(pack.get(), L"IDNum");
    // An IDNum of 259 is 0x103, so its low byte asks for 3 entries.
    const long wanted = ListedCount(idNum);

    unique_variant ids;
    if (pack) pack->Get(L"ID", 0, ids.put(), nullptr, nullptr);
    std::vector<int32_t> idElements;
    // Stops at the count or the array's end, whichever comes first: with a count of 5 and an array
    // of 3, three are read and CopyObjectIdList sets the other two to 0. Without a pack, `ids`
    // stays empty and its length is 0.
    for (long i = 0; i < wanted && i < ArrayLength(ids); ++i) idElements.push_back(ArrayInt32(ids, i));

    unique_variant names;
    if (pack) pack->Get(L"IDName", 0, names.put(), nullptr, nullptr);
    std::vector<std::wstring> nameElements;
    for (long i = 0; i < wanted && i < ArrayLength(names); ++i) nameElements.push_back(ArrayString(names, i));

    CopyObjectIdList(idNum, idElements, nameElements, list);
    return Result::Ok;
}

// If the firmware sends no pack or no array, the vector stays empty and the record is filled with
// zeros, still under Ok.
uint8_t CWmiMethod::GetObjectIDInfo(int32_t id, ObjectInfo& info)
{
    com_ptr<IWbemClassObject> pack;
    const uint8_t code = CallWithPack(L"GetObjectIDInfo", L"ID", id, pack);
    if (code != Result::Ok) return code;

    unique_variant elements;
    if (pack) pack->Get(L"info", 0, elements.put(), nullptr, nullptr);
    std::vector<int32_t> infoElements;
    for (long i = 0; i < kInfoElements && i < ArrayLength(elements); ++i) infoElements.push_back(ArrayInt32(elements, i));
    CopyObjectInfo(infoElements, ReadInt(pack.get(), L"Status"), info);
    return Result::Ok;
}

// `pack` changes only after a successful call. Its ID is not filled in, and a value missing from
// the answer becomes 0.
uint8_t CWmiMethod::CallForValues(const wchar_t* method, const wchar_t* inName, int32_t inValue, ValuePack& pack)
{
    com_ptr<IWbemClassObject> out;
    const uint8_t code = CallWithPack(method, inName, inValue, out);
    if (code != Result::Ok) return code;
    pack.Value1 = ReadInt(out.get(), L"Value1");
    pack.Value2 = ReadInt(out.get(), L"Value2");
    pack.status = ReadInt(out.get(), L"status");
    return Result::Ok;
}

uint8_t CWmiMethod::GetValue(int32_t id, ValuePack& pack)
{
    return CallForValues(L"GetValue", L"ID", id, pack);
}

uint8_t CWmiMethod::SetDIO(int32_t inData, ValuePack& pack)
{
    return CallForValues(L"SetDIO", L"InData", inData, pack);
}

// Used where the method expects its integers inside an embedded SetValuePackage object. Two
// instances are spawned, the method's input and the package, and the second is put into the first.
// Of the caller's pack only `status` is updated, read from the out-parameters themselves and not
// from an embedded pack.
uint8_t CWmiMethod::CallWithPackage(const wchar_t* method, const wchar_t* packageParam, const wchar_t* idMember,
                                    ValuePack& pack)
{
    if (!connected_) return Result::NotConnected;
    const Connection now = Snapshot();
    if (!now.HasFirmware()) return Result::NotConnected;

    com_ptr<IWbemClassObject> definition;
    HRESULT hr = now.firmwareClass->GetMethod(method, 0, definition.put(), nullptr);
    if (FAILED(hr) || !definition) return Lost(hr, Result::NoMethodDefinition);
    com_ptr<IWbemClassObject> in;
    hr = definition->SpawnInstance(0, in.put());
    if (FAILED(hr) || !in) return Lost(hr, Result::CreateFailed);

    const unique_bstr packageClass(kPackageClass);
    com_ptr<IWbemClassObject> cls;
    hr = now.firmwareServices->GetObject(packageClass.get(), 0, nullptr, cls.put(), nullptr);
    if (FAILED(hr) || !cls) return Lost(hr, Result::NoPackageClass);
    com_ptr<IWbemClassObject> package;
    hr = cls->SpawnInstance(0, package.put());
    if (FAILED(hr) || !package) return Lost(hr, Result::CreateFailed);

    PutInt(package.get(), idMember, pack.ID);
    PutInt(package.get(), L"Value1", pack.Value1);
    PutInt(package.get(), L"Value2", pack.Value2);
    {
        unique_variant reference;
        reference.vt = VT_UNKNOWN;
        reference.punkVal = package.get();
        // The variant's destructor releases one reference and `package` another, so the variant
        // needs its own; without it the object would be released once too often.
        reference.punkVal->AddRef();
        in->Put(packageParam, 0, &reference, 0);
    }

    const unique_bstr name(method);
    com_ptr<IWbemClassObject> out;
    hr = now.firmwareServices->ExecMethod(now.firmwarePath.bstrVal, name.get(), 0, nullptr, in.get(), out.put(),
                                          nullptr);
    if (FAILED(hr) || !out) return Lost(hr, Result::MethodFailed);

    pack.status = ReadInt(out.get(), L"status");
    return Result::Ok;
}

uint8_t CWmiMethod::SetValue(ValuePack& pack)
{
    return CallWithPackage(L"SetValue", L"InPack", L"Id", pack);
}

uint8_t CWmiMethod::SetWDT(ValuePack& pack)
{
    return CallWithPackage(L"SetWDT", L"Pack", L"ID", pack);
}

// Has no parameters either way, so it needs no class definition and checks just the services and
// the path.
uint8_t CWmiMethod::BIOSBEEP()
{
    if (!connected_) return Result::NotConnected;
    const Connection now = Snapshot();
    // The type is tested because bstrVal is meaningful only in a VT_BSTR variant; a failed copy in
    // Snapshot leaves it empty.
    if (!now.firmwareServices || now.firmwarePath.vt != VT_BSTR) return Result::NotConnected;
    const unique_bstr name(L"BIOSBEEP");
    const HRESULT hr =
        now.firmwareServices->ExecMethod(now.firmwarePath.bstrVal, name.get(), 0, nullptr, nullptr, nullptr, nullptr);
    if (SUCCEEDED(hr)) return Result::Ok;
    return IsConnectionLoss(hr) ? Result::ConnectionLost : Result::MethodFailed;
}

// Open fills the system services only for a remote target; with none held the answer is
// NotConnected. A lost connection is reported as SystemUnavailable, which sets it apart from a
// loss seen by the firmware calls.
uint8_t CWmiMethod::ExecSystemMethod(const wchar_t* method)
{
    const Connection now = Snapshot();
    if (!now.systemServices || now.systemPath.vt != VT_BSTR) return Result::NotConnected;
    const unique_bstr name(method);
    com_ptr<IWbemClassObject> out;
    const HRESULT hr =
        now.systemServices->ExecMethod(now.systemPath.bstrVal, name.get(), 0, nullptr, nullptr, out.put(), nullptr);
    if (SUCCEEDED(hr)) return Result::Ok;
    return IsConnectionLoss(hr) ? Result::SystemUnavailable : Result::PowerMethodFailed;
}

// Mode 0 shuts the machine down and 1 restarts it. Other values, such as 2 or -1, are refused
// before WMI is called, but a missing connection is reported first.
uint8_t CWmiMethod::PowerOffRestart(int32_t mode)
{
    if (!connected_) return Result::NotConnected;
    const wchar_t* method = mode == 0 ? L"shutdown" : mode == 1 ? L"Reboot" : nullptr;
    if (!method) return Result::BadPowerMode;
    return ExecSystemMethod(method);
}

// Probes the system services by issuing a query and releasing the enumerator unread. It relies on
// the snapshot and not on connected_, and changes no state.
uint8_t CWmiMethod::HeartPackage()
{
    const Connection now = Snapshot();
    if (!now.systemServices) return Result::NotConnected;
    const unique_bstr language(L"WQL");
    const unique_bstr text(L"SELECT * FROM Win32_OperatingSystem");
    com_ptr<IEnumWbemClassObject> results;
    const HRESULT hr = now.systemServices->ExecQuery(language.get(), text.get(), kQueryFlags, nullptr, results.put());
    if (SUCCEEDED(hr)) return Result::Ok;
    return IsConnectionLoss(hr) ? Result::ConnectionLost : Result::QueryFailed;
}

} // namespace WMIACCESS
