/*
 * Wraps the OLE Automation VARIANT so that one object at a time owns its contents. Values come in
 * through the typed factories, a copy, a move or out(), are read through vt() and get(), and are
 * released by the destructor or handed over by Detach().
 */
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <new>
#include <utility>

namespace platform {

// An owned VARIANT: initialised on construction, cleared on destruction; copies deep-copy.
class TVariant {
public:
    TVariant() { VariantInit(&v_); }
    TVariant(const TVariant& o) {
        // VariantCopy clears its destination before copying, so v_ must already hold a valid empty
        // variant.
        VariantInit(&v_);
        Check(VariantCopy(&v_, const_cast<VARIANT*>(&o.v_)));
    }
    TVariant(const VARIANT& o) {
        VariantInit(&v_);
        Check(VariantCopy(&v_, const_cast<VARIANT*>(&o)));
    }
    TVariant(TVariant&& o) noexcept : v_(o.v_) { VariantInit(&o.v_); }
    TVariant& operator=(const TVariant& o) {
        if (this != &o) {
            TVariant copy(o);
            swap(copy);
        }
        return *this;
    }
    // The old value is not freed here: it goes into o and lives until o is cleared or destroyed.
    TVariant& operator=(TVariant&& o) noexcept {
        swap(o);
        return *this;
    }
    ~TVariant() { VariantClear(&v_); }

    void swap(TVariant& o) noexcept { std::swap(v_, o.v_); }
    void Clear() { VariantClear(&v_); }
    VARTYPE vt() const { return V_VT(&v_); }
    const VARIANT& get() const { return v_; }
    VARIANT* out() {
        VariantClear(&v_);
        return &v_;
    }  // for out-parameters: the old value is freed first
    VARIANT Detach() {
        VARIANT r = v_;
        // Emptied so that the destructor does not free what the caller now owns.
        VariantInit(&v_);
        return r;
    }

    static TVariant I4(LONG x) {
        TVariant r;
        V_VT(&r.v_) = VT_I4;
        V_I4(&r.v_) = x;
        return r;
    }
    static TVariant R8(double x) {
        TVariant r;
        V_VT(&r.v_) = VT_R8;
        V_R8(&r.v_) = x;
        return r;
    }
    static TVariant Bool(bool x) {
        TVariant r;
        V_VT(&r.v_) = VT_BOOL;
        V_BOOL(&r.v_) = x ? VARIANT_TRUE : VARIANT_FALSE;
        return r;
    }
    static TVariant Bstr(const wchar_t* s) {
        TVariant r;
        // SysAllocString gives null for a null source too, so null becomes empty text and a null
        // result means lack of memory.
        BSTR b = SysAllocString(s ? s : L"");
        if (!b) throw std::bad_alloc();
        V_VT(&r.v_) = VT_BSTR;
        V_BSTR(&r.v_) = b;
        return r;
    }

private:
    static void Check(HRESULT hr) {
        if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    }
    VARIANT v_;
};

}  // namespace platform
