// The IUnknown part of the COM objects the sound layer makes itself: each
// answers to IUnknown and the interface ids it lists, and counts its own
// references (the last Release deletes it). Objects that count with another
// (a pin with its filter) take ComInterfaces and give AddRef/Release.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace mirel {

// QueryInterface over IUnknown and `ids`, all answered by `Interface`.
template <typename Interface, const IID&... ids>
class ComInterfaces : public Interface {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || ((iid == ids) || ...)) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
};

template <typename Interface, const IID&... ids>
class ComObject : public ComInterfaces<Interface, ids...> {
 public:
  virtual ~ComObject() = default;
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references_); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
  }

 private:
  LONG references_ = 1;
};

// A second interface on an object whose first one already answers IUnknown:
// `extraId` is answered by `Extra`, every other id by `Base`, and the
// reference count is Base's.
template <typename Base, typename Extra, const IID& extraId>
class WithInterface : public Base, public Extra {
 public:
  using Base::Base;
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == extraId) {
      *out = static_cast<Extra*>(this);
      AddRef();
      return S_OK;
    }
    return Base::QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return Base::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Base::Release(); }
};

}  // namespace mirel
