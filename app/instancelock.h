#pragma once

// Serialises the single-instance check between starts of one user: probe the
// local server, and take its name when nobody answers. Only this user can make
// or hold the lock, so another user can never keep a start waiting; the wait is
// bounded too, so a copy of ours that hangs while holding it cannot either.
// Windows: the session-local named semaphore that Qt 5's
// QSystemSemaphore("BTSemap") makes, so that starts of earlier builds (which
// used that class) and of this one serialise with each other. Elsewhere: a
// file lock in a folder only this user can write to (the runtime folder, else
// the cache folder of the local server); an earlier build's System V
// semaphore was machine-wide and is not shared.
// Qt 5 names a system semaphore "qipc_systemsem_", then the key's ASCII
// letters, then the SHA-1 of the key's UTF-8 in lower-case hex.
#define RDCP_INSTANCE_SEMAPHORE_KEY "BTSemap"
#define RDCP_INSTANCE_SEMAPHORE_NAME "qipc_systemsem_BTSemap667bf68daa680a6d5deae77e01626265d086fec4"

class InstanceLock
{
public:
    // Makes (or opens) the lock; it is not taken yet.
    InstanceLock();
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Takes the lock, waiting at most waitMs while another start holds it.
    // False when the wait ran out or no lock could be made: the start goes on
    // without it then.
    bool acquire(int waitMs);
    void release();

private:
#ifdef _WIN32
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
    bool m_held = false;
};
