// WMI over COM: IWbemLocator::ConnectServer, CreateInstanceEnum and the
// class objects' own property enumeration. Everything COM stays in this file;
// callers see PropertyValue and UTF-8 text, and every failure is an empty
// result beside its HRESULT and text (WmiFailure).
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

#include "platform/Account.h"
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

// WBEMSTATUS codes are an enumeration of unsigned values: as HRESULTs, bit for bit.
constexpr HRESULT Hr(std::uint32_t code) { return static_cast<HRESULT>(code); }

// What a failure is when we gave up ourselves rather than the platform.
constexpr HRESULT kBadMoniker = MK_E_SYNTAX;                    // names no computer
constexpr HRESULT kNotPlainName = Hr(WBEM_E_INVALID_PARAMETER);  // a '\\', '/' or NUL in the name
constexpr HRESULT kDeadlinePassed = Hr(WBEM_E_CALL_CANCELLED);
constexpr HRESULT kNoAnswer = Hr(WBEM_E_TIMED_OUT);              // Next without any answer in kNextTimeout
constexpr HRESULT kFailed = Hr(WBEM_E_FAILED);                   // a success that handed over nothing

WmiFailure FailureOf(HRESULT hr) {
    const auto code = static_cast<std::uint32_t>(hr);
    return WmiFailure{code, HresultText(code)};
}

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

// Declared here for ToPropertyValue; below it.
PropertyValue ArrayValue(const VARIANT& v, long elementCim);

}  // namespace

// WMI hands a uint32 over as VT_I4 (the automation types have no unsigned
// 32-bit kind in its mapping); the CIM type says how to read the bits.
// An array of scalars becomes an Array of their values; embedded objects,
// by-reference values and arrays of anything else have no value of ours.
PropertyValue ToPropertyValue(const VARIANT& v, long cimType) {
    if ((v.vt & (VT_BYREF | VT_VECTOR)) != 0) return PropertyValue::Other();
    if ((v.vt & VT_ARRAY) != 0) return ArrayValue(v, cimType & ~static_cast<long>(CIM_FLAG_ARRAY));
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

// A one-dimensional SAFEARRAY of scalars (or of VARIANTs holding them),
// element by element as ToPropertyValue reads each.
PropertyValue ArrayValue(const VARIANT& v, long elementCim) {
    SAFEARRAY* array = v.parray;
    const VARTYPE type = static_cast<VARTYPE>(v.vt & VT_TYPEMASK);
    if (array == nullptr) return PropertyValue::Null();
    if (SafeArrayGetDim(array) != 1 || type == VT_UNKNOWN || type == VT_DISPATCH || type == VT_RECORD)
        return PropertyValue::Other();
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return PropertyValue::Other();
    std::vector<PropertyValue> elements;
    if (upper >= lower) elements.reserve(static_cast<std::size_t>(upper - lower) + 1);
    for (LONG i = lower; i <= upper; ++i) {
        Variant element;
        // SafeArrayGetElement copies into the union (a BSTR as a copy the
        // Variant frees), or for VT_VARIANT arrays into the VARIANT itself.
        void* into = type == VT_VARIANT ? static_cast<void*>(element.get()) : static_cast<void*>(&element.get()->llVal);
        if (FAILED(SafeArrayGetElement(array, &i, into))) return PropertyValue::Other();
        if (type != VT_VARIANT) element.get()->vt = type;
        const PropertyValue value = ToPropertyValue(*element, elementCim);
        // No array inside an array, as WMI has none.
        if (value.kind() == PropertyValue::Kind::Array) return PropertyValue::Other();
        elements.push_back(value);
    }
    return PropertyValue::Array(std::move(elements));
}

// A password in UTF-16 for the system's calls, wiped when it goes.
class WidePassword {
public:
    explicit WidePassword(const Secret& secret) {
        const std::string_view utf8 = secret.View();
        if (utf8.empty() || utf8.size() > 0x7FFFFFFFu) return;
        const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        if (n <= 0) return;
        chars_ = std::make_unique<wchar_t[]>(static_cast<std::size_t>(n) + 1);
        size_ = static_cast<std::size_t>(
            MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), chars_.get(), n));
    }
    ~WidePassword() {
        if (chars_) WipeMemory(chars_.get(), (size_ + 1) * sizeof(wchar_t));
    }
    WidePassword(const WidePassword&) = delete;
    WidePassword& operator=(const WidePassword&) = delete;

    // NUL-terminated; "" for an empty password.
    wchar_t* data() { return chars_ ? chars_.get() : empty_; }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<wchar_t[]> chars_;
    std::size_t size_ = 0;
    wchar_t empty_[1] = {L'\0'};
};

// The BSTR that ConnectServer reads the password from, wiped before it is freed.
class PasswordBstr {
public:
    explicit PasswordBstr(WidePassword& password)
        : b_(SysAllocStringLen(password.data(), static_cast<UINT>(password.size()))) {}
    ~PasswordBstr() {
        if (b_ != nullptr) {
            WipeMemory(b_, SysStringByteLen(b_));
            SysFreeString(b_);
        }
    }
    PasswordBstr(const PasswordBstr&) = delete;
    PasswordBstr& operator=(const PasswordBstr&) = delete;
    BSTR get() const { return b_; }

private:
    BSTR b_;
};

// The account's identity as the proxies carry it. COM may keep the pointer
// it is given, so the identity lives as long as the last proxy set with it:
// the services and every enumerator hold it.
class Identity {
public:
    explicit Identity(const Account& account) : password_(*account.password) {
        const std::wstring name = Widen(account.user);
        // DOMAIN\user splits in two; user@domain goes whole as the user.
        const std::size_t slash = name.find(L'\\');
        if (slash != std::wstring::npos) {
            domain_ = name.substr(0, slash);
            user_ = name.substr(slash + 1);
        } else {
            user_ = name;
        }
        name_ = name;
        auth_.User = reinterpret_cast<USHORT*>(user_.data());
        auth_.UserLength = static_cast<ULONG>(user_.size());
        auth_.Domain = reinterpret_cast<USHORT*>(domain_.data());
        auth_.DomainLength = static_cast<ULONG>(domain_.size());
        auth_.Password = reinterpret_cast<USHORT*>(password_.data());
        auth_.PasswordLength = static_cast<ULONG>(password_.size());
        auth_.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
    }
    Identity(const Identity&) = delete;
    Identity& operator=(const Identity&) = delete;

    const std::wstring& name() const { return name_; }
    WidePassword& password() { return password_; }
    COAUTHIDENTITY* auth() { return &auth_; }

private:
    std::wstring name_;
    std::wstring user_;
    std::wstring domain_;
    WidePassword password_;
    COAUTHIDENTITY auth_{};
};

// Proxies of a remote connection impersonate the user, with packet privacy;
// with an account they also carry its identity, on the interface and on
// the proxy's IUnknown (whose QueryInterface and Release go to the server
// too). An in-process provider has no proxy and refuses, which changes nothing.
void SetBlanket(IUnknown* proxy, const std::shared_ptr<Identity>& identity) {
    COAUTHIDENTITY* auth = identity ? identity->auth() : nullptr;
    (void)CoSetProxyBlanket(proxy, RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT, COLE_DEFAULT_PRINCIPAL,
                            RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IMPERSONATE, auth, EOAC_NONE);
    if (!identity) return;
    ComPtr<IUnknown> unknown;
    if (SUCCEEDED(proxy->QueryInterface(IID_PPV_ARGS(unknown.GetAddressOf()))) && unknown)
        (void)CoSetProxyBlanket(unknown.Get(), RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT, COLE_DEFAULT_PRINCIPAL,
                                RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IMPERSONATE, auth, EOAC_NONE);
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
    WinWmiObjectSet(ComPtr<IEnumWbemClassObject> enumerator, Deadline deadline, std::shared_ptr<Identity> identity)
        : enumerator_(std::move(enumerator)), deadline_(deadline), identity_(std::move(identity)) {}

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
            failure_ = FailureOf(E_OUTOFMEMORY);
            return nullptr;
        }
    }

    std::optional<WmiFailure> Failure() const override { return failure_; }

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
            Fail(kDeadlinePassed);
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
        // No answer in time: ours when the wait was the deadline's, else the platform's silence.
        if (hr == WBEM_S_TIMEDOUT) {
            Fail(deadline_.Passed() ? kDeadlinePassed : kNoAnswer);
            return;
        }
        Fail(FAILED(hr) ? hr : kFailed);
    }

    void Fail(HRESULT hr) {
        enumerator_.Reset();
        failure_ = FailureOf(hr);
    }

    ComPtr<IEnumWbemClassObject> enumerator_;
    Deadline deadline_;
    std::shared_ptr<Identity> identity_;
    std::vector<ComPtr<IWbemClassObject>> batch_;
    std::size_t next_ = 0;
    std::optional<WmiFailure> failure_;
};

// What the last call of a services or scripting object failed with, for its LastFailure.
class LastFailureRecord {
public:
    void Clear() { last_.reset(); }
    std::nullptr_t Fail(HRESULT hr) {
        last_ = FailureOf(hr);
        return nullptr;
    }
    std::optional<WmiFailure> Last() const { return last_; }

private:
    std::optional<WmiFailure> last_;
};

class WinWmiServices final : public IWmiServices {
public:
    WinWmiServices(ComPtr<IWbemServices> services, Deadline deadline, std::shared_ptr<Identity> identity)
        : services_(std::move(services)), deadline_(deadline), identity_(std::move(identity)) {}

    std::unique_ptr<IWmiObjectSet> InstancesOf(std::string_view className, long flags) override {
        lastFailure_.Clear();
        try {
            if (deadline_.Passed()) return Fail(kDeadlinePassed);
            const Bstr name = MakeBstr(Widen(className));
            if (!name) return Fail(E_OUTOFMEMORY);
            // Forward-only: the caller walks the set once, so the platform
            // may drop each instance once it is handed over.
            ComPtr<IEnumWbemClassObject> enumerator;
            const HRESULT hr = services_->CreateInstanceEnum(name.get(), flags | WBEM_FLAG_FORWARD_ONLY, nullptr,
                                                             enumerator.GetAddressOf());
            if (FAILED(hr)) return Fail(hr);
            if (!enumerator) return Fail(kFailed);
            SetBlanket(enumerator.Get(), identity_);
            return std::make_unique<WinWmiObjectSet>(std::move(enumerator), deadline_, identity_);
        } catch (...) {
            return Fail(E_OUTOFMEMORY);
        }
    }

    std::optional<WmiFailure> LastFailure() const override { return lastFailure_.Last(); }

private:
    std::nullptr_t Fail(HRESULT hr) { return lastFailure_.Fail(hr); }

    ComPtr<IWbemServices> services_;
    Deadline deadline_;
    std::shared_ptr<Identity> identity_;
    LastFailureRecord lastFailure_;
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
    explicit WinWmiScripting(const WmiOptions& options) : deadline_(options.deadline), account_(options.account) {}

    std::unique_ptr<IWmiServices> ConnectByMoniker(std::string_view moniker) override {
        lastFailure_.Clear();
        try {
            const auto computer = ComputerOfMoniker(moniker);
            if (!computer || computer->empty()) return Fail(kBadMoniker);
            // The collector refuses such names before it calls; kept for any other caller.
            if (!IsPlainComputerName(*computer)) return Fail(kNotPlainName);
            if (deadline_.Passed()) return Fail(kDeadlinePassed);
            if (!locator_) {
                const HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                                    reinterpret_cast<void**>(locator_.GetAddressOf()));
                if (FAILED(hr)) return Fail(hr);
            }

            // The name goes in unchanged, trailing spaces included.
            const Bstr path = MakeBstr(L"\\\\" + Widen(*computer) + L"\\root\\cimv2");
            if (!path) return Fail(E_OUTOFMEMORY);
            std::shared_ptr<Identity> identity;
            if (account_ != nullptr && account_->password != nullptr) identity = std::make_shared<Identity>(*account_);
            Bstr user;
            std::optional<PasswordBstr> password;
            if (identity) {
                user = MakeBstr(identity->name());
                password.emplace(identity->password());
                if (!user || password->get() == nullptr) return Fail(E_OUTOFMEMORY);
            }

            ComPtr<IWbemServices> services;
            // WBEM_FLAG_CONNECT_USE_MAX_WAIT: an unreachable computer gives up
            // within two minutes instead of the transport's own, longer wait.
            const HRESULT hr = locator_->ConnectServer(path.get(), user.get(), password ? password->get() : nullptr,
                                                       nullptr, WBEM_FLAG_CONNECT_USE_MAX_WAIT, nullptr, nullptr,
                                                       services.GetAddressOf());
            if (FAILED(hr)) return Fail(hr);
            if (!services) return Fail(kFailed);
            SetBlanket(services.Get(), identity);
            return std::make_unique<WinWmiServices>(std::move(services), deadline_, std::move(identity));
        } catch (...) {
            return Fail(E_OUTOFMEMORY);
        }
    }

    std::optional<WmiFailure> LastFailure() const override { return lastFailure_.Last(); }

private:
    std::nullptr_t Fail(HRESULT hr) { return lastFailure_.Fail(hr); }

    Deadline deadline_;
    const Account* account_;
    ComPtr<IWbemLocator> locator_;
    LastFailureRecord lastFailure_;
};

}  // namespace

std::unique_ptr<IWmiScripting> CreateWmiScripting(WmiOptions options) {
    return std::unique_ptr<IWmiScripting>(new (std::nothrow) WinWmiScripting(options));
}

}  // namespace quorvel::win32
