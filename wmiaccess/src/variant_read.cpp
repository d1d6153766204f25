#include "variant_read.h"

#include <qorv/com.h>

#include "rules/record_copy.h"

namespace WMIACCESS {

namespace {

// The pointer is borrowed: the variant keeps the array. Callers may use dimension 1 without
// checking, since arrays of other ranks are refused here.
SAFEARRAY* ArrayOf(const VARIANT& v) noexcept
{
    if (!(v.vt & VT_ARRAY) || (v.vt & VT_BYREF)) return nullptr;
    SAFEARRAY* sa = v.parray;
    if (!sa || ::SafeArrayGetDim(sa) != 1) return nullptr;
    return sa;
}

} // namespace

// Unsigned and wide values keep their low bits: a VT_UI4 of 0xFFFFFFFF gives -1, a VT_I8 of
// 0x100000005 gives 5. A true VT_BOOL is stored as -1 and becomes 1.
bool VariantToInt32(const VARIANT& v, int32_t& out) noexcept
{
    out = 0;
    switch (v.vt) {
    case VT_I1: out = v.cVal; return true;
    case VT_UI1: out = v.bVal; return true;
    case VT_I2: out = v.iVal; return true;
    case VT_UI2: out = v.uiVal; return true;
    case VT_I4: out = v.lVal; return true;
    case VT_UI4: out = static_cast<int32_t>(v.ulVal); return true;
    case VT_INT: out = v.intVal; return true;
    case VT_UINT: out = static_cast<int32_t>(v.uintVal); return true;
    case VT_I8: out = static_cast<int32_t>(static_cast<uint32_t>(v.llVal)); return true;
    case VT_UI8: out = static_cast<int32_t>(static_cast<uint32_t>(v.ullVal)); return true;
    case VT_BOOL: out = v.boolVal ? 1 : 0; return true;
    case VT_BSTR: return DecimalTextToInt32(v.bstrVal, out);
    default: return false;
    }
}

long ArrayLength(const VARIANT& v) noexcept
{
    SAFEARRAY* sa = ArrayOf(v);
    if (!sa) return 0;
    LONG lower = 0, upper = -1;
    if (FAILED(::SafeArrayGetLBound(sa, 1, &lower)) || FAILED(::SafeArrayGetUBound(sa, 1, &upper))) return 0;
    // Both bounds are inclusive, so 0 to 6 is 7 elements; an empty array has its upper bound below
    // the lower.
    return upper >= lower ? upper - lower + 1 : 0;
}

namespace {

bool IsIntegerType(VARTYPE vt) noexcept
{
    switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4:
    case VT_INT: case VT_UINT: case VT_I8: case VT_UI8: case VT_BOOL:
        return true;
    default:
        return false;
    }
}

// Copies element `index` (counted from the lower bound) into `element`.
bool ReadElement(const VARIANT& v, long index, qorv::unique_variant& element) noexcept
{
    SAFEARRAY* sa = ArrayOf(v);
    if (!sa || index < 0 || index >= ArrayLength(v)) return false;
    LONG lower = 0;
    if (FAILED(::SafeArrayGetLBound(sa, 1, &lower))) return false;
    LONG at = lower + index;

    const VARTYPE vt = static_cast<VARTYPE>(v.vt & VT_TYPEMASK);
    // Variant elements bring their own type along; the others arrive as bare data and are labelled
    // below.
    if (vt == VT_VARIANT) return SUCCEEDED(::SafeArrayGetElement(sa, &at, element.put()));
    if (vt != VT_BSTR && !IsIntegerType(vt)) return false;
    element.reset();
    // Every element type read here starts at the union's first byte.
    if (FAILED(::SafeArrayGetElement(sa, &at, &element.llVal))) return false;
    // Labelled only after a successful fetch, so a failed one leaves no type that claims a string.
    element.vt = vt;
    return true;
}

} // namespace

int32_t ArrayInt32(const VARIANT& v, long index) noexcept
{
    qorv::unique_variant element;
    int32_t value = 0;
    if (ReadElement(v, index, element)) VariantToInt32(element, value);
    return value;
}

std::wstring ArrayString(const VARIANT& v, long index)
{
    qorv::unique_variant element;
    if (!ReadElement(v, index, element) || element.vt != VT_BSTR || !element.bstrVal) return {};
    // The BSTR's stored length is used because the pointer alone would end the text at its first
    // inner terminator.
    return std::wstring(element.bstrVal, ::SysStringLen(element.bstrVal));
}

} // namespace WMIACCESS
