/* The least a Windows program does to ask the user something: one message
   box, shown at once (the baseline of wine-startup-bench). */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    return MessageBoxW(NULL, L"Do you want to go on?", L"Bare", MB_OKCANCEL | MB_ICONQUESTION) == IDOK ? 0 : 1;
}
