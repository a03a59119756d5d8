#include "autostart_win.h"

#include <windows.h>

#include <cwchar>

namespace {
const wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
}

bool runKeyHasValueContaining(const wchar_t *name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    bool found = false;
    wchar_t valueName[16384];
    for (DWORD i = 0;; ++i) {
        DWORD len = sizeof(valueName) / sizeof(valueName[0]);
        const LONG rc = RegEnumValueW(key, i, valueName, &len, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS)
            break;
        if (std::wcsstr(valueName, name)) {
            found = true;
            break;
        }
    }
    RegCloseKey(key);
    return found;
}

void runKeySetValue(const wchar_t *name, const wchar_t *data)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return;
    const DWORD bytes = static_cast<DWORD>((std::wcslen(data) + 1) * sizeof(wchar_t));
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(data), bytes);
    RegCloseKey(key);
}

void runKeyRemoveValue(const wchar_t *name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, name);
    RegCloseKey(key);
}

std::vector<std::wstring> runKeyValueNames()
{
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    wchar_t valueName[16384];
    for (DWORD i = 0;; ++i) {
        DWORD len = sizeof(valueName) / sizeof(valueName[0]);
        if (RegEnumValueW(key, i, valueName, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(valueName, len);
    }
    RegCloseKey(key);
    return names;
}
