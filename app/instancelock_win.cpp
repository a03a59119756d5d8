#include "instancelock.h"

#include <windows.h>

namespace {
// Without a prefix the name lives in the session's own namespace (Local\), as
// Qt's does, so another user's logon has a semaphore of its own. One that an
// account of the same session made first cannot be opened (its default
// security is its maker's): then there is no lock, and the start goes on
// without it.
const wchar_t kSemaphoreName[] = L"" RDCP_INSTANCE_SEMAPHORE_NAME;
}

InstanceLock::InstanceLock()
    // At most one holder, even should a release ever come twice (an earlier
    // build's semaphore, made first, keeps Qt's larger bound).
    : m_handle(CreateSemaphoreW(nullptr, 1, 1, kSemaphoreName))
{ }

InstanceLock::~InstanceLock()
{
    release();
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
}

bool InstanceLock::acquire(int waitMs)
{
    if (!m_handle || m_held)
        return m_held;
    m_held = WaitForSingleObject(static_cast<HANDLE>(m_handle), static_cast<DWORD>(waitMs < 0 ? 0 : waitMs))
        == WAIT_OBJECT_0;
    return m_held;
}

void InstanceLock::release()
{
    if (!m_held)
        return;
    ReleaseSemaphore(static_cast<HANDLE>(m_handle), 1, nullptr);
    m_held = false;
}
