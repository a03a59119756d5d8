#pragma once

// A few checks for the Windows test programs, which run under Wine on the
// build machine and link nothing but Win32 and the standard library. Each
// CHECK prints one line; main returns the number of failed checks.

#include <cstdio>
#include <string>
#include <vector>

namespace wintest {

inline int &failures()
{
    static int n = 0;
    return n;
}

inline bool check(bool ok, const char *what, const char *file, int line)
{
    if (!ok) {
        ++failures();
        std::printf("FAIL %s (%s:%d)\n", what, file, line);
    }
    return ok;
}

// One named group of checks: its result line is printed when it ends.
struct Case
{
    explicit Case(const char *name)
        : m_name(name)
        , m_before(failures())
    { }
    ~Case()
    {
        std::printf("%s %s\n", failures() == m_before ? "PASS" : "FAIL", m_name);
        std::fflush(stdout);
    }
    const char *m_name;
    int m_before;
};

inline int finish()
{
    std::printf("%s: %d failed check(s)\n", failures() ? "FAILED" : "OK", failures());
    return failures() ? 1 : 0;
}

inline std::string narrow(const std::wstring &s)
{
    return std::string(s.begin(), s.end());
}

} // namespace wintest

#define CHECK(cond) wintest::check(static_cast<bool>(cond), #cond, __FILE__, __LINE__)
// Prints both sides when they differ.
#define CHECK_EQ(a, b)                                                                                       \
    do {                                                                                                     \
        const auto &a_ = (a);                                                                                \
        const auto &b_ = (b);                                                                                \
        if (!wintest::check(a_ == b_, #a " == " #b, __FILE__, __LINE__))                                     \
            std::printf(                                                                                     \
                "     got %lld, expected %lld\n", static_cast<long long>(a_), static_cast<long long>(b_));   \
    } while (0)
