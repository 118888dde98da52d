#pragma once

#include <unknwn.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>

#include <wrl/client.h>

namespace webshell::win32 {

using Microsoft::WRL::ComPtr;

// A COM handler object (one of WebView2's ...Handler interfaces, whose one method is Invoke)
// that calls a std::function. Reference-counted like any COM object: made with make_callback,
// held by whoever calls it, gone with its last reference. Invoke never lets an exception out,
// since it is called from the engine; a throwing function answers E_FAIL.
template <class Interface, const IID& INTERFACE_ID, class... Args>
class Callback final : public Interface {
  public:
    using Function = std::function<HRESULT(Args...)>;
    explicit Callback(Function function) : function_(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, INTERFACE_ID)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;  // COM's own ownership rule: the last Release frees the object
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            return function_(args...);
        } catch (...) {
            return E_FAIL;
        }
    }

  private:
    ~Callback() = default;
    Function function_;
    std::atomic<ULONG> references_{1};
};

// A new handler holding its first reference, which the ComPtr owns.
template <class Interface, const IID& INTERFACE_ID, class... Args>
ComPtr<Interface> make_callback(std::type_identity_t<std::function<HRESULT(Args...)>> function) {
    ComPtr<Interface> result;
    result.Attach(new Callback<Interface, INTERFACE_ID, Args...>(std::move(function)));
    return result;
}

}  // namespace webshell::win32
