// quorvel-directory-floor --dc HOST --user DOMAIN\user: the plainest program
// listing the directory's enabled computers, the floor of the directory
// benchmark. The same wldap32 calls as quorvel-report --ad (ldap_initW, the
// same options, a negotiated bind as the same account, the RootDSE, pages of
// 1,000 through the page control), the names collected, sorted, printed as
// UTF-8 with CR LF. The password is the first line of standard input.
#include <windows.h>
#include <winldap.h>
#include <winber.h>
#include <rpc.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Returns the exit code, so wmain can report and leave in one statement. The message goes to
// standard error, keeping standard output for names alone.
int Fail(const char* what, ULONG code) {
    std::fprintf(stderr, "quorvel-directory-floor: %s: LDAP error %lu\n", what, code);
    return 1;
}

std::wstring Widen(const std::string& s) {
    // The first call only measures, the second fills. The length is passed explicitly, so no
    // terminator is counted, and empty input gives an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// The first value of attribute, UTF-8 as LDAP sends it; empty without one.
std::string FirstValue(LDAP* ld, LDAPMessage* entry, const wchar_t* attribute) {
    berval** values = ldap_get_values_lenW(ld, entry, const_cast<PWCHAR>(attribute));
    std::string value;
    // Copied by its counted length before the value array is freed, so the result does not depend
    // on the message.
    if (values != nullptr && values[0] != nullptr) value.assign(values[0]->bv_val, values[0]->bv_len);
    if (values != nullptr) ldap_value_free_len(values);
    return value;
}

// A name a computers file can hold: no blank, comma, '#' or control character.
bool IsName(const std::string& name) {
    // none_of is true for an empty range, so an entry without a name has to be turned away here.
    if (name.empty()) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass as control
        // characters without this cast, dropping names with accents.
        const auto u = static_cast<unsigned char>(c);
        return c == ' ' || c == ',' || c == '#' || u < 0x20 || u == 0x7F;
    });
}

// Changes ASCII letters only. The bytes of other UTF-8 characters are all 0x80 or above and stay
// as they are.
std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring host = L"127.0.0.1", account;
    // Arguments are read in pairs and unknown pairs are passed over. A switch without a value,
    // such as the benchmark's --password-stdin, must therefore come last, or it would shift the
    // pairs after it.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::wcscmp(argv[i], L"--dc") == 0) host = argv[i + 1];
        if (std::wcscmp(argv[i], L"--user") == 0) account = argv[i + 1];
    }
    std::string passwordLine;
    std::getline(std::cin, passwordLine);
    if (!passwordLine.empty() && passwordLine.back() == '\r') passwordLine.pop_back();
    std::wstring password = Widen(passwordLine);
    // CORP\Administrator splits into domain CORP and user Administrator. Without a backslash the
    // whole account is the user and the domain stays empty.
    const std::size_t slash = account.find(L'\\');
    std::wstring domain = slash == std::wstring::npos ? std::wstring() : account.substr(0, slash);
    std::wstring user = slash == std::wstring::npos ? account : account.substr(slash + 1);

    // This only allocates the session; ldap_connect below makes the contact, so the options are
    // set in between.
    LDAP* ld = ldap_initW(host.data(), LDAP_PORT);
    if (ld == nullptr) return Fail("ldap_initW", LdapGetLastError());
    ULONG version = LDAP_VERSION3;
    ldap_set_optionW(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_set_optionW(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    // Signing and encryption are negotiated during the bind, so both must be requested before it.
    ldap_set_optionW(ld, LDAP_OPT_SIGN, LDAP_OPT_ON);
    ldap_set_optionW(ld, LDAP_OPT_ENCRYPT, LDAP_OPT_ON);
    // Sixty seconds for the connection and again for each search, so the limit applies per page
    // and not to the whole listing.
    l_timeval timeout{60, 0};
    if (const ULONG rc = ldap_connect(ld, &timeout); rc != LDAP_SUCCESS) return Fail("ldap_connect", rc);

    // The structure holds only pointers, so user, domain and password must stay alive and
    // unchanged through the bind. Lengths count UTF-16 units without the terminator: CORP is 4.
    SEC_WINNT_AUTH_IDENTITY_W identity{};
    identity.User = reinterpret_cast<unsigned short*>(user.data());
    identity.UserLength = static_cast<unsigned long>(user.size());
    identity.Domain = domain.empty() ? nullptr : reinterpret_cast<unsigned short*>(domain.data());
    identity.DomainLength = static_cast<unsigned long>(domain.size());
    identity.Password = reinterpret_cast<unsigned short*>(password.data());
    identity.PasswordLength = static_cast<unsigned long>(password.size());
    identity.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
    if (const ULONG rc = ldap_bind_sW(ld, nullptr, reinterpret_cast<PWCHAR>(&identity), LDAP_AUTH_NEGOTIATE);
        rc != LDAP_SUCCESS) {
        return Fail("ldap_bind_sW", rc);
    }

    // The RootDSE's defaultNamingContext is the search's base.
    wchar_t ncName[] = L"defaultNamingContext";
    PWCHAR rootAttributes[] = {ncName, nullptr};
    wchar_t anything[] = L"(objectClass=*)", empty[] = L"";
    LDAPMessage* root = nullptr;
    // An empty base with base scope addresses the RootDSE itself.
    if (const ULONG rc = ldap_search_ext_sW(ld, empty, LDAP_SCOPE_BASE, anything, rootAttributes, 0, nullptr, nullptr,
                                            &timeout, 0, &root);
        rc != LDAP_SUCCESS) {
        return Fail("RootDSE", rc);
    }
    std::wstring base = Widen(FirstValue(ld, ldap_first_entry(ld, root), ncName));
    ldap_msgfree(root);

    // The numbered rule is a bitwise AND test, and bit 2 marks a disabled account: 4096 passes,
    // 4098 (4096 + 2) is left out.
    wchar_t filter[] = L"(&(objectCategory=computer)(!(userAccountControl:1.2.840.113556.1.4.803:=2)))";
    wchar_t nameAttribute[] = L"name";
    PWCHAR attributes[] = {nameAttribute, nullptr};
    std::vector<std::pair<std::string, std::string>> names;
    berval* cookie = nullptr;
    // Each answer's cookie goes into the next request, and an empty one ends the loop. With 2,500
    // matches the pages hold 1,000, 1,000 and 500 entries.
    for (;;) {
        berval none{0, nullptr};
        LDAPControlW* page = nullptr;
        // The first request carries an empty cookie. TRUE makes the control critical, so a server
        // that cannot page must refuse the search and not ignore the control.
        if (const ULONG rc = ldap_create_page_controlW(ld, 1000, cookie != nullptr ? cookie : &none, TRUE, &page);
            rc != LDAP_SUCCESS) {
            return Fail("ldap_create_page_controlW", rc);
        }
        // The control already holds the cookie in encoded form. Resetting the pointer also ends
        // the loop when an answer brings no page control.
        if (cookie != nullptr) ber_bvfree(cookie);
        cookie = nullptr;
        LDAPControlW* controls[] = {page, nullptr};
        LDAPMessage* result = nullptr;
        const ULONG rc = ldap_search_ext_sW(ld, base.data(), LDAP_SCOPE_SUBTREE, filter, attributes, 0, controls,
                                            nullptr, &timeout, 0, &result);
        ldap_control_freeW(page);
        if (rc != LDAP_SUCCESS) return Fail("ldap_search_ext_sW", rc);
        for (LDAPMessage* e = ldap_first_entry(ld, result); e != nullptr; e = ldap_next_entry(ld, e)) {
            std::string name = FirstValue(ld, e, nameAttribute);
            // The upper-case key is a copy made before the pair takes over the name, so the
            // original spelling survives for printing.
            if (IsName(name)) names.emplace_back(Upper(name), std::move(name));
        }
        PLDAPControlW* returned = nullptr;
        ULONG code = LDAP_SUCCESS;
        // FALSE leaves the message to be freed on the next line. The server's own result code
        // arrives in code, apart from the call's return value.
        ldap_parse_resultW(ld, result, &code, nullptr, nullptr, nullptr, &returned, FALSE);
        ldap_msgfree(result);
        if (code != LDAP_SUCCESS) return Fail("the search", code);
        ULONG total = 0;
        if (returned != nullptr) {
            ldap_parse_page_controlW(ld, returned, &total, &cookie);
            ldap_controls_freeW(returned);
        }
        if (cookie == nullptr || cookie->bv_len == 0) break;
    }
    if (cookie != nullptr) ber_bvfree(cookie);
    ldap_unbind(ld);

    // Sorting by upper-case key puts names differing only in ASCII case side by side, as unique
    // needs. Ties go by original spelling, so of PC1 and pc1 the first is kept.
    std::sort(names.begin(), names.end());
    names.erase(
        std::unique(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        names.end());
    // Binary: CR LF as it stands, never doubled.
    _setmode(_fileno(stdout), _O_BINARY);
    std::string out;
    for (const auto& n : names) out += n.second + "\r\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    // A failed flush becomes exit code 1, which the benchmark counts as a failed run.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
