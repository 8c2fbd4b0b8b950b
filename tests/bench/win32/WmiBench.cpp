// How much the inventory costs above WMI itself: GetWmiInfo of the local
// computer against the least a program can do for the same answer through
// raw COM (connect, enumerate the seven classes, read every property's name).
// Both run alternately in one process; the median of each is printed with
// their ratio.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "inventory/cWmiInfo.h"
#include "netdir/clsAPI.h"
#include "platform/win32/WinUtf16.h"
#include "platform/win32/Win32Platform.h"

#include <windows.h>
#include <objbase.h>
#include <wbemidl.h>
#include <wrl/client.h>

#include "tests/bench/win32/BenchClock.h"

namespace {

using Microsoft::WRL::ComPtr;
using Clock = std::chrono::steady_clock;

constexpr std::array kClasses = {L"Win32_OperatingSystem", L"Win32_ComputerSystem", L"Win32_LogicalDisk",
                                 L"Win32_Printer",         L"Win32_Share",          L"Win32_Service",
                                 L"Win32_NetworkAdapterConfiguration"};
constexpr ULONG kBatch = 48;

// The floor: one connection, each class enumerated in batches, the name of
// every non-system property read. Returns the number of names, so the work
// cannot be skipped.
long RawComPass(IWbemLocator& locator, const std::wstring& path) {
    long names = 0;
    BSTR bpath = SysAllocString(path.c_str());
    ComPtr<IWbemServices> services;
    const HRESULT connected =
        locator.ConnectServer(bpath, nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.GetAddressOf());
    SysFreeString(bpath);
    if (FAILED(connected)) return -1;
    for (const wchar_t* className : kClasses) {
        BSTR bclass = SysAllocString(className);
        ComPtr<IEnumWbemClassObject> enumerator;
        const HRESULT queried = services->CreateInstanceEnum(
            bclass, WBEM_FLAG_RETURN_IMMEDIATELY | WBEM_FLAG_FORWARD_ONLY, nullptr, enumerator.GetAddressOf());
        SysFreeString(bclass);
        if (FAILED(queried)) continue;
        for (;;) {
            std::array<IWbemClassObject*, kBatch> objects{};
            ULONG returned = 0;
            const HRESULT hr = enumerator->Next(static_cast<long>(WBEM_INFINITE), kBatch, objects.data(), &returned);
            for (ULONG i = 0; i < returned && i < kBatch; ++i) {
                ComPtr<IWbemClassObject> object;
                object.Attach(objects[i]);
                if (!object || FAILED(object->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY))) continue;
                BSTR name = nullptr;
                while (object->Next(0, &name, nullptr, nullptr, nullptr) == WBEM_S_NO_ERROR) {
                    names += static_cast<long>(SysStringLen(name) > 0);
                    SysFreeString(name);
                    name = nullptr;
                }
                object->EndEnumeration();
            }
            if (hr != WBEM_S_NO_ERROR) break;
        }
    }
    return names;
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;

    quorvel::win32::ComInit com;
    if (!com.ok()) {
        std::fprintf(stderr, "quorvel-wmi-bench: COM could not be initialised\n");
        return 1;
    }
    auto net = quorvel::win32::CreateNetApi();
    auto wmi = quorvel::win32::CreateWmiScripting();
    if (!net || !wmi) return 1;
    const std::string local = quorvel::clsAPI(*net).GetLocalMachineName();
    const quorvel::LocaleSettings locale = quorvel::win32::ReadUserLocale();

    ComPtr<IWbemLocator> locator;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(locator.GetAddressOf())))) {
        std::fprintf(stderr, "quorvel-wmi-bench: no WMI locator\n");
        return 1;
    }
    const std::wstring path = L"\\\\" + quorvel::win32::Widen(local) + L"\\root\\cimv2";

    // Warm-up: providers loaded, caches filled, for both alike.
    std::int32_t rows = quorvel::cWmiInfo(*wmi, locale).GetWmiInfo(local).UBound() + 1;
    const long names = RawComPass(*locator.Get(), path);
    if (rows <= 28 && names <= 0) {
        std::fprintf(stderr, "quorvel-wmi-bench: WMI does not answer for %s\n", local.c_str());
        return 1;
    }

    std::vector<double> inventory;
    std::vector<double> floor;
    // Alternating which goes first, so that neither gains from the other's
    // traces in the provider's caches.
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < 2; ++k) {
            const auto t0 = Clock::now();
            if ((i + k) % 2 == 0) {
                rows = quorvel::cWmiInfo(*wmi, locale).GetWmiInfo(local).UBound() + 1;
                inventory.push_back(Milliseconds(Clock::now() - t0));
            } else {
                const long n = RawComPass(*locator.Get(), path);
                floor.push_back(Milliseconds(Clock::now() - t0));
                if (n != names) std::fprintf(stderr, "quorvel-wmi-bench: the floor read %ld names, then %ld\n", names, n);
            }
        }
    }

    const double a = Median(inventory);
    const double b = Median(floor);
    std::printf("computer %s: %d rows, %ld property names per pass, %d runs\n", local.c_str(), rows, names, runs);
    std::printf("GetWmiInfo          median %8.3f ms\n", a);
    std::printf("raw COM floor       median %8.3f ms\n", b);
    std::printf("ratio                      %8.3f (target <= 1.10)\n", b > 0 ? a / b : 0.0);
    return 0;
}
