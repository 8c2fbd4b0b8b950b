// The real platform layer under Wine: WMI through COM, the user's locale and
// the ANSI code page conversions. The WMI cases compare our wrapper with what
// the platform answers to plain COM calls made here.
#include <gtest/gtest.h>

#include "inventory/cWmiInfo.h"
#include "platform/Password.h"
#include "platform/win32/Win32Platform.h"

#include <windows.h>
#include <objbase.h>
#include <wbemidl.h>
#include <wrl/client.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/WinHandles.h"
#include "platform/win32/WinUtf16.h"
#include "platform/win32/WinVariant.h"

namespace quorvel::win32 {
namespace {

using Microsoft::WRL::ComPtr;

constexpr std::array kClasses = {"Win32_OperatingSystem", "Win32_ComputerSystem", "Win32_LogicalDisk",
                                 "Win32_Printer",         "Win32_Share",          "Win32_Service",
                                 "Win32_NetworkAdapterConfiguration"};

std::string LocalName() {
    std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> buffer{};
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!GetComputerNameW(buffer.data(), &size)) return {};
    return Narrow(std::wstring_view(buffer.data(), size));
}

struct Property {
    std::string name;
    std::optional<PropertyValue> value;
};
using Instance = std::vector<Property>;

std::vector<Instance> ReadAll(IWmiServices& services, const char* className) {
    std::vector<Instance> instances;
    auto set = services.InstancesOf(className, kWbemFlagReturnImmediately);
    if (!set) return instances;
    while (auto object = set->Next()) {
        Instance instance;
        if (auto properties = object->Properties_()) {
            while (auto property = properties->Next()) {
                instance.push_back({property->Name().value_or("<unreadable>"), property->Value()});
            }
        }
        instances.push_back(std::move(instance));
    }
    return instances;
}

// Property names per instance as plain COM gives them, one instance per Next.
std::vector<std::vector<std::string>> ReadNamesDirectly(const char* className) {
    std::vector<std::vector<std::string>> result;
    ComPtr<IWbemLocator> locator;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(locator.GetAddressOf()))))
        return result;
    const std::wstring path = L"\\\\" + Widen(LocalName()) + L"\\root\\cimv2";
    BSTR bpath = SysAllocString(path.c_str());
    ComPtr<IWbemServices> services;
    const HRESULT connected =
        locator->ConnectServer(bpath, nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.GetAddressOf());
    SysFreeString(bpath);
    if (FAILED(connected)) return result;
    const std::wstring wide = Widen(className);
    BSTR bclass = SysAllocString(wide.c_str());
    ComPtr<IEnumWbemClassObject> enumerator;
    const HRESULT queried = services->CreateInstanceEnum(bclass, WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                                         enumerator.GetAddressOf());
    SysFreeString(bclass);
    if (FAILED(queried)) return result;
    for (;;) {
        ComPtr<IWbemClassObject> object;
        ULONG returned = 0;
        if (enumerator->Next(static_cast<long>(WBEM_INFINITE), 1, object.GetAddressOf(), &returned) !=
                WBEM_S_NO_ERROR ||
            returned != 1)
            break;
        std::vector<std::string> names;
        object->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY);
        BSTR name = nullptr;
        while (object->Next(0, &name, nullptr, nullptr, nullptr) == WBEM_S_NO_ERROR) {
            names.push_back(Narrow(std::wstring_view(name, SysStringLen(name))));
            SysFreeString(name);
            name = nullptr;
        }
        object->EndEnumeration();
        result.push_back(std::move(names));
    }
    return result;
}

const Property* Find(const Instance& instance, const std::string& name) {
    for (const auto& p : instance)
        if (p.name == name) return &p;
    return nullptr;
}

bool IsDecimal(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

class WmiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(com_.ok());
        wmi_ = CreateWmiScripting();
        ASSERT_TRUE(wmi_);
        local_ = LocalName();
        ASSERT_FALSE(local_.empty());
    }
    std::unique_ptr<IWmiServices> ConnectLocal() { return wmi_->ConnectByMoniker("winMgmts:\\\\" + local_); }

    ComInit com_;
    std::unique_ptr<IWmiScripting> wmi_;
    std::string local_;
};

// Every instance and every property of the seven classes, in the platform's
// order, whatever the batch size behind the object set.
TEST_F(WmiTest, SevenClassesMatchPlainComInstanceByInstance) {
    auto services = ConnectLocal();
    ASSERT_TRUE(services);
    for (const char* className : kClasses) {
        SCOPED_TRACE(className);
        // Services come and go while a fresh prefix settles: read both ways
        // again until they saw the same set of instances.
        auto direct = ReadNamesDirectly(className);
        auto ours = ReadAll(*services, className);
        for (int attempt = 0; attempt < 5 && ours.size() != direct.size(); ++attempt) {
            Sleep(200);
            direct = ReadNamesDirectly(className);
            ours = ReadAll(*services, className);
        }
        ASSERT_EQ(ours.size(), direct.size());
        for (std::size_t i = 0; i < ours.size(); ++i) {
            std::vector<std::string> names;
            for (const auto& p : ours[i]) {
                names.push_back(p.name);
                EXPECT_NE(p.name.rfind("__", 0), 0u) << "system property " << p.name;
            }
            EXPECT_EQ(names, direct[i]);
        }
    }
}

TEST_F(WmiTest, ValuesArriveAsTheirKinds) {
    auto services = ConnectLocal();
    ASSERT_TRUE(services);
    const auto os = ReadAll(*services, "Win32_OperatingSystem");
    ASSERT_EQ(os.size(), 1u);
    const auto cs = ReadAll(*services, "Win32_ComputerSystem");
    ASSERT_EQ(cs.size(), 1u);

    struct Case {
        const Instance& instance;
        const char* name;
        PropertyValue::Kind kind;
    };
    const Case cases[] = {
        {os[0], "Caption", PropertyValue::Kind::Text},
        {os[0], "Version", PropertyValue::Kind::Text},
        {os[0], "InstallDate", PropertyValue::Kind::Text},          // datetime
        {os[0], "FreePhysicalMemory", PropertyValue::Kind::Text},   // uint64: decimal text
        {cs[0], "TotalPhysicalMemory", PropertyValue::Kind::Text},  // uint64: decimal text
        {cs[0], "NumberOfProcessors", PropertyValue::Kind::Integer},  // uint32
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Property* p = Find(c.instance, c.name);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->value.has_value());
        EXPECT_EQ(p->value->kind(), c.kind);
    }
    EXPECT_TRUE(IsDecimal(Find(cs[0], "TotalPhysicalMemory")->value->text()));
    EXPECT_GE(Find(cs[0], "NumberOfProcessors")->value->integer(), 1);
    EXPECT_EQ(Find(os[0], "InstallDate")->value->text().size(), 25u);

    // Nulls, booleans and arrays occur among the adapters' properties.
    std::set<PropertyValue::Kind> kinds;
    for (const auto& instance : ReadAll(*services, "Win32_NetworkAdapterConfiguration"))
        for (const auto& p : instance)
            if (p.value) kinds.insert(p.value->kind());
    EXPECT_TRUE(kinds.count(PropertyValue::Kind::Null));
    EXPECT_TRUE(kinds.count(PropertyValue::Kind::Boolean));
}

TEST_F(WmiTest, MonikersThatNameNoPlainComputerFailToConnect) {
    const std::string cases[] = {
        "winMgmts:\\\\QUORVEL-NO-SUCH-HOST",
        "winMgmts:\\\\" + local_ + "\\root\\default",  // another namespace
        "winMgmts:\\\\" + local_ + "\\..",
        "winMgmts:\\\\" + local_ + "/x",
        "winMgmts:\\\\.\\root\\cimv2",
        "winMgmts:\\\\" + local_ + std::string(1, '\0') + "\\root\\default",
        "winMgmts:\\\\",
        "winMgmts:" + local_,
        "winMgmts:\\" + local_,
        "wbem:\\\\" + local_,
        "",
    };
    for (const auto& moniker : cases) {
        SCOPED_TRACE(moniker);
        EXPECT_EQ(wmi_->ConnectByMoniker(moniker), nullptr);
    }
    // The scheme is case-insensitive, as monikers are.
    EXPECT_NE(wmi_->ConnectByMoniker("WINMGMTS:\\\\" + local_), nullptr);
}

TEST_F(WmiTest, MissingClassYieldsNoInstances) {
    auto services = ConnectLocal();
    ASSERT_TRUE(services);
    EXPECT_TRUE(ReadAll(*services, "Win32_QuorvelNoSuchClass").empty());
    EXPECT_TRUE(ReadAll(*services, "").empty());
    // The connection still serves other queries afterwards.
    EXPECT_EQ(ReadAll(*services, "Win32_OperatingSystem").size(), 1u);
}

// The wrappers hold their own references: objects outlive the set and the
// connection they came from, and a set read past its end stays ended.
TEST_F(WmiTest, ObjectsOutliveTheirSetAndConnection) {
    std::unique_ptr<IWmiObject> object;
    {
        auto services = ConnectLocal();
        ASSERT_TRUE(services);
        auto set = services->InstancesOf("Win32_OperatingSystem", kWbemFlagReturnImmediately);
        ASSERT_TRUE(set);
        object = set->Next();
        ASSERT_TRUE(object);
        EXPECT_EQ(set->Next(), nullptr);
        EXPECT_EQ(set->Next(), nullptr);
        EXPECT_FALSE(set->Failed());  // ran out, did not break off
    }
    auto properties = object->Properties_();
    ASSERT_TRUE(properties);
    std::unique_ptr<IWmiProperty> caption;
    while (auto p = properties->Next())
        if (p->Name() == "Caption") caption = std::move(p);
    EXPECT_EQ(properties->Next(), nullptr);
    ASSERT_TRUE(caption);
    const auto value = caption->Value();
    ASSERT_TRUE(value);
    ASSERT_EQ(value->kind(), PropertyValue::Kind::Text);
    EXPECT_FALSE(value->text().empty());
}

// The collector on the real platform: every class of the local computer is
// read without a failure (Wine ends each enumeration as WMI does), and an
// unknown computer is not connected.
TEST_F(WmiTest, TheCollectorTellsConnectionAndNoFailedClass) {
    WmiOutcome outcome;
    (void)cWmiInfo(*wmi_, ReadUserLocale()).GetWmiInfo(local_, outcome);
    EXPECT_TRUE(outcome.connected);
    EXPECT_EQ(outcome.FailedClasses(), std::vector<std::string>{});
    EXPECT_GE(outcome.appendedBlocks[0], 1);  // a disk at least

    (void)cWmiInfo(*wmi_, ReadUserLocale()).GetWmiInfo("QUORVEL-NO-SUCH-HOST", outcome);
    EXPECT_FALSE(outcome.connected);
    EXPECT_EQ(outcome.FailedClasses(), std::vector<std::string>{});
}

// A deadline ends what is still going on at it as failed and starts nothing
// after it; what ended before it stands.
TEST_F(WmiTest, AnEnumerationAtItsDeadlineEndsAsFailed) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(ConnectLocal());  // WMI is up before the clock starts
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    auto wmi = CreateWmiScripting(WmiOptions{deadline});
    ASSERT_TRUE(wmi);
    auto services = wmi->ConnectByMoniker("winMgmts:\\\\" + local_);
    ASSERT_TRUE(services);
    auto before = services->InstancesOf("Win32_ComputerSystem", kWbemFlagReturnImmediately);
    auto at = services->InstancesOf("Win32_OperatingSystem", kWbemFlagReturnImmediately);
    ASSERT_TRUE(before && at);
    int read = 0;
    while (before->Next()) ++read;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the machine is too slow for this test";
    EXPECT_EQ(read, 1);
    EXPECT_FALSE(before->Failed());

    std::this_thread::sleep_until(deadline + 10ms);
    // Each ended by the deadline as a cancelled call.
    const std::uint32_t cancelled = 0x80041032;
    EXPECT_EQ(at->Next(), nullptr);
    ASSERT_TRUE(at->Failed());
    EXPECT_EQ(at->Failure()->hresult, cancelled);
    EXPECT_EQ(services->InstancesOf("Win32_OperatingSystem", kWbemFlagReturnImmediately), nullptr);
    ASSERT_TRUE(services->LastFailure());
    EXPECT_EQ(services->LastFailure()->hresult, cancelled);
    EXPECT_EQ(wmi->ConnectByMoniker("winMgmts:\\\\" + local_), nullptr);
    ASSERT_TRUE(wmi->LastFailure());
    EXPECT_EQ(wmi->LastFailure()->hresult, cancelled);
    EXPECT_EQ(wmi->LastFailure()->text, HresultText(cancelled));

    // A deadline already past: not even the connect is tried.
    auto late = CreateWmiScripting(WmiOptions{std::chrono::steady_clock::now() - 1s});
    EXPECT_EQ(late->ConnectByMoniker("winMgmts:\\\\" + local_), nullptr);
}

// Why a connect failed, by the HRESULT of the call that failed, or ours
// where no call was made. An unknown name is the platform's: Wine answers
// 0x80041015 (transport failure) where Windows says 0x800706BA.
TEST_F(WmiTest, AFailedConnectGivesItsHresultAndText) {
    const struct {
        std::string moniker;
        std::optional<std::uint32_t> hresult;  // nullopt: whatever the platform says
    } cases[] = {
        {"winMgmts:", 0x800401E4},
        {"winMgmts:\\\\", 0x800401E4},
        {"wbem:\\\\" + local_, 0x800401E4},
        {"winMgmts:\\\\" + local_ + "\\root\\default", 0x80041008},
        {"winMgmts:\\\\QUORVEL-NO-SUCH-HOST", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moniker);
        ASSERT_EQ(wmi_->ConnectByMoniker(c.moniker), nullptr);
        const auto failure = wmi_->LastFailure();
        ASSERT_TRUE(failure);
        EXPECT_TRUE(FAILED(static_cast<HRESULT>(failure->hresult))) << std::hex << failure->hresult;
        if (c.hresult) {
            EXPECT_EQ(failure->hresult, *c.hresult) << std::hex << failure->hresult;
        }
        EXPECT_EQ(failure->text, HresultText(failure->hresult));
        std::printf("connect %s: 0x%08X [%s]\n", c.moniker.c_str(), failure->hresult, failure->text.c_str());
    }
    ASSERT_NE(ConnectLocal(), nullptr);
    EXPECT_EQ(wmi_->LastFailure(), std::nullopt);
}

// The texts the platform has for the HRESULTs a sweep meets: each on one
// line, trimmed. Printed, as what Wine has differs from Windows: Wine's
// wmiutils carries no message table, so a WMI code has no text there.
TEST(HresultTextTest, TextsAreOneTrimmedLineOrNone) {
    const std::uint32_t codes[] = {0x800706BA, 0x800706BE, 0x80070005, 0x80041001, 0x80041003, 0x80041010,
                                   0x80041015, 0x80041032, 0x80041064, 0x80041069, 0x800401E4, 0x80004005,
                                   0x8004FFFF, 0x80070035};
    for (const std::uint32_t code : codes) {
        const std::string text = HresultText(code);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find_first_of("\r\n\t"), std::string::npos);
        if (!text.empty()) {
            EXPECT_NE(text.front(), ' ');
            EXPECT_NE(text.back(), ' ');
            EXPECT_EQ(text.find("  "), std::string::npos);
        }
        std::printf("0x%08X [%s]\n", code, text.c_str());
    }
    // System errors have their text, whether asked as an HRESULT or not.
    EXPECT_FALSE(HresultText(0x80070005).empty());
    EXPECT_FALSE(HresultText(0x800706BA).empty());
    EXPECT_EQ(HresultText(0x8004FFFF), "");
}

// Another account. Windows refuses credentials on a connection to the
// local computer (0x80041064), which is why the sweep never passes them
// there; Wine's in-process WMI takes them and connects, so either is
// accepted here, and what Wine did is printed. To a name that does not
// exist the account changes nothing: unreachable, with an HRESULT.
TEST_F(WmiTest, AnAccountGoesToConnectServer) {
    Secret password;
    password.Append("s3cret");
    const Account account{"QUORVEL\\admin", &password};
    auto wmi = CreateWmiScripting(WmiOptions{std::nullopt, &account});
    ASSERT_TRUE(wmi);

    auto local = wmi->ConnectByMoniker("winMgmts:\\\\" + local_);
    if (local) {
        std::printf("local computer with an account: connected\n");
        EXPECT_EQ(wmi->LastFailure(), std::nullopt);
        // The enumerators of such a connection carry the identity and read as before.
        EXPECT_EQ(ReadAll(*local, "Win32_OperatingSystem").size(), 1u);
    } else {
        ASSERT_TRUE(wmi->LastFailure());
        std::printf("local computer with an account: 0x%08X [%s]\n", wmi->LastFailure()->hresult,
                    wmi->LastFailure()->text.c_str());
        EXPECT_EQ(wmi->LastFailure()->hresult, 0x80041064u);
    }

    EXPECT_EQ(wmi->ConnectByMoniker("winMgmts:\\\\QUORVEL-NO-SUCH-HOST"), nullptr);
    ASSERT_TRUE(wmi->LastFailure());
    EXPECT_TRUE(FAILED(static_cast<HRESULT>(wmi->LastFailure()->hresult)));
    std::printf("unknown computer with an account: 0x%08X [%s]\n", wmi->LastFailure()->hresult,
                wmi->LastFailure()->text.c_str());

    // A user@domain name and an empty password are handed over as they are.
    const Secret empty;
    const Account upn{"admin@quorvel.example.test", &empty};
    auto other = CreateWmiScripting(WmiOptions{std::nullopt, &upn});
    EXPECT_EQ(other->ConnectByMoniker("winMgmts:\\\\QUORVEL-NO-SUCH-HOST"), nullptr);
    EXPECT_TRUE(other->LastFailure());
}

// The first line of standard input, read through the handle the process
// has for it (here a pipe): nothing after the line is taken.
TEST(PasswordTest, StandardInputGivesItsFirstLine) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
    const KernelHandle reader(read);
    KernelHandle writer(write);
    const std::string input = "s3cret\r\nrest";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer.get(), input.data(), static_cast<DWORD>(input.size()), &written, nullptr));
    writer.Reset();

    const HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
    ASSERT_TRUE(SetStdHandle(STD_INPUT_HANDLE, reader.get()));
    const bool console = StdinIsConsole();
    Result<Secret> secret = ReadPasswordLine();
    SetStdHandle(STD_INPUT_HANDLE, saved);

    EXPECT_FALSE(console);
    ASSERT_TRUE(secret.ok()) << secret.error().description;
    EXPECT_EQ(secret.value().View(), "s3cret");
    char rest[16]{};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(reader.get(), rest, sizeof rest, &got, nullptr));
    EXPECT_EQ(std::string(rest, got), "\nrest");
}

// Worker threads in the multithreaded apartment, each with a scripting
// object (and locator) of its own, beside this thread's apartment. Under
// Wine one reachable connection at a time: the local computer once, the
// rest names that do not exist (Wine's in-process WMI is not safe for many
// concurrent local connections).
TEST_F(WmiTest, WorkerThreadsConnectInTheMultithreadedApartment) {
    using namespace std::chrono_literals;
    constexpr int kWorkers = 8;
    std::vector<int> instances(kWorkers, -1);
    {
        std::vector<std::jthread> workers;
        for (int i = 0; i < kWorkers; ++i) {
            workers.emplace_back([&, i] {
                const ComInit com(ComApartment::MultiThreaded);
                if (!com.ok()) return;
                auto wmi = CreateWmiScripting(WmiOptions{std::chrono::steady_clock::now() + 60s});
                if (!wmi) return;
                const std::string name = i == 0 ? local_ : "QUORVEL-NO-SUCH-HOST-" + std::to_string(i);
                auto services = wmi->ConnectByMoniker("winMgmts:\\\\" + name);
                if (!services) {
                    instances[static_cast<std::size_t>(i)] = 0;
                    return;
                }
                auto set = services->InstancesOf("Win32_OperatingSystem", kWbemFlagReturnImmediately);
                if (!set) return;
                int n = 0;
                while (set->Next()) ++n;
                if (!set->Failed()) instances[static_cast<std::size_t>(i)] = n;
            });
        }
    }
    std::vector<int> expected(kWorkers, 0);
    expected[0] = 1;
    EXPECT_EQ(instances, expected);
}

// One VARIANT of each kind WMI can hand over, as Value reports it.
TEST(VariantTest, EachVariantTypeBecomesItsPropertyValue) {
    struct Case {
        const char* what;
        VARTYPE vt;
        void (*fill)(VARIANT&);
        long cimType;
        PropertyValue expected;
    };
    const Case cases[] = {
        {"empty", VT_EMPTY, [](VARIANT&) {}, CIM_STRING, PropertyValue::Empty()},
        {"null", VT_NULL, [](VARIANT&) {}, CIM_STRING, PropertyValue::Null()},
        {"true", VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }, CIM_BOOLEAN, PropertyValue::Boolean(true)},
        {"false", VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_FALSE; }, CIM_BOOLEAN,
         PropertyValue::Boolean(false)},
        {"sint8", VT_I1, [](VARIANT& v) { v.cVal = -5; }, CIM_SINT8, PropertyValue::Integer(-5)},
        {"uint8", VT_UI1, [](VARIANT& v) { v.bVal = 200; }, CIM_UINT8, PropertyValue::Integer(200)},
        {"sint16", VT_I2, [](VARIANT& v) { v.iVal = -300; }, CIM_SINT16, PropertyValue::Integer(-300)},
        {"uint16", VT_UI2, [](VARIANT& v) { v.uiVal = 65535; }, CIM_UINT16, PropertyValue::Integer(65535)},
        {"sint32", VT_I4, [](VARIANT& v) { v.lVal = -7; }, CIM_SINT32, PropertyValue::Integer(-7)},
        // A uint32 past 2^31 arrives as a negative VT_I4.
        {"uint32 as VT_I4", VT_I4, [](VARIANT& v) { v.lVal = -1; }, CIM_UINT32,
         PropertyValue::Integer(4294967295LL)},
        {"VT_UI4", VT_UI4, [](VARIANT& v) { v.ulVal = 4000000000u; }, CIM_UINT32,
         PropertyValue::Integer(4000000000LL)},
        {"VT_INT", VT_INT, [](VARIANT& v) { v.intVal = -9; }, CIM_SINT32, PropertyValue::Integer(-9)},
        {"VT_UINT", VT_UINT, [](VARIANT& v) { v.uintVal = 9; }, CIM_UINT32, PropertyValue::Integer(9)},
        {"VT_I8", VT_I8, [](VARIANT& v) { v.llVal = INT64_MIN; }, CIM_SINT64, PropertyValue::Integer(INT64_MIN)},
        {"VT_UI8", VT_UI8, [](VARIANT& v) { v.ullVal = UINT64_MAX; }, CIM_UINT64,
         PropertyValue::Unsigned(UINT64_MAX)},
        {"real32", VT_R4, [](VARIANT& v) { v.fltVal = 0.1f; }, CIM_REAL32, PropertyValue::Real(0.1)},
        {"real64", VT_R8, [](VARIANT& v) { v.dblVal = -2.5e300; }, CIM_REAL64, PropertyValue::Real(-2.5e300)},
        {"text", VT_BSTR, [](VARIANT& v) { v.bstrVal = SysAllocString(L"Gr\u00fc\u00dfe \u20ac"); }, CIM_STRING,
         PropertyValue::Text("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC")},
        {"null text", VT_BSTR, [](VARIANT& v) { v.bstrVal = nullptr; }, CIM_STRING, PropertyValue::Text("")},
        // Arrays: their elements as the scalars are read, the CIM type's too.
        {"array of texts", VT_ARRAY | VT_BSTR,
         [](VARIANT& v) {
             v.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
             LONG i = 1;
             BSTR second = SysAllocString(L"127.0.0.2");
             SafeArrayPutElement(v.parray, &i, second);
             SysFreeString(second);
         },
         CIM_STRING | CIM_FLAG_ARRAY, PropertyValue::Array({PropertyValue::Text(""), PropertyValue::Text("127.0.0.2")})},
        {"array of uint32", VT_ARRAY | VT_I4,
         [](VARIANT& v) {
             v.parray = SafeArrayCreateVector(VT_I4, 5, 2);
             LONG i = 5;
             LONG value = -1;
             SafeArrayPutElement(v.parray, &i, &value);
             i = 6;
             value = 7;
             SafeArrayPutElement(v.parray, &i, &value);
         },
         CIM_UINT32 | CIM_FLAG_ARRAY,
         PropertyValue::Array({PropertyValue::Integer(4294967295LL), PropertyValue::Integer(7)})},
        {"array of variants", VT_ARRAY | VT_VARIANT,
         [](VARIANT& v) {
             v.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
             VARIANT e;
             VariantInit(&e);
             e.vt = VT_BOOL;
             e.boolVal = VARIANT_TRUE;
             LONG i = 0;
             SafeArrayPutElement(v.parray, &i, &e);
         },
         CIM_BOOLEAN | CIM_FLAG_ARRAY, PropertyValue::Array({PropertyValue::Boolean(true), PropertyValue::Empty()})},
        {"empty array", VT_ARRAY | VT_UI1, [](VARIANT& v) { v.parray = SafeArrayCreateVector(VT_UI1, 0, 0); },
         CIM_UINT8 | CIM_FLAG_ARRAY, PropertyValue::Array({})},
        {"no array", VT_ARRAY | VT_BSTR, [](VARIANT& v) { v.parray = nullptr; }, CIM_STRING | CIM_FLAG_ARRAY,
         PropertyValue::Null()},
        {"array of two dimensions", VT_ARRAY | VT_I4,
         [](VARIANT& v) {
             SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
             v.parray = SafeArrayCreate(VT_I4, 2, bounds);
         },
         CIM_SINT32 | CIM_FLAG_ARRAY, PropertyValue::Other()},
        {"array of objects", VT_ARRAY | VT_UNKNOWN, [](VARIANT& v) { v.parray = SafeArrayCreateVector(VT_UNKNOWN, 0, 1); },
         CIM_OBJECT | CIM_FLAG_ARRAY, PropertyValue::Other()},
        {"by reference", VT_BYREF | VT_I4, [](VARIANT& v) { v.plVal = nullptr; }, CIM_SINT32,
         PropertyValue::Other()},
        {"date", VT_DATE, [](VARIANT& v) { v.date = 1.0; }, CIM_DATETIME, PropertyValue::Other()},
        {"object", VT_UNKNOWN, [](VARIANT& v) { v.punkVal = nullptr; }, CIM_OBJECT, PropertyValue::Other()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VARIANT v;
        VariantInit(&v);
        v.vt = c.vt;
        c.fill(v);
        EXPECT_EQ(ToPropertyValue(v, c.cimType), c.expected);
        if ((c.vt & VT_BYREF) == 0) VariantClear(&v);
    }
}

// The main prefix runs under the C locale, which Wine takes as en-US
// (german-locale.sh runs a prefix of another locale).
TEST(LocaleTest, UserLocaleUnderWineIsUnitedStates) {
    std::array<wchar_t, LOCALE_NAME_MAX_LENGTH> name{};
    if (GetUserDefaultLocaleName(name.data(), static_cast<int>(name.size())) <= 0 ||
        std::wstring(name.data()) != L"en-US")
        GTEST_SKIP() << "the user locale is not en-US";
    const LocaleSettings locale = ReadUserLocale();
    EXPECT_EQ(locale.decimal, ".");
    EXPECT_EQ(locale.thousands, ",");
    EXPECT_EQ(locale.shortDate, "M/d/yyyy");
    EXPECT_EQ(locale.longTime, "h:mm:ss tt");
    EXPECT_EQ(locale.am, "AM");
    EXPECT_EQ(locale.pm, "PM");
    // The system's own writer, in the same pictures.
    using namespace std::chrono;
    ASSERT_NE(locale.dateTime, nullptr);
    EXPECT_EQ(locale.dateTime->ShortDate(year(2004) / 3 / 15), "3/15/2004");
    EXPECT_EQ(locale.dateTime->LongTime(hours(9) + minutes(30) + seconds(5)), "9:30:05 AM");
    EXPECT_EQ(locale.dateTime->LongTime(hours(21) + minutes(30) + seconds(5)), "9:30:05 PM");
    EXPECT_EQ(locale.dateTime->LongTime(seconds(0)), "12:00:00 AM");
}

// The system's ANSI code page here is 1252.
TEST(AnsiTest, Utf8ToCodePageAndBack) {
    if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is not 1252";
    struct Case {
        std::string utf8;
        std::string ansi;
    };
    const Case cases[] = {
        {"", ""},
        {"Drive Letter: C:", "Drive Letter: C:"},
        {"\tDisk Size: 10,240.00 Megs\r\n", "\tDisk Size: 10,240.00 Megs\r\n"},
        {"Caf\xC3\xA9 \xE2\x82\xAC 5", "Caf\xE9 \x80 5"},
        {"\xC3\x9F\xC3\xBF\xC2\xA0", "\xDF\xFF\xA0"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
        EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8);
    }
}

TEST(AnsiTest, CharactersTheCodePageLacksBecomeQuestionMarks) {
    if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is not 1252";
    // No look-alikes: U+2212 MINUS SIGN is not '-', U+0101 is not 'a'.
    EXPECT_EQ(Utf8ToAnsi("\xE2\x88\x92"), "?");
    EXPECT_EQ(Utf8ToAnsi("\xC4\x81"), "?");
    EXPECT_EQ(Utf8ToAnsi("x\xF0\x9F\x98\x80y"), "x?y");  // one character, one '?'
    EXPECT_EQ(Utf8ToAnsi("\xFF\xFE"), "??");                 // ill-formed input
}

}  // namespace
}  // namespace quorvel::win32
