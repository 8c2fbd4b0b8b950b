#include "sweep/win32/WinWorkers.h"

#include "platform/win32/Win32Platform.h"

namespace quorvel::sweep {
namespace {

class WinWorker final : public IWorkerPlatform {
public:
    WinWorker()
        : com_(win32::ComApartment::MultiThreaded), net_(win32::CreateNetApi()), wmi_(win32::CreateWmiScripting()) {}

    INetApi& Net() override { return *net_; }
    IWmiScripting& Wmi() override { return *wmi_; }
    // A fresh scripting object per computer: its deadline and account are its own.
    void SetDeadline(Clock::time_point deadline) override {
        options_.deadline = deadline;
        wmi_ = win32::CreateWmiScripting(options_);
    }
    void SetAccount(const Account* account) override {
        options_.account = account;
        wmi_ = win32::CreateWmiScripting(options_);
    }

private:
    // First made, last gone: COM outlives every object of this thread.
    win32::ComInit com_;
    win32::WmiOptions options_;
    std::unique_ptr<INetApi> net_;
    std::unique_ptr<IWmiScripting> wmi_;
};

}  // namespace

// The stop token is not needed: a call past the deadline gives up by itself,
// and one that cannot (a connect) is left to run out in its abandoned thread.
std::unique_ptr<IWorkerPlatform> WinWorkers::ForWorker(std::stop_token) { return std::make_unique<WinWorker>(); }

}  // namespace quorvel::sweep
