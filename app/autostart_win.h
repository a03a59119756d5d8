#pragma once

#include <string>
#include <vector>

// Per-user Run key access, Win32 only.
bool runKeyHasValueContaining(const wchar_t *name);
void runKeySetValue(const wchar_t *name, const wchar_t *data);
void runKeyRemoveValue(const wchar_t *name);
// Every value name in the key; none when it cannot be read.
std::vector<std::wstring> runKeyValueNames();
