#pragma once
// A reference-counted COM object with one interface (besides IUnknown), freed at its last Release.
// Apartment-threaded objects only: the count is not atomic.
#include <windows.h>
#include <unknwn.h>

namespace platform {

template <class I>
class TInterfacedObject : public I {
public:
    TInterfacedObject() = default;
    TInterfacedObject(const TInterfacedObject&) = delete;
    TInterfacedObject& operator=(const TInterfacedObject&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(I))) {
            *ppv = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~TInterfacedObject() = default;

private:
    ULONG refs_ = 0;
};

}  // namespace platform
