// The per-user Run value behind "Launch on startup": written as given, found
// by any value whose name contains ours, removed by our exact name only, and
// its data, the quoted executable path with " -hide", starts the program with
// that one argument the way the login does.
#include "autostart_win.h"
#include "wintest.h"

#include <windows.h>

#include <shellapi.h>

namespace {

const wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kName[] = L"RD Control Panel";
const int kChildOk = 42;

// A value written by someone else, straight through the registry.
void setOther(const wchar_t *name, const wchar_t *data)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(data),
        DWORD((wcslen(data) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// The value's data as the registry hands it out; type REG_SZ with its
// terminator counted, or "" with ok false.
std::wstring readValue(const wchar_t *name, bool *ok)
{
    DWORD type = 0, size = 0;
    *ok = false;
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size)
        != ERROR_SUCCESS)
        return {};
    std::wstring data(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name, RRF_RT_ANY | RRF_NOEXPAND, &type, &data[0], &size)
            != ERROR_SUCCESS
        || type != REG_SZ || size < sizeof(wchar_t) || data[size / sizeof(wchar_t) - 1] != L'\0')
        return {};
    data.resize(size / sizeof(wchar_t) - 1);
    *ok = true;
    return data;
}

bool exists(const wchar_t *name)
{
    bool ok = false;
    readValue(name, &ok);
    return ok;
}

void clearRunKey()
{
    RegDeleteKeyW(HKEY_CURRENT_USER, kRunKey);
}

std::wstring modulePath()
{
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, DWORD(sizeof path / sizeof path[0]));
    return std::wstring(path, n);
}

// Starts the command line as the login starts a Run entry; its exit code.
DWORD runCommandLine(std::wstring commandLine)
{
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return DWORD(-1);
    DWORD code = DWORD(-1);
    if (WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

} // namespace

int main()
{
    // The copy started from the Run value: it must see exactly one argument, "-hide".
    const std::wstring self = modulePath();
    if (self.size() > 21 && self.compare(self.size() - 21, 21, L"\\RD Control Panel.exe") == 0) {
        int argc = 0;
        wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
        return argv && argc == 2 && std::wstring(argv[1]) == L"-hide" ? kChildOk : 1;
    }

    {
        wintest::Case c("set: the value holds the data as given, as a string");
        clearRunKey();
        CHECK(!runKeyHasValueContaining(kName));
        const wchar_t data[] = L"\"C:\\Program Files\\RD Control Panel\\RD Control Panel.exe\" -hide";
        runKeySetValue(kName, data);
        bool ok = false;
        CHECK(readValue(kName, &ok) == data);
        CHECK(ok);
        CHECK(runKeyHasValueContaining(kName));
        // Setting again replaces the data.
        runKeySetValue(kName, L"\"D:\\RD Control Panel.exe\" -hide");
        CHECK(readValue(kName, &ok) == L"\"D:\\RD Control Panel.exe\" -hide");
    }

    {
        wintest::Case c("found: any value whose name contains ours, letter case counting");
        // (value written elsewhere) -> counts as ours.
        const struct
        {
            const wchar_t *name;
            bool found;
        } rows[] = {
            { L"RD Control Panel", true },
            { L"RD Control Panel (old)", true },
            { L"Vendor RD Control Panel Helper", true },
            { L"rd control panel", false },
            { L"RD Control", false },
            { L"RDControlPanel", false },
        };
        for (const auto &row : rows) {
            clearRunKey();
            setOther(L"Some Other Program", L"other.exe");
            setOther(row.name, L"x.exe");
            if (!CHECK(runKeyHasValueContaining(kName) == row.found))
                std::printf("     value name \"%s\"\n", wintest::narrow(row.name).c_str());
        }
        clearRunKey();
        CHECK(!runKeyHasValueContaining(kName));
    }

    {
        wintest::Case c("removed: our exact name only; values made elsewhere stay as they were");
        clearRunKey();
        setOther(L"RD Control Panel (old)", L"old.exe -x");
        setOther(L"Some Other Program", L"other.exe");
        runKeySetValue(kName, L"\"C:\\RD Control Panel.exe\" -hide");
        runKeyRemoveValue(kName);
        CHECK(!exists(kName));
        bool ok = false;
        CHECK(readValue(L"RD Control Panel (old)", &ok) == L"old.exe -x");
        CHECK(readValue(L"Some Other Program", &ok) == L"other.exe");
        // The entry made elsewhere still counts, and removing again changes nothing.
        CHECK(runKeyHasValueContaining(kName));
        runKeyRemoveValue(kName);
        CHECK(exists(L"RD Control Panel (old)"));
        // Without the key at all: nothing found, removing is harmless.
        clearRunKey();
        runKeyRemoveValue(kName);
        CHECK(!runKeyHasValueContaining(kName));
    }

    {
        wintest::Case c("the stored data starts the program with the one argument -hide");
        // The program lies in a folder with blanks in its name, as it does when installed.
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        const std::wstring folder = std::wstring(temp) + L"RD Control Panel";
        CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring exe = folder + L"\\RD Control Panel.exe";
        CHECK(CopyFileW(modulePath().c_str(), exe.c_str(), FALSE));

        // What the tray entry stores: the quoted native path followed by " -hide".
        clearRunKey();
        runKeySetValue(kName, (L"\"" + exe + L"\" -hide").c_str());
        bool ok = false;
        const std::wstring stored = readValue(kName, &ok);
        CHECK(ok);
        CHECK_EQ(runCommandLine(stored), DWORD(kChildOk));

        // Unquoted, Windows would find the program by trying the blanks one by
        // one but hand it the line as it is, so "Control" and "Panel\..." would
        // arrive as arguments. Wine quotes the found path itself, so that
        // difference cannot be shown here.
        DeleteFileW(exe.c_str());
        RemoveDirectoryW(folder.c_str());
        clearRunKey();
    }

    return wintest::finish();
}
