// hold-module MODULE READY STOP [open]: loads MODULE as a host does (or, with "open", opens it as
// a program that scans plug-ins may: for reading, sharing reading only, so that it can be neither
// written nor deleted), writes the file READY, and holds it until the file STOP exists (at most
// two minutes).
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4 && !(argc == 5 && std::wcscmp(argv[4], L"open") == 0))
        return 2;
    const bool open = argc == 5;
    HMODULE module = nullptr;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (open)
        file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    else
        module = LoadLibraryW(argv[1]);
    if (module == nullptr && file == INVALID_HANDLE_VALUE)
        return 1;
    HANDLE ready =
        CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE)
        CloseHandle(ready);
    for (int i = 0; i < 1200 && GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
    if (module != nullptr)
        FreeLibrary(module);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return 0;
}
