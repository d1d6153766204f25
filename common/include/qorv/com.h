/*
 * Each owner frees what it holds in its destructor, so a function can return early without leaking
 * references, strings, variants or arrays. The put() methods empty the owner first and then hand
 * out its address, because an API overwrites an out-parameter without freeing what was there.
 * safearray_access and com_init are guards instead: they undo a lock or an initialisation only if
 * it succeeded. On a thread, com_init must be created before the objects that use COM and
 * destroyed after them.
 */
#pragma once
// Owners for COM pointers, BSTR, VARIANT and SAFEARRAY, and the COM
// initialisation guard.

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <utility>

namespace qorv {

template <typename T>
class com_ptr {
public:
    com_ptr() noexcept = default;
    com_ptr(std::nullptr_t) noexcept {}
    // Takes a new reference to an existing pointer.
    explicit com_ptr(T* p) noexcept : p_(p) { if (p_) p_->AddRef(); }
    com_ptr(const com_ptr& other) noexcept : com_ptr(other.p_) {}
    com_ptr(com_ptr&& other) noexcept : p_(other.detach()) {}
    // The by-value parameter serves copy and move assignment alike. After the swap it holds the
    // old pointer and releases it on return, so assigning a com_ptr to itself keeps the reference.
    com_ptr& operator=(com_ptr other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }
    ~com_ptr() noexcept { reset(); }

    // Takes over a reference the caller already owns, hence no AddRef; the constructor from T*
    // would add a second one that nobody releases.
    static com_ptr attach(T* p) noexcept
    {
        com_ptr r;
        r.p_ = p;
        return r;
    }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    T* detach() noexcept { return std::exchange(p_, nullptr); }
    void reset() noexcept
    {
        // p_ is cleared before Release, so code that runs during Release and reaches this com_ptr
        // finds it empty.
        if (T* old = std::exchange(p_, nullptr)) old->Release();
    }
    T** put() noexcept
    {
        reset();
        return &p_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    template <typename U>
    HRESULT query(com_ptr<U>& out) const noexcept
    {
        // On a null pointer `out` is left as it was; otherwise its old reference is released
        // before the call, whatever the result.
        if (!p_) return E_POINTER;
        return p_->QueryInterface(__uuidof(U), out.put_void());
    }

private:
    T* p_ = nullptr;
};

class unique_bstr {
public:
    unique_bstr() noexcept = default;
    // SysAllocString gives null for a null text and when memory runs out, so test the object
    // before use.
    explicit unique_bstr(const wchar_t* text) noexcept : b_(::SysAllocString(text)) {}
    unique_bstr(const unique_bstr&) = delete;
    unique_bstr& operator=(const unique_bstr&) = delete;
    ~unique_bstr() noexcept { reset(); }

    BSTR get() const noexcept { return b_; }
    explicit operator bool() const noexcept { return b_ != nullptr; }
    void reset(BSTR b = nullptr) noexcept
    {
        if (BSTR old = std::exchange(b_, b)) ::SysFreeString(old);
    }
    BSTR* put() noexcept
    {
        reset();
        return &b_;
    }

private:
    BSTR b_ = nullptr;
};

class unique_variant : public VARIANT {
public:
    unique_variant() noexcept { ::VariantInit(this); }
    unique_variant(const unique_variant&) = delete;
    unique_variant& operator=(const unique_variant&) = delete;
    ~unique_variant() noexcept { ::VariantClear(this); }

    void reset() noexcept { ::VariantClear(this); }
    VARIANT* put() noexcept
    {
        reset();
        return this;
    }
    static unique_variant of_int32(LONG value) noexcept
    {
        unique_variant v;
        v.vt = VT_I4;
        v.lVal = value;
        return v;
    }
    // Copies the contents bitwise, then marks the source empty; otherwise both destructors would
    // clear the same string, array or interface.
    unique_variant(unique_variant&& other) noexcept
    {
        *static_cast<VARIANT*>(this) = other;
        ::VariantInit(&other);
    }
};

class unique_safearray {
public:
    unique_safearray() noexcept = default;
    explicit unique_safearray(SAFEARRAY* sa) noexcept : sa_(sa) {}
    unique_safearray(const unique_safearray&) = delete;
    unique_safearray& operator=(const unique_safearray&) = delete;
    ~unique_safearray() noexcept { reset(); }

    SAFEARRAY* get() const noexcept { return sa_; }
    SAFEARRAY* release() noexcept { return std::exchange(sa_, nullptr); }
    void reset(SAFEARRAY* sa = nullptr) noexcept
    {
        if (SAFEARRAY* old = std::exchange(sa_, sa)) ::SafeArrayDestroy(old);
    }

private:
    SAFEARRAY* sa_ = nullptr;
};

// Keeps a safe array's data locked for the guard's lifetime.
class safearray_access {
public:
    explicit safearray_access(SAFEARRAY* sa) noexcept : sa_(sa)
    {
        // A failed lock clears sa_, so the destructor does not unlock what was never locked, and
        // data() answers null. The guard must end before the array's owner, since SafeArrayDestroy
        // refuses a locked array.
        if (sa_ && FAILED(::SafeArrayAccessData(sa_, &data_))) {
            sa_ = nullptr;
            data_ = nullptr;
        }
    }
    safearray_access(const safearray_access&) = delete;
    safearray_access& operator=(const safearray_access&) = delete;
    ~safearray_access() noexcept
    {
        if (sa_) ::SafeArrayUnaccessData(sa_);
    }
    void* data() const noexcept { return data_; }

private:
    SAFEARRAY* sa_ = nullptr;
    void* data_ = nullptr;
};

// Initialises COM on this thread and uninitialises only what it initialised.
// RPC_E_CHANGED_MODE (the thread already runs another apartment) leaves
// succeeded() false but needs no uninitialise.
class com_init {
public:
    explicit com_init(DWORD model = COINIT_MULTITHREADED) noexcept
        : hr_(::CoInitializeEx(nullptr, model)) {}
    com_init(const com_init&) = delete;
    com_init& operator=(const com_init&) = delete;
    ~com_init() noexcept
    {
        // S_FALSE, given when the thread already runs COM in the same mode, counts as success and
        // must be balanced by an uninitialise too.
        if (SUCCEEDED(hr_)) ::CoUninitialize();
    }
    HRESULT result() const noexcept { return hr_; }
    bool succeeded() const noexcept { return SUCCEEDED(hr_); }

private:
    HRESULT hr_;
};

} // namespace qorv
