// The user-scope data protection behind the stored device password: sealed
// and opened again, nothing of the password readable in the sealed bytes, and
// bytes that are not ours (changed, cut, sealed by someone else) refused
// without a partial result.
#include "dataprotection_win.h"
#include "wintest.h"

#include <windows.h>

#include <dpapi.h>

#include <algorithm>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

bool contains(const Bytes &haystack, const Bytes &needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// A blob made by another program of this user, with its own entropy.
Bytes foreignBlob(const Bytes &clear)
{
    DATA_BLOB in = { DWORD(clear.size()), const_cast<BYTE *>(clear.data()) };
    char secret[] = "other program's entropy";
    DATA_BLOB entropy = { DWORD(sizeof secret), reinterpret_cast<BYTE *>(secret) };
    DATA_BLOB out = { 0, nullptr };
    if (!CryptProtectData(&in, L"other", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {};
    Bytes blob(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    return blob;
}

} // namespace

int main()
{
    const std::string password = "s3cret-Pa55 w\xc3\xb6rd";

    {
        wintest::Case c("round trip, and the sealed bytes hide the password");
        // (clear text) -> sealed and opened again to the same bytes.
        // (The store never seals an empty password: it keeps an empty value as it is.)
        const std::string rows[] = { password, "x", std::string(4096, 'p'), std::string("a\0b\0c", 5) };
        for (const std::string &row : rows) {
            Bytes sealed;
            CHECK(rdwin::protectForUser(bytes(row), sealed));
            CHECK(sealed.size() > row.size());
            // A single byte turns up in any random-looking blob; longer texts must not.
            if (row.size() >= 4) {
                CHECK(!contains(sealed, bytes(row)));
                CHECK(!contains(sealed, bytes(row.substr(0, 4))));
            }
            Bytes opened;
            CHECK(rdwin::unprotectForUser(sealed, opened));
            CHECK(opened == bytes(row));
        }
        // Sealing twice gives different bytes: no fixed mapping to compare passwords by.
        Bytes a, b;
        CHECK(rdwin::protectForUser(bytes(password), a) && rdwin::protectForUser(bytes(password), b));
        CHECK(a != b);
    }

    {
        wintest::Case c(
            "a changed byte never opens to another text; in the sealed password itself it is refused");
        Bytes sealed;
        CHECK(rdwin::protectForUser(bytes(password), sealed));
        // The blob ends with the encrypted password and its signature.
        const size_t tail = std::min<size_t>(64, sealed.size());
        size_t openedAnyway = 0;
        for (size_t i = 0; i < sealed.size(); ++i) {
            Bytes changed = sealed;
            changed[i] ^= 0x01;
            Bytes opened;
            const bool ok = rdwin::unprotectForUser(changed, opened);
            if (ok)
                ++openedAnyway;
            CHECK(ok ? opened == bytes(password) : opened.empty());
            if (i >= sealed.size() - tail && !CHECK(!ok))
                std::printf("     byte %zu of %zu changed, still opened\n", i, sealed.size());
        }
        // Wine binds only the encrypted part to the signature: a changed byte in
        // the blob's header (master key id, description, algorithm fields) still
        // opens there, to the right password. Windows does not rely on that, and
        // neither does the program.
        std::printf("     %zu of %zu changed header bytes still opened\n", openedAnyway, sealed.size());
    }

    {
        wintest::Case c("foreign, cut and garbage bytes are refused and give nothing");
        Bytes sealed;
        CHECK(rdwin::protectForUser(bytes(password), sealed));
        const Bytes foreign = foreignBlob(bytes(password));
        CHECK(!foreign.empty());
        const Bytes rows[] = {
            foreign,
            Bytes(sealed.begin(), sealed.begin() + long(sealed.size() / 2)),
            Bytes(sealed.begin(), sealed.end() - 1),
            Bytes(64, 0xAB),
            Bytes(),
        };
        for (const Bytes &row : rows) {
            Bytes opened;
            CHECK(!rdwin::unprotectForUser(row, opened));
            CHECK(opened.empty());
        }
    }

    {
        wintest::Case c("wipe clears the buffer in place");
        Bytes buffer = bytes(password);
        rdwin::wipe(buffer);
        CHECK_EQ(buffer.size(), password.size());
        CHECK(std::all_of(buffer.begin(), buffer.end(), [](unsigned char b) { return b == 0; }));
        Bytes empty;
        rdwin::wipe(empty);
    }

    return wintest::finish();
}
