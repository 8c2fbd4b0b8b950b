/*
 * Serves the network calls from the world's data and returns each result as one block, records
 * first and their texts behind them. A call that returns records collects its texts in a
 * BufferBuilder, allocates the size that gives, places the texts and only then fills in the
 * records, because the text addresses exist only once there is a block. Allocate enters the block
 * in live_, and it stays there until NetApiBufferFree or the destructor releases it. The lock
 * covers this accounting only, not the world or the waits.
 */
#include "platform/sim/SimNetApi.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/Text.h"
#include "platform/sim/SimLinks.h"

namespace quorvel::sim {
namespace {


std::string FromWide(const char16_t* text) {
    if (text == nullptr) return {};
    return Utf16ToUtf8(std::u16string_view(text));
}

std::string Level(std::uint32_t level) { return Transcript::Number(static_cast<double>(level)); }

// One allocation holding `count` records of type Record followed by the
// NUL-terminated UTF-16 texts they point at, as netapi32 hands them out.
template <typename Record>
class BufferBuilder {
public:
    explicit BufferBuilder(std::size_t count) : count_(count) {}

    // Reserves room for a text; nullopt stays a null pointer.
    std::size_t AddText(const std::optional<std::string>& text) {
        // Callers get an index instead of an address, since the block does not exist yet. A null
        // text takes a slot too, so the indexes stay in step with the vector that Place returns.
        texts_.push_back(text ? std::optional<std::u16string>(Utf8ToUtf16(*text)) : std::nullopt);
        return texts_.size() - 1;
    }

    std::size_t Size() const {
        // Each present text costs its UTF-16 units plus a terminator: one record with the texts
        // "AB" and null needs sizeof(Record) + 6 bytes.
        std::size_t size = sizeof(Record) * count_;
        for (const auto& t : texts_) {
            if (t) size += (t->size() + 1) * sizeof(char16_t);
        }
        return std::max<std::size_t>(size, 1);
    }

    // Lays the texts out after the records; returns each text's address.
    std::vector<char16_t*> Place(std::uint8_t* block) const {
        std::vector<char16_t*> where;
        // The block must hold at least Size() bytes. The texts follow in the order they were
        // added, and a null text does not move the cursor.
        auto* cursor = block + sizeof(Record) * count_;
        for (const auto& t : texts_) {
            if (!t) {
                where.push_back(nullptr);
                continue;
            }
            auto* dest = reinterpret_cast<char16_t*>(cursor);
            std::memcpy(dest, t->data(), t->size() * sizeof(char16_t));
            dest[t->size()] = u'\0';
            where.push_back(dest);
            cursor += (t->size() + 1) * sizeof(char16_t);
        }
        return where;
    }

private:
    std::size_t count_;
    std::vector<std::optional<std::u16string>> texts_;
};

}  // namespace

SimNetApi::SimNetApi(const SimNetWorld& world, Transcript* transcript, const SimNetwork* network,
                     std::stop_token stop)
    : world_(world), transcript_(transcript), network_(network), stop_(std::move(stop)) {}

SimNetApi::~SimNetApi() {
    // Buffers a caller never released: gone with the platform.
    for (void* p : live_) ::operator delete(p, std::align_val_t{alignof(std::max_align_t)});
}

void* SimNetApi::Allocate(std::size_t size) {
    // The same alignment has to be passed to every operator delete of such a block, here and in
    // the destructor. It suits any of the record types placed at the start.
    void* p = ::operator new(size, std::align_val_t{alignof(std::max_align_t)});
    std::memset(p, 0xCD, size);
    const std::lock_guard lock(accounting_);
    live_.insert(p);
    ++handedOut_;
    return p;
}

std::size_t SimNetApi::buffersHandedOut() const {
    const std::lock_guard lock(accounting_);
    return handedOut_;
}

std::size_t SimNetApi::buffersFreed() const {
    const std::lock_guard lock(accounting_);
    return freed_;
}

std::size_t SimNetApi::buffersOutstanding() const {
    const std::lock_guard lock(accounting_);
    return live_.size();
}

std::size_t SimNetApi::badFrees() const {
    const std::lock_guard lock(accounting_);
    return badFrees_;
}

void SimNetApi::Record(std::string line) {
    if (transcript_ != nullptr) transcript_->Line(std::move(line));
}

int SimNetApi::GetComputerNameA(char* lpBuffer, std::uint32_t* nSize) {
    Record("getcomputername");
    if (!world_.localComputerName || lpBuffer == nullptr || nSize == nullptr) return 0;
    const std::string ansi = Utf8ToCp1252(*world_.localComputerName);
    // The zero test comes first because *nSize - 1 would wrap around to a huge value. For the name
    // "PC1", a size of 3 fails (3 > 2) and is set to 4; a size of 4 succeeds and is set to 3, the
    // length without the NUL.
    if (*nSize == 0 || ansi.size() > *nSize - 1) {
        // As ERROR_BUFFER_OVERFLOW: the size needed, the NUL included.
        *nSize = static_cast<std::uint32_t>(ansi.size() + 1);
        return 0;
    }
    std::memcpy(lpBuffer, ansi.data(), ansi.size());
    lpBuffer[ansi.size()] = '\0';
    *nSize = static_cast<std::uint32_t>(ansi.size());
    return 1;
}

std::string SimNetApi::AnsiToUtf8(std::string_view ansi) { return Cp1252ToUtf8(ansi); }

std::uint32_t SimNetApi::NetWkstaGetInfo(const char16_t* servername, std::uint32_t level,
                                         std::uint8_t** bufptr) {
    const std::string name = FromWide(servername);
    // Recorded before any check, so rejected and timed-out calls show up in the transcript too. A
    // null server name is recorded and looked up as an empty one.
    Record("wkstagetinfo " + Transcript::Escape(name) + " " + Level(level));
    if (bufptr == nullptr) return kErrorInvalidParameter;
    *bufptr = nullptr;
    // The wait comes before the lookup, so a computer that has a link but no workstation entry
    // also takes its latency before it fails with a bad path. A stop request during the wait is
    // reported as a timeout.
    if (!WaitForAnswer(FindLink(network_, name), stop_)) return kErrorSemTimeout;
    const auto it = world_.workstation.find(name);
    if (it == world_.workstation.end()) return kErrorBadNetPath;
    const SimWorkstation& w = it->second;
    // The computer's own status outranks the level check: a wrong level shows up only for a
    // computer that would otherwise answer.
    if (w.status != kNerrSuccess) return w.status;
    if (level != kWkstaInfoLevel) return kErrorInvalidLevel;
    // Success with *bufptr left null, so callers must test the pointer as well as the status.
    // Nothing is allocated, and the buffer counts do not change.
    if (world_.nullBufferOnSuccess) return kNerrSuccess;

    BufferBuilder<WKSTA_INFO_102> builder(1);
    const std::size_t computername = builder.AddText(w.computername);
    const std::size_t langroup = builder.AddText(w.langroup);
    const std::size_t lanroot = builder.AddText(w.lanroot);
    auto* block = static_cast<std::uint8_t*>(Allocate(builder.Size()));
    const auto texts = builder.Place(block);
    // Starts the record's lifetime and zeroes its fields over the fill bytes. Doing this after
    // Place is fine, as the texts lie beyond the record.
    auto* record = new (block) WKSTA_INFO_102{};
    record->wki102_platform_id = w.platform_id;
    record->wki102_computername = texts[computername];
    record->wki102_langroup = texts[langroup];
    record->wki102_ver_major = w.ver_major;
    record->wki102_ver_minor = w.ver_minor;
    record->wki102_lanroot = texts[lanroot];
    record->wki102_logged_on_users = w.logged_on_users;
    *bufptr = block;
    return kNerrSuccess;
}

std::uint32_t SimNetApi::NetServerEnum(const NetServerEnumArgs& call) {
    // The server, preferred length, domain and resume handle change nothing here.
    Record("serverenum " + Level(call.level) + " " + Level(call.servertype));
    if (call.bufptr == nullptr || call.entriesread == nullptr || call.totalentries == nullptr) {
        return kErrorInvalidParameter;
    }
    *call.bufptr = nullptr;
    *call.entriesread = 0;
    *call.totalentries = 0;
    if (call.level != kServerInfoLevel) return kErrorInvalidLevel;

    const auto& records = world_.servers;
    // Both counts are set whatever status is returned later. The total may differ from the number
    // delivered: 2 records with serversTotalEntries at 5 read as 2 of 5.
    const auto count = static_cast<std::uint32_t>(records.size());
    *call.entriesread = count;
    *call.totalentries = world_.serversTotalEntries.value_or(count);
    if (records.empty()) {
        // An empty list can still come with a one-byte buffer. It counts as outstanding until the
        // caller frees it, even though entriesread is 0.
        if (world_.serversBufferWhenEmpty) *call.bufptr = static_cast<std::uint8_t*>(Allocate(1));
        return world_.serversStatus;
    }

    BufferBuilder<SERVER_INFO_101> builder(records.size());
    std::vector<std::pair<std::size_t, std::size_t>> slots;
    // The order in which the two arguments are evaluated is unspecified, so a comment may be added
    // before its name. Keeping both indexes in the pair makes the lookup below right in either
    // order.
    for (const auto& r : records) slots.emplace_back(builder.AddText(r.name), builder.AddText(r.comment));
    auto* block = static_cast<std::uint8_t*>(Allocate(builder.Size()));
    const auto texts = builder.Place(block);
    for (std::size_t k = 0; k < records.size(); ++k) {
        // Record k starts k * sizeof(SERVER_INFO_101) bytes into the block. Every record's text
        // pointers lead into the area behind the last record, so one free releases the whole list.
        auto* record = new (block + k * sizeof(SERVER_INFO_101)) SERVER_INFO_101{};
        record->sv101_platform_id = records[k].platform_id;
        record->sv101_name = texts[slots[k].first];
        record->sv101_version_major = records[k].version_major;
        record->sv101_version_minor = records[k].version_minor;
        record->sv101_type = records[k].type;
        record->sv101_comment = texts[slots[k].second];
    }
    *call.bufptr = block;
    // The status is returned alongside the filled buffer, so a caller may have a buffer to free
    // even when the status is not success.
    return world_.serversStatus;
}

std::uint32_t SimNetApi::NetGetDCName(const char16_t* /*servername*/, const char16_t* domainname,
                                      std::uint8_t** bufptr) {
    const std::string domain = FromWide(domainname);
    Record("getdcname " + Transcript::Escape(domain));
    if (bufptr == nullptr) return kErrorInvalidParameter;
    *bufptr = nullptr;
    const auto it = world_.domainControllers.find(domain);
    if (it == world_.domainControllers.end()) return kNerrDcNotFound;
    if (world_.nullBufferOnSuccess) return kNerrSuccess;

    // With zero records the text starts at the first byte of the block, so the pointer returned is
    // both the text and the address to free.
    BufferBuilder<char16_t> builder(0);
    builder.AddText(it->second);
    auto* block = static_cast<std::uint8_t*>(Allocate(builder.Size()));
    builder.Place(block);
    *bufptr = block;
    return kNerrSuccess;
}

std::uint32_t SimNetApi::NetApiBufferFree(void* buffer) {
    if (buffer == nullptr) return kNerrSuccess;
    {
        // The pointer leaves live_ before its memory is released. In the other order, another
        // thread could be given the same address while it was still listed here. Of two threads
        // freeing one buffer, only the first finds it; the second is counted as a bad free.
        const std::lock_guard lock(accounting_);
        const auto it = live_.find(buffer);
        if (it == live_.end()) {
            // A double free or a pointer this platform never handed out.
            ++badFrees_;
            return kErrorInvalidParameter;
        }
        live_.erase(it);
        ++freed_;
    }
    ::operator delete(buffer, std::align_val_t{alignof(std::max_align_t)});
    return kNerrSuccess;
}

int SimNetApi::lstrlenW(const char16_t* lpString) {
    if (lpString == nullptr) return 0;
    return static_cast<int>(std::char_traits<char16_t>::length(lpString));
}

void SimNetApi::RtlMoveMemory(void* destination, const void* source, std::size_t length) {
    // Returning early lets a zero-length copy carry null pointers, which memmove does not permit.
    // Overlapping ranges are fine.
    if (length == 0) return;
    std::memmove(destination, source, length);
}

}  // namespace quorvel::sim
