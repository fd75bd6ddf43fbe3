/* A small Windows program carrying the runtime's resources (icon group
 * "MAINICON" and the version block). Run under Wine after its resources were
 * rewritten, it prints what the system's own services read back from its
 * file, one "key=value" line each, so the tests can compare them:
 *   icon=loaded|missing        LoadImage of "MAINICON" from the module
 *   <Field>=<value>            VerQueryValue of each string of the first
 *                              translation that GetFileVersionInfo gives
 * With "--resources FILE" it lists instead every resource of FILE loaded as
 * a data-only module, as the system's find/load/lock services give it:
 *   resource=<type>/<name>/<language>=<bytes in hexadecimal>
 */
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

static const wchar_t* const Fields[] = {
    L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright", L"LegalTrademarks",
    L"OriginalFilename", L"ProgramID", L"ProductName", L"ProductVersion", L"Comments",
};

static void PrintUtf8Text(const wchar_t* text)
{
    char utf8[1024];
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
    printf("%s", utf8);
}

static void PrintUtf8(const wchar_t* key, const wchar_t* value)
{
    char keyText[256], valueText[2048];
    WideCharToMultiByte(CP_UTF8, 0, key, -1, keyText, sizeof keyText, NULL, NULL);
    WideCharToMultiByte(CP_UTF8, 0, value, -1, valueText, sizeof valueText, NULL, NULL);
    printf("%s=%s\n", keyText, valueText);
}

static void PrintId(LPCWSTR id)
{
    if (IS_INTRESOURCE(id))
        printf("%u", (unsigned)(ULONG_PTR)id);
    else
        PrintUtf8Text(id);
}

static BOOL CALLBACK PrintLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param)
{
    HRSRC found = FindResourceExW(module, type, name, language);
    HGLOBAL loaded = found ? LoadResource(module, found) : NULL;
    const unsigned char* bytes = loaded ? (const unsigned char*)LockResource(loaded) : NULL;
    const DWORD size = bytes ? SizeofResource(module, found) : 0;
    (void)param;
    printf("resource=");
    PrintId(type);
    printf("/");
    PrintId(name);
    printf("/%u=", language);
    for (DWORD i = 0; i < size; ++i)
        printf("%02x", bytes[i]);
    printf(bytes ? "\n" : "unreadable\n");
    return TRUE;
}

static BOOL CALLBACK PrintName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param)
{
    return EnumResourceLanguagesW(module, type, name, PrintLanguage, param);
}

static BOOL CALLBACK PrintType(HMODULE module, LPWSTR type, LONG_PTR param)
{
    return EnumResourceNamesW(module, type, PrintName, param);
}

static int PrintResources(const wchar_t* target)
{
    HMODULE module = LoadLibraryExW(target, NULL, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        printf("module=unloadable\n");
        return 1;
    }
    EnumResourceTypesW(module, PrintType, 0);
    FreeLibrary(module);
    fflush(stdout);
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc == 3 && wcscmp(argv[1], L"--resources") == 0)
        return PrintResources(argv[2]);

    wchar_t path[MAX_PATH];
    const wchar_t* target = argc > 1 ? argv[1] : path;
    GetModuleFileNameW(NULL, path, MAX_PATH);

    HMODULE module = argc > 1 ? LoadLibraryExW(target, NULL, LOAD_LIBRARY_AS_DATAFILE) : GetModuleHandleW(NULL);
    HANDLE icon = module ? LoadImageW(module, L"MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE) : NULL;
    printf("icon=%s\n", icon ? "loaded" : "missing");

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(target, &ignored);
    if (size == 0) {
        printf("version=missing\n");
        return 0;
    }
    void* block = HeapAlloc(GetProcessHeap(), 0, size);
    WORD* translation = NULL;
    UINT length = 0;
    if (!GetFileVersionInfoW(target, 0, size, block) ||
        !VerQueryValueW(block, L"\\VarFileInfo\\Translation", (void**)&translation, &length) || length < 4) {
        printf("version=unreadable\n");
        return 0;
    }
    for (size_t i = 0; i < sizeof Fields / sizeof Fields[0]; ++i) {
        wchar_t query[128];
        wchar_t* value = NULL;
        UINT chars = 0;
        swprintf(query, 128, L"\\StringFileInfo\\%04X%04X\\%ls", translation[0], translation[1], Fields[i]);
        if (VerQueryValueW(block, query, (void**)&value, &chars))
            PrintUtf8(Fields[i], value);
    }
    fflush(stdout);
    return 0;
}
