// WMI over COM: IWbemLocator::ConnectServer, CreateInstanceEnum and the
// class objects' own property enumeration. Everything COM stays in this file;
// callers see PropertyValue and UTF-8 text, and every failure is an empty
// result.
#include "platform/win32/Win32Platform.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>
#include <wrl/client.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <charconv>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/Text.h"
#include "platform/win32/WinUtf16.h"
#include "platform/win32/WinVariant.h"

namespace quorvel::win32 {
namespace {

using Microsoft::WRL::ComPtr;

// Instances fetched per IEnumWbemClassObject::Next: one round trip to a
// remote computer serves many instances, while the caller sees one at a time.
constexpr ULONG kBatchSize = 48;
// The longest one IEnumWbemClassObject::Next waits for an answer: a computer
// that stops answering mid-class ends that enumeration, as a failed one,
// instead of blocking its caller for good.
constexpr std::chrono::milliseconds kNextTimeout{60'000};

// A scripting object's deadline, shared by everything it hands out.
class Deadline {
public:
    explicit Deadline(std::optional<std::chrono::steady_clock::time_point> at) : at_(at) {}

    bool Passed() const { return at_ && std::chrono::steady_clock::now() >= *at_; }

    // The wait for one Next: kNextTimeout, or the time left when that is
    // shorter; nullopt once the deadline has passed.
    std::optional<long> NextWaitMs() const {
        std::chrono::milliseconds wait = kNextTimeout;
        if (at_) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*at_ - std::chrono::steady_clock::now());
            if (left <= std::chrono::milliseconds::zero()) return std::nullopt;
            wait = std::min(wait, left);
        }
        return static_cast<long>(wait.count());
    }

private:
    std::optional<std::chrono::steady_clock::time_point> at_;
};

struct BstrFree {
    void operator()(BSTR b) const { SysFreeString(b); }
};
using Bstr = std::unique_ptr<OLECHAR, BstrFree>;

Bstr MakeBstr(std::wstring_view text) {
    if (text.size() > 0x7FFFFFFFu / sizeof(OLECHAR)) return nullptr;
    return Bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

std::string BstrToUtf8(BSTR b) {
    if (b == nullptr) return {};
    return Narrow(std::wstring_view(b, SysStringLen(b)));
}

class Variant {
public:
    Variant() { VariantInit(&v_); }
    ~Variant() { VariantClear(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT* get() { return &v_; }
    const VARIANT& operator*() const { return v_; }

private:
    VARIANT v_;
};

// A float as the shortest decimal that reads back as the same float, so 0.1f
// becomes 0.1 rather than 0.100000001490116.
double WidenSingle(float f) {
    std::array<char, 32> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), f);
    if (written.ec != std::errc{}) return static_cast<double>(f);
    double d = 0;
    const auto read = std::from_chars(buffer.data(), written.ptr, d);
    return read.ec == std::errc{} ? d : static_cast<double>(f);
}

}  // namespace

// WMI hands a uint32 over as VT_I4 (the automation types have no unsigned
// 32-bit kind in its mapping); the CIM type says how to read the bits.
// Arrays, embedded objects and by-reference values have no text form.
PropertyValue ToPropertyValue(const VARIANT& v, long cimType) {
    if ((v.vt & (VT_ARRAY | VT_BYREF | VT_VECTOR)) != 0) return PropertyValue::Other();
    switch (v.vt) {
        case VT_EMPTY: return PropertyValue::Empty();
        case VT_NULL: return PropertyValue::Null();
        case VT_BOOL: return PropertyValue::Boolean(v.boolVal != VARIANT_FALSE);
        case VT_I1: return PropertyValue::Integer(v.cVal);
        case VT_UI1: return PropertyValue::Integer(v.bVal);
        case VT_I2: return PropertyValue::Integer(v.iVal);
        case VT_UI2: return PropertyValue::Integer(v.uiVal);
        case VT_I4:
            if (cimType == CIM_UINT32) return PropertyValue::Integer(static_cast<std::uint32_t>(v.lVal));
            return PropertyValue::Integer(v.lVal);
        case VT_UI4: return PropertyValue::Integer(v.ulVal);
        case VT_INT: return PropertyValue::Integer(v.intVal);
        case VT_UINT: return PropertyValue::Integer(v.uintVal);
        case VT_I8: return PropertyValue::Integer(v.llVal);
        case VT_UI8: return PropertyValue::Unsigned(v.ullVal);
        case VT_R4: return PropertyValue::Real(WidenSingle(v.fltVal));
        case VT_R8: return PropertyValue::Real(v.dblVal);
        case VT_BSTR: return PropertyValue::Text(BstrToUtf8(v.bstrVal));
        default: return PropertyValue::Other();
    }
}

namespace {

// Proxies of a remote connection impersonate the user; an in-process
// provider has no proxy and refuses, which changes nothing.
void SetImpersonation(IUnknown* proxy) {
    (void)CoSetProxyBlanket(proxy, RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT, COLE_DEFAULT_PRINCIPAL,
                            RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                            EOAC_NONE);
}

class WinWmiProperty final : public IWmiProperty {
public:
    WinWmiProperty(ComPtr<IWbemClassObject> object, Bstr name) : object_(std::move(object)), name_(std::move(name)) {}

    std::optional<std::string> Name() override {
        if (!name_) return std::nullopt;
        try {
            return BstrToUtf8(name_.get());
        } catch (...) {
            return std::nullopt;
        }
    }

    // Read on demand: the sections read the names of all properties but the
    // values of a few.
    std::optional<PropertyValue> Value() override {
        if (!name_) return std::nullopt;
        try {
            Variant value;
            CIMTYPE cimType = CIM_EMPTY;
            if (FAILED(object_->Get(name_.get(), 0, value.get(), &cimType, nullptr))) return std::nullopt;
            return ToPropertyValue(*value, cimType);
        } catch (...) {
            return std::nullopt;
        }
    }

private:
    ComPtr<IWbemClassObject> object_;
    Bstr name_;
};

class WinWmiPropertySet final : public IWmiPropertySet {
public:
    explicit WinWmiPropertySet(ComPtr<IWbemClassObject> object) : object_(std::move(object)) {}

    std::unique_ptr<IWmiProperty> Next() override {
        if (done_) return nullptr;
        try {
            BSTR raw = nullptr;
            const HRESULT hr = object_->Next(0, &raw, nullptr, nullptr, nullptr);
            Bstr name(raw);
            if (hr != WBEM_S_NO_ERROR) {
                Finish();
                return nullptr;
            }
            return std::make_unique<WinWmiProperty>(object_, std::move(name));
        } catch (...) {
            Finish();
            return nullptr;
        }
    }

    ~WinWmiPropertySet() override { Finish(); }

private:
    void Finish() {
        if (done_) return;
        done_ = true;
        (void)object_->EndEnumeration();
    }

    ComPtr<IWbemClassObject> object_;
    bool done_ = false;
};

class WinWmiObject final : public IWmiObject {
public:
    explicit WinWmiObject(ComPtr<IWbemClassObject> object) : object_(std::move(object)) {}

    std::unique_ptr<IWmiPropertySet> Properties_() override {
        try {
            // The instance's own properties in the class's order; the system
            // properties (__CLASS, __PATH, ...) are no part of Properties_.
            if (FAILED(object_->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY))) return nullptr;
            return std::make_unique<WinWmiPropertySet>(object_);
        } catch (...) {
            return nullptr;
        }
    }

private:
    ComPtr<IWbemClassObject> object_;
};

class WinWmiObjectSet final : public IWmiObjectSet {
public:
    WinWmiObjectSet(ComPtr<IEnumWbemClassObject> enumerator, Deadline deadline)
        : enumerator_(std::move(enumerator)), deadline_(deadline) {}

    std::unique_ptr<IWmiObject> Next() override {
        try {
            if (next_ == batch_.size()) {
                if (!enumerator_) return nullptr;
                Fetch();
                if (batch_.empty()) return nullptr;
            }
            return std::make_unique<WinWmiObject>(std::move(batch_[next_++]));
        } catch (...) {
            enumerator_.Reset();
            batch_.clear();
            next_ = 0;
            failed_ = true;
            return nullptr;
        }
    }

    bool Failed() const override { return failed_; }

private:
    // One call for up to kBatchSize instances. Fewer than asked for
    // (WBEM_S_FALSE) is the end. A wait that ran out with instances in hand
    // goes on: the computer still answers. One without any, a deadline
    // passed or any failure ends the enumeration as failed; the instances
    // delivered with it still count.
    void Fetch() {
        batch_.clear();
        next_ = 0;
        const std::optional<long> wait = deadline_.NextWaitMs();
        if (!wait) {
            Fail();
            return;
        }
        std::array<IWbemClassObject*, kBatchSize> raw{};
        ULONG returned = 0;
        const HRESULT hr = enumerator_->Next(*wait, kBatchSize, raw.data(), &returned);
        if (returned > kBatchSize) returned = kBatchSize;
        batch_.reserve(returned);
        for (ULONG i = 0; i < returned; ++i) {
            if (raw[i] == nullptr) continue;
            ComPtr<IWbemClassObject> object;
            object.Attach(raw[i]);
            batch_.push_back(std::move(object));
        }
        if (hr == WBEM_S_NO_ERROR || (hr == WBEM_S_TIMEDOUT && !batch_.empty())) return;
        if (hr == WBEM_S_FALSE) {
            enumerator_.Reset();
            return;
        }
        Fail();
    }

    void Fail() {
        enumerator_.Reset();
        failed_ = true;
    }

    ComPtr<IEnumWbemClassObject> enumerator_;
    Deadline deadline_;
    std::vector<ComPtr<IWbemClassObject>> batch_;
    std::size_t next_ = 0;
    bool failed_ = false;
};

class WinWmiServices final : public IWmiServices {
public:
    WinWmiServices(ComPtr<IWbemServices> services, Deadline deadline)
        : services_(std::move(services)), deadline_(deadline) {}

    std::unique_ptr<IWmiObjectSet> InstancesOf(std::string_view className, long flags) override {
        try {
            if (deadline_.Passed()) return nullptr;
            const Bstr name = MakeBstr(Widen(className));
            if (!name) return nullptr;
            // Forward-only: the caller walks the set once, so the platform
            // may drop each instance once it is handed over.
            ComPtr<IEnumWbemClassObject> enumerator;
            if (FAILED(services_->CreateInstanceEnum(name.get(), flags | WBEM_FLAG_FORWARD_ONLY, nullptr,
                                                      enumerator.GetAddressOf())) ||
                !enumerator)
                return nullptr;
            SetImpersonation(enumerator.Get());
            return std::make_unique<WinWmiObjectSet>(std::move(enumerator), deadline_);
        } catch (...) {
            return nullptr;
        }
    }

private:
    ComPtr<IWbemServices> services_;
    Deadline deadline_;
};

// The computer name of "winMgmts:\\NAME" (prefix case as monikers are:
// insensitive), or nullopt for any other moniker.
std::optional<std::string_view> ComputerOfMoniker(std::string_view moniker) {
    constexpr std::string_view kScheme = "winmgmts:";
    if (moniker.size() < kScheme.size() + 2) return std::nullopt;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        char c = moniker[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kScheme[i]) return std::nullopt;
    }
    if (moniker[kScheme.size()] != '\\' || moniker[kScheme.size() + 1] != '\\') return std::nullopt;
    return moniker.substr(kScheme.size() + 2);
}

class WinWmiScripting final : public IWmiScripting {
public:
    explicit WinWmiScripting(const WmiOptions& options) : deadline_(options.deadline) {}

    std::unique_ptr<IWmiServices> ConnectByMoniker(std::string_view moniker) override {
        try {
            const auto computer = ComputerOfMoniker(moniker);
            // The collector refuses such names before it calls; kept for any other caller.
            if (!computer || !IsPlainComputerName(*computer) || deadline_.Passed()) return nullptr;
            if (!locator_ && FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                                     IID_IWbemLocator,
                                                     reinterpret_cast<void**>(locator_.GetAddressOf()))))
                return nullptr;

            // The name goes in unchanged, trailing spaces included.
            const Bstr path = MakeBstr(L"\\\\" + Widen(*computer) + L"\\root\\cimv2");
            if (!path) return nullptr;
            ComPtr<IWbemServices> services;
            // WBEM_FLAG_CONNECT_USE_MAX_WAIT: an unreachable computer gives up
            // within two minutes instead of the transport's own, longer wait.
            if (FAILED(locator_->ConnectServer(path.get(), nullptr, nullptr, nullptr,
                                               WBEM_FLAG_CONNECT_USE_MAX_WAIT, nullptr, nullptr,
                                               services.GetAddressOf())) ||
                !services)
                return nullptr;
            SetImpersonation(services.Get());
            return std::make_unique<WinWmiServices>(std::move(services), deadline_);
        } catch (...) {
            return nullptr;
        }
    }

private:
    Deadline deadline_;
    ComPtr<IWbemLocator> locator_;
};

}  // namespace

std::unique_ptr<IWmiScripting> CreateWmiScripting(WmiOptions options) {
    return std::unique_ptr<IWmiScripting>(new (std::nothrow) WinWmiScripting(options));
}

}  // namespace quorvel::win32
