// New windows as new processes of the app on Windows. The running instance's
// proof is a random key naming an event object that the instance holds open:
// only a process that was told the key can find the object, and it exists
// only while that instance runs.
#include "shared/system/InstanceLaunch.h"

#include <windows.h>

#include <bcrypt.h>

#include <cstdio>

#include "shared/exe/ExeUtils.h"
#include "shared/system/SysUtils.h"
#include "shared/text/Utf8.h"

namespace Tarnwick::Shared {
namespace {

constexpr std::size_t KeyBytes = 16;

struct TOwnKey {
    std::string Proof;
    HANDLE Event = nullptr;
};

TOwnKey& OwnKey()
{
    static TOwnKey key;
    return key;
}

std::wstring EventName(const std::string& appId, const std::string& key)
{
    return L"Local\\twk-window-" + Utf8::ToWide(key) + L"-" + Utf8::ToWide(appId);
}

std::string RandomKey()
{
    unsigned char bytes[KeyBytes];
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return {};
    std::string key;
    char pair[3];
    for (unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        key += pair;
    }
    return key;
}

bool IsHexKey(const std::string& key)
{
    return key.size() == 2 * KeyBytes && key.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// One argument quoted by the rules the C runtime parses command lines with.
std::wstring QuoteArgument(const std::wstring& argument)
{
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

} // namespace

const char* const NewWindowKeyVariable = "TWK_NEW_WINDOW_KEY";

std::string NewWindowProof(const std::string& appId)
{
    TOwnKey& own = OwnKey();
    if (!own.Proof.empty())
        return own.Proof;
    const std::string key = RandomKey();
    if (key.empty())
        return {};
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, EventName(appId, key).c_str());
    if (!event || GetLastError() == ERROR_ALREADY_EXISTS) {
        if (event)
            CloseHandle(event);
        return {};
    }
    own.Event = event;
    own.Proof = std::to_string(GetCurrentProcessId()) + ":" + key;
    return own.Proof;
}

bool LaunchNewWindow(const std::string& appId, const std::string& uri)
{
    const std::wstring program = TExeUtils::GetOwnExePath().wstring();
    std::wstring commandLine =
        QuoteArgument(program) + L" " + QuoteArgument(Utf8::ToWide(appId)) + L" " + QuoteArgument(Utf8::ToWide(uri));
    // The child inherits the proof through the environment, which holds it
    // only for the moment of the start.
    const std::string proof = NewWindowProof(appId);
    if (!proof.empty())
        TSysUtils::SetEnvVariable(NewWindowKeyVariable, proof);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &process);
    TSysUtils::UnsetEnvVariable(NewWindowKeyVariable);
    if (started) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    return started;
}

bool TakeNewWindowProof(const std::string& appId)
{
    wchar_t buffer[128] = {};
    const DWORD length = GetEnvironmentVariableW(Utf8::ToWide(NewWindowKeyVariable).c_str(), buffer, 128);
    TSysUtils::UnsetEnvVariable(NewWindowKeyVariable);
    if (length == 0 || length >= 128)
        return false;
    const std::string proof = Utf8::FromWide(buffer);
    const std::size_t colon = proof.find(':');
    if (colon == std::string::npos || !IsHexKey(proof.substr(colon + 1)))
        return false;
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, EventName(appId, proof.substr(colon + 1)).c_str());
    if (!event)
        return false;
    CloseHandle(event);
    return true;
}

void RemoveNewWindowKey()
{
    TOwnKey& own = OwnKey();
    if (own.Event)
        CloseHandle(own.Event);
    own = {};
}

} // namespace Tarnwick::Shared
