// The single-instance lock: one holder at a time, a bounded wait, and the
// session-local name that copies of this user share.
#include "instancelock.h"
#include "wintest.h"

#include <windows.h>

int main()
{
    {
        wintest::Case c("a second holder waits out the bound, then gets the lock once it is free");
        InstanceLock first;
        InstanceLock second;
        CHECK(first.acquire(0));
        const ULONGLONG before = GetTickCount64();
        CHECK(!second.acquire(300));
        CHECK(GetTickCount64() - before >= 250);
        first.release();
        CHECK(second.acquire(0));
        second.release();
    }
    {
        wintest::Case c("the lock is Local\\BTSemap");
        InstanceLock lock;
        HANDLE same = OpenSemaphoreW(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, FALSE, L"Local\\BTSemap");
        CHECK(same != nullptr);
        if (same) {
            CHECK(lock.acquire(0));
            CHECK_EQ(WaitForSingleObject(same, 0), static_cast<DWORD>(WAIT_TIMEOUT));
            lock.release();
            CHECK_EQ(WaitForSingleObject(same, 0), static_cast<DWORD>(WAIT_OBJECT_0));
            ReleaseSemaphore(same, 1, nullptr);
            CloseHandle(same);
        }
    }
    return wintest::finish();
}
