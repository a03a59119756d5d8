#include "dataprotection_win.h"

#include <windows.h>

#include <dpapi.h>

namespace rdwin {

namespace {

bool run(bool protect, const std::vector<unsigned char> &in, std::vector<unsigned char> &out)
{
    DATA_BLOB input;
    input.cbData = static_cast<DWORD>(in.size());
    input.pbData = const_cast<BYTE *>(in.data());
    DATA_BLOB output = { 0, nullptr };
    const BOOL ok = protect
        ? CryptProtectData(
            &input, L"RD Control Panel", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output)
        : CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output);
    if (!ok)
        return false;
    out.assign(output.pbData, output.pbData + output.cbData);
    SecureZeroMemory(output.pbData, output.cbData);
    LocalFree(output.pbData);
    return true;
}

} // namespace

bool protectForUser(const std::vector<unsigned char> &clear, std::vector<unsigned char> &sealed)
{
    return run(true, clear, sealed);
}

bool unprotectForUser(const std::vector<unsigned char> &sealed, std::vector<unsigned char> &clear)
{
    return run(false, sealed, clear);
}

void wipe(std::vector<unsigned char> &bytes)
{
    if (!bytes.empty())
        SecureZeroMemory(bytes.data(), bytes.size());
}

} // namespace rdwin
