// The directory over wldap32, and DsGetDcNameW for its domain controller.
// Every LDAP handle, message, control, berval, DN and value array has an
// owner; a password widened for the bind is wiped when the bind is done.
#include "platform/win32/WinDirectory.h"

// clang-format off
#include <windows.h>
#include <winldap.h>
#include <winber.h>
#include <dsgetdc.h>
#include <lm.h>
#include <rpc.h>
// clang-format on

#include <algorithm>
#include <charconv>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "platform/win32/WinUtf16.h"

namespace quorvel::win32 {
namespace {

// One owner type for the library's allocations, each freed by its own call.
template <class T, auto Free>
struct Freer {
    // The freeing call is part of the owner's type, so each pointer is released only by the
    // function its owner names and the deleter holds no state.
    void operator()(T* p) const {
        if (p != nullptr) Free(p);
    }
};
using LdapOwner = std::unique_ptr<LDAP, Freer<LDAP, ldap_unbind>>;
using MessageOwner = std::unique_ptr<LDAPMessage, Freer<LDAPMessage, ldap_msgfree>>;
using ControlOwner = std::unique_ptr<LDAPControlW, Freer<LDAPControlW, ldap_control_freeW>>;
using ControlsOwner = std::unique_ptr<LDAPControlW*, Freer<LDAPControlW*, ldap_controls_freeW>>;
using BervalOwner = std::unique_ptr<berval, Freer<berval, ber_bvfree>>;
using ValuesOwner = std::unique_ptr<berval*, Freer<berval*, ldap_value_free_len>>;
using TextOwner = std::unique_ptr<WCHAR, Freer<WCHAR, ldap_memfreeW>>;
// DsGetDcNameW allocates its answer through the network API, so the buffer goes back to that API;
// the status of the release is dropped.
void FreeDcInfo(DOMAIN_CONTROLLER_INFOW* info) { NetApiBufferFree(info); }
using DcInfoOwner = std::unique_ptr<DOMAIN_CONTROLLER_INFOW, Freer<DOMAIN_CONTROLLER_INFOW, FreeDcInfo>>;

// Connecting gives up after this; each search waits at most until its deadline.
constexpr LONG kConnectSeconds = 30;
// Stands in when DsGetDcNameW reports success but gives no name, so that the Error never carries
// zero.
constexpr DWORD kErrorNoSuchDomain = 1355;

// Also used for codes chosen here, such as LDAP_TIMEOUT, so that own checks and library failures
// look alike to the caller. The text belongs to the library and must not be freed.
Error LdapFailure(ULONG code) {
    const PWCHAR text = ldap_err2stringW(code);
    return Error{static_cast<std::int32_t>(code), text != nullptr ? Narrow(text) : std::string(), kSourceLdap};
}

// The time left before the deadline, at least one second (0 would mean none).
l_timeval TimeLeft(std::chrono::steady_clock::time_point deadline) {
    // The cast drops the fraction: 2.9 s left gives 2, while 0.4 s gives 0 and is raised to 1. A
    // search started just before the deadline can therefore run slightly past it.
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
    const auto seconds = std::clamp<long long>(left.count(), 1, INT_MAX);
    return l_timeval{static_cast<LONG>(seconds), 0};
}

// Wipes a widened password on every path.
class WipedText {
public:
    explicit WipedText(std::string_view text) : text_(Widen(text)) {}
    // SecureZeroMemory rather than memset, which the compiler may drop because the string is
    // destroyed right after.
    ~WipedText() { SecureZeroMemory(text_.data(), text_.size() * sizeof(wchar_t)); }
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    // Not const because the bind's identity structure takes mutable pointers. Don't grow the
    // string through it: a reallocation would leave the old buffer behind unwiped.
    std::wstring& text() { return text_; }

private:
    std::wstring text_;
};

// A session that Connect has already bound; it is unbound when this object goes. Both methods copy
// what they return out of the library's messages, so results stay usable after the connection is
// gone.
class WinConnection : public IDirectoryConnection {
public:
    explicit WinConnection(LdapOwner ld) : ld_(std::move(ld)) {}

    // Reads the server's root entry: an empty base with base scope addresses the server itself
    // rather than an object in the tree. The value is the DN of its default domain, usable as a
    // search base.
    Result<std::string> DefaultNamingContext() override {
        std::wstring attribute = L"defaultNamingContext";
        PWCHAR attributes[] = {attribute.data(), nullptr};
        std::wstring base, filter = L"(objectClass=*)";
        l_timeval timeout{kConnectSeconds, 0};
        LDAPMessage* raw = nullptr;
        const ULONG rc = ldap_search_ext_sW(ld_.get(), base.data(), LDAP_SCOPE_BASE, filter.data(), attributes, 0,
                                            nullptr, nullptr, &timeout, 0, &raw);
        // Owned before rc is checked, because the library can hand back a message even when the
        // search fails.
        MessageOwner result(raw);
        if (rc != LDAP_SUCCESS) return LdapFailure(rc);
        // The entry points into result and is not freed on its own.
        LDAPMessage* entry = ldap_first_entry(ld_.get(), result.get());
        if (entry == nullptr) return LdapFailure(LDAP_NO_SUCH_ATTRIBUTE);
        const auto value = FirstValue(entry, attribute);
        if (!value) return LdapFailure(LDAP_NO_SUCH_ATTRIBUTE);
        return *value;
    }

    // Fetches one page per call. The caller starts with an empty cookie and passes back the one
    // from the page before until it comes back empty. With pageSize 0 no paging control is sent,
    // and the cookie is neither read nor returned.
    Result<DirectoryPage> Search(const DirectorySearch& search, const std::string& cookie) override {
        // Needed besides the timeout below, because TimeLeft gives a passed deadline one more
        // second.
        if (std::chrono::steady_clock::now() >= search.deadline) return LdapFailure(LDAP_TIMEOUT);
        std::wstring base = Widen(search.base), filter = Widen(search.filter);
        std::vector<std::wstring> names;
        for (const std::string& a : search.attributes) names.push_back(Widen(a));
        // Pointers are taken only once names is complete: a push_back that reallocates would move
        // the strings and leave earlier pointers dangling.
        std::vector<PWCHAR> attributes;
        for (std::wstring& n : names) attributes.push_back(n.data());
        attributes.push_back(nullptr);

        ControlOwner pageControl;
        if (search.pageSize != 0) {
            std::string cookieBytes = cookie;
            berval in{static_cast<ULONG>(cookieBytes.size()), cookieBytes.data()};
            LDAPControlW* raw = nullptr;
            // TRUE makes the control critical, so a server that cannot page has to refuse the
            // search rather than ignore the control.
            const ULONG rc = ldap_create_page_controlW(ld_.get(), search.pageSize, &in, TRUE, &raw);
            pageControl.reset(raw);
            if (rc != LDAP_SUCCESS) return LdapFailure(rc);
        }
        LDAPControlW* serverControls[] = {pageControl.get(), nullptr};
        l_timeval timeout = TimeLeft(search.deadline);
        LDAPMessage* raw = nullptr;
        const ULONG rc =
            ldap_search_ext_sW(ld_.get(), base.data(), LDAP_SCOPE_SUBTREE, filter.data(), attributes.data(), 0,
                               pageControl ? serverControls : nullptr, nullptr, &timeout, 0, &raw);
        MessageOwner result(raw);
        // All or nothing: any code but success, a size limit included, discards the entries that
        // did arrive.
        if (rc != LDAP_SUCCESS) return LdapFailure(rc);

        DirectoryPage page;
        for (LDAPMessage* e = ldap_first_entry(ld_.get(), result.get()); e != nullptr;
             e = ldap_next_entry(ld_.get(), e)) {
            DirectoryEntry entry;
            if (TextOwner dn(ldap_get_dnW(ld_.get(), e)); dn) entry.dn = Narrow(dn.get());
            // One slot for each requested attribute, in the order asked, with nullopt where the
            // entry has none. If the second of two attributes is missing, values is {first,
            // nullopt}, so positions still match search.attributes.
            for (const std::wstring& n : names) entry.values.push_back(FirstValue(e, n));
            page.entries.push_back(std::move(entry));
        }
        if (pageControl) {
            PLDAPControlW* rawControls = nullptr;
            ULONG code = LDAP_SUCCESS;
            // FALSE leaves the message to its owner; TRUE would free it here and result would free
            // it again. The return value tells whether parsing worked, code what the server
            // answered, so both are checked.
            const ULONG parsed =
                ldap_parse_resultW(ld_.get(), result.get(), &code, nullptr, nullptr, nullptr, &rawControls, FALSE);
            ControlsOwner controls(rawControls);
            if (parsed != LDAP_SUCCESS) return LdapFailure(parsed);
            if (code != LDAP_SUCCESS) return LdapFailure(code);
            berval* rawCookie = nullptr;
            ULONG total = 0;
            if (controls && ldap_parse_page_controlW(ld_.get(), controls.get(), &total, &rawCookie) == LDAP_SUCCESS) {
                BervalOwner next(rawCookie);
                // The cookie is opaque bytes that may contain zeros, hence the explicit length. A
                // zero length means the last page, and page.cookie stays empty.
                if (next && next->bv_len != 0) page.cookie.assign(next->bv_val, next->bv_len);
            }
        }
        return page;
    }

private:
    // The attribute's first value: LDAP's values are UTF-8 already.
    std::optional<std::string> FirstValue(LDAPMessage* entry, const std::wstring& attribute) {
        // The _len variant gives each value with its length, so the bytes are copied as they are,
        // without conversion or a search for a terminator.
        ValuesOwner values(ldap_get_values_lenW(ld_.get(), entry, const_cast<PWCHAR>(attribute.c_str())));
        if (!values || values.get()[0] == nullptr) return std::nullopt;
        const berval* v = values.get()[0];
        return std::string(v->bv_val, v->bv_len);
    }

    LdapOwner ld_;
};

// Holds no state of its own: each Connect opens a separate session, owned by the connection it
// returns.
class WinDirectory : public IDirectory {
public:
    Result<std::string> FindDomainController(const std::string* dnsDomain) override {
        const std::wstring domain = dnsDomain ? Widen(*dnsDomain) : std::wstring();
        DOMAIN_CONTROLLER_INFOW* raw = nullptr;
        // A null domain asks for a controller of this computer's own domain. DS_RETURN_DNS_NAME
        // asks for a DNS name, which Connect can take as its host.
        const DWORD rc = DsGetDcNameW(nullptr, dnsDomain ? domain.c_str() : nullptr, nullptr, nullptr,
                                      DS_DIRECTORY_SERVICE_REQUIRED | DS_RETURN_DNS_NAME, &raw);
        DcInfoOwner info(raw);
        if (rc != ERROR_SUCCESS || !info || info->DomainControllerName == nullptr) {
            return Error{static_cast<std::int32_t>(rc != ERROR_SUCCESS ? rc : kErrorNoSuchDomain),
                         "no domain controller found", "DsGetDcName"};
        }
        // "\\dc1.corp.example.test": the host is what follows the backslashes.
        std::string name = Narrow(info->DomainControllerName);
        name.erase(0, name.find_first_not_of('\\'));
        return name;
    }

    // The order is fixed: create the handle, set its options, connect, then bind. Until the bind
    // succeeds the handle belongs to ld, so every early return releases it.
    Result<std::unique_ptr<IDirectoryConnection>> Connect(const std::string& host,
                                                           const DirectoryAccount* account) override {
        std::string name = host;
        ULONG port = kLdapPort;
        // "dc1:3268" gives the name "dc1" and port 3268. "dc1:", "dc1:389x" and "dc1:70000" are
        // refused as LDAP_SERVER_DOWN before any network traffic.
        if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) {
            unsigned value = 0;
            const char* first = host.data() + colon + 1;
            const char* last = host.data() + host.size();
            const auto [ptr, ec] = std::from_chars(first, last, value);
            if (ec != std::errc() || ptr != last || value == 0 || value > 65535) return LdapFailure(LDAP_SERVER_DOWN);
            port = value;
            name = host.substr(0, colon);
        }
        std::wstring wideName = Widen(name);
        // Only creates the handle; the server is first contacted by ldap_connect below.
        LdapOwner ld(ldap_initW(wideName.data(), port));
        if (!ld) return LdapFailure(LdapGetLastError());

        ULONG version = LDAP_VERSION3;
        // Referrals are not computers, and chasing them breaks the search
        // under Wine; signing and sealing keep the negotiated session private.
        // A library without the sign and seal options (Wine's) negotiates
        // the SASL layer's own protection, which a domain controller
        // requires of a negotiated bind.
        const struct {
            int option;
            // For the version this points to the number; for the switches LDAP_OPT_ON or
            // LDAP_OPT_OFF is itself the pointer value.
            const void* value;
            // Forgives LDAP_NOT_SUPPORTED alone; any other failure to set the option still ends
            // the connect.
            bool optional;
        } options[] = {
            {LDAP_OPT_PROTOCOL_VERSION, &version, false},
            {LDAP_OPT_REFERRALS, LDAP_OPT_OFF, false},
            {LDAP_OPT_SIGN, LDAP_OPT_ON, true},
            {LDAP_OPT_ENCRYPT, LDAP_OPT_ON, true},
        };
        for (const auto& o : options) {
            const ULONG rc = ldap_set_optionW(ld.get(), o.option, o.value);
            if (rc != LDAP_SUCCESS && !(o.optional && rc == LDAP_NOT_SUPPORTED)) return LdapFailure(rc);
        }
        l_timeval timeout{kConnectSeconds, 0};
        // Connecting explicitly applies our own time limit; otherwise the bind would connect
        // implicitly with the library's default.
        if (const ULONG rc = ldap_connect(ld.get(), &timeout); rc != LDAP_SUCCESS) return LdapFailure(rc);

        // Negotiated only: a simple bind would send the password in the clear.
        ULONG rc = LDAP_SUCCESS;
        // Without an account the bind uses the credentials of the user running the program.
        if (account == nullptr) {
            rc = ldap_bind_sW(ld.get(), nullptr, nullptr, LDAP_AUTH_NEGOTIATE);
        } else {
            // DOMAIN\user, or user@domain as the user name alone.
            const std::size_t slash = account->user.find('\\');
            std::wstring user = Widen(slash == std::string::npos ? account->user : account->user.substr(slash + 1));
            std::wstring domain = Widen(slash == std::string::npos ? std::string() : account->user.substr(0, slash));
            WipedText password(account->password);
            SEC_WINNT_AUTH_IDENTITY_W identity{};
            identity.User = reinterpret_cast<unsigned short*>(user.data());
            identity.UserLength = static_cast<unsigned long>(user.size());
            identity.Domain = domain.empty() ? nullptr : reinterpret_cast<unsigned short*>(domain.data());
            identity.DomainLength = static_cast<unsigned long>(domain.size());
            identity.Password = reinterpret_cast<unsigned short*>(password.text().data());
            // Lengths count characters, without a terminator. The structure only points into user,
            // domain and password, so all three must live until the bind returns.
            identity.PasswordLength = static_cast<unsigned long>(password.text().size());
            identity.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
            // The parameter is typed as text, but for LDAP_AUTH_NEGOTIATE the library reads it as
            // the identity structure.
            rc = ldap_bind_sW(ld.get(), nullptr, reinterpret_cast<PWCHAR>(&identity), LDAP_AUTH_NEGOTIATE);
        }
        if (rc != LDAP_SUCCESS) return LdapFailure(rc);
        return std::unique_ptr<IDirectoryConnection>(std::make_unique<WinConnection>(std::move(ld)));
    }

    std::string CurrentUserName() override {
        wchar_t user[256]{};
        DWORD size = 256;
        const std::string name = GetUserNameW(user, &size) ? Narrow(user) : std::string("?");
        wchar_t domain[256]{};
        const DWORD length = GetEnvironmentVariableW(L"USERDOMAIN", domain, 256);
        // The call returns 0 when the variable is unset and the needed size when the buffer is too
        // small; in both cases the plain user name is returned.
        return length > 0 && length < 256 ? Narrow(domain) + "\\" + name : name;
    }
};

}  // namespace

// Contacts nothing yet; network traffic starts with the methods of the returned object.
std::unique_ptr<IDirectory> CreateLdapDirectory() { return std::make_unique<WinDirectory>(); }

}  // namespace quorvel::win32
