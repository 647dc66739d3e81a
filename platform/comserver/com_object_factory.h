#pragma once
#include <windows.h>
#include <objbase.h>
#include <atomic>
#include <functional>
#include <string>

namespace platform::comserver {

class TComServer;

// Makes one new object of the class and hands out its interface riid (the object's first reference).
using TObjectCreator = std::function<HRESULT(REFIID riid, void** ppv)>;

// One creatable class of the server: its identity, its registry entries and the class object given to COM.
class TComObjectFactory {
public:
    TComObjectFactory(TComServer& server, const CLSID& classId, std::string className, std::string description,
                      TObjectCreator create);
    TComObjectFactory(const TComObjectFactory&) = delete;
    TComObjectFactory& operator=(const TComObjectFactory&) = delete;
    virtual ~TComObjectFactory() = default;

    const CLSID& ClassId() const { return classId_; }
    const std::string& ClassName() const { return className_; }
    const std::string& Description() const { return description_; }
    std::wstring ProgId() const;  // the program file's name without extension, ".", the class name

    // Register: writes the class key with the description, LocalServer32 with the quoted program path, the ProgID
    // key with the description and the class id beneath it, and the class's link to the ProgID; else removes them.
    // Raises ERegistrationError when the registry refuses.
    virtual void UpdateRegistry(bool Register);

    IClassFactory* ClassObject() { return &classObject_; }

protected:
    TComServer& Server() const { return server_; }

private:
    // The class object COM holds while it is registered; it lives as long as its factory.
    class TClassObject : public IClassFactory {
    public:
        explicit TClassObject(TComObjectFactory& owner) : owner_(owner) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
        STDMETHODIMP_(ULONG) Release() override { return --refs_; }
        STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
        STDMETHODIMP LockServer(BOOL lock) override;

    private:
        TComObjectFactory& owner_;
        std::atomic<ULONG> refs_{0};
    };

    TComServer& server_;
    CLSID classId_;
    std::string className_;
    std::string description_;
    TObjectCreator create_;
    TClassObject classObject_{*this};
};

}  // namespace platform::comserver
