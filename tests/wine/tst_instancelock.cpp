// The single-instance lock: one holder at a time, a bounded wait, and the
// session-local name that copies of this user share with earlier builds.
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
        wintest::Case c("the lock is Local\\ and the name Qt 5's QSystemSemaphore(\"BTSemap\") uses");
        InstanceLock lock;
        HANDLE same = OpenSemaphoreW(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, FALSE,
            L"Local\\qipc_systemsem_BTSemap667bf68daa680a6d5deae77e01626265d086fec4");
        CHECK(same != nullptr);
        if (same) {
            CHECK(lock.acquire(0));
            CHECK_EQ(WaitForSingleObject(same, 0), static_cast<DWORD>(WAIT_TIMEOUT));
            lock.release();
            CHECK_EQ(WaitForSingleObject(same, 0), static_cast<DWORD>(WAIT_OBJECT_0));
            ReleaseSemaphore(same, 1, nullptr);
            CloseHandle(same);
        }
        HANDLE bare = OpenSemaphoreW(SYNCHRONIZE, FALSE, L"Local\\BTSemap");
        CHECK(bare == nullptr);
        if (bare)
            CloseHandle(bare);
    }
    {
        wintest::Case c(
            "an earlier build holding its semaphore (made as Qt makes it) keeps this start waiting");
        HANDLE earlier = CreateSemaphoreW(
            nullptr, 1, MAXLONG, L"qipc_systemsem_BTSemap667bf68daa680a6d5deae77e01626265d086fec4");
        CHECK(earlier != nullptr);
        if (earlier) {
            CHECK_EQ(WaitForSingleObject(earlier, 0), static_cast<DWORD>(WAIT_OBJECT_0));
            InstanceLock lock;
            CHECK(!lock.acquire(200));
            ReleaseSemaphore(earlier, 1, nullptr);
            CHECK(lock.acquire(0));
            // and the earlier build waits for this one
            CHECK_EQ(WaitForSingleObject(earlier, 0), static_cast<DWORD>(WAIT_TIMEOUT));
            lock.release();
            CloseHandle(earlier);
        }
    }
    return wintest::finish();
}
