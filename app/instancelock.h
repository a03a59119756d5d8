#pragma once

// Serialises the single-instance check between starts of one user: probe the
// local server, and take its name when nobody answers. Only this user can make
// or hold the lock, so another user can never keep a start waiting; the wait is
// bounded too, so a copy of ours that hangs while holding it cannot either.
// Windows: the session-local named semaphore "BTSemap". Elsewhere: a file lock
// in a folder only this user can write to (the runtime folder, else the cache
// folder of the local server).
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
