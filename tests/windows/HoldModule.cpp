// hold-module MODULE READY STOP: loads MODULE as a host does, writes the file READY, and keeps
// the module loaded until the file STOP exists (at most two minutes).
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
        return 2;
    HMODULE module = LoadLibraryW(argv[1]);
    if (module == nullptr)
        return 1;
    HANDLE ready =
        CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE)
        CloseHandle(ready);
    for (int i = 0; i < 1200 && GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
    FreeLibrary(module);
    return 0;
}
