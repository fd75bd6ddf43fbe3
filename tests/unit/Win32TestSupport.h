// What the tests of the Win32 services share.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>

#include <windows.h>

namespace Tarnwick::Test {

// How long a test waits for what the system does before it gives up.
inline constexpr auto Win32PatientWait = std::chrono::seconds(60);
inline constexpr DWORD Win32PollIntervalMs = 20;

// Runs the thread's messages until Done holds or Win32PatientWait has passed;
// false when it did not come to hold. Done is tested after every message and
// at least every poll interval, for conditions that no message announces.
template <typename TCondition> bool PumpMessagesUntil(const TCondition& Done)
{
    const auto Deadline = std::chrono::steady_clock::now() + Win32PatientWait;
    while (!Done()) {
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
        if (Left.count() <= 0)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min(Win32PollIntervalMs, static_cast<DWORD>(Left.count())),
                                  QS_ALLINPUT);
        MSG Message;
        while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&Message);
            DispatchMessageW(&Message);
        }
    }
    return true;
}

// Sets the decimal separator of the user's locale settings (in the private
// prefix of the test run) for its lifetime, then puts the former one back.
class TUserDecimalSeparator {
public:
    explicit TUserDecimalSeparator(const wchar_t* Separator)
    {
        wchar_t Former[8] = {};
        if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, Former, 8) > 0)
            FFormer = Former;
        Set = SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, Separator) != FALSE;
    }
    ~TUserDecimalSeparator()
    {
        if (Set && !FFormer.empty())
            SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, FFormer.c_str());
    }
    TUserDecimalSeparator(const TUserDecimalSeparator&) = delete;
    TUserDecimalSeparator& operator=(const TUserDecimalSeparator&) = delete;

    bool Set = false;

private:
    std::wstring FFormer;
};

} // namespace Tarnwick::Test
