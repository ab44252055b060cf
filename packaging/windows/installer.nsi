; The Windows installer: puts Nimbrale.vst3 into the common VST3 folder, where every Windows host
; looks, after showing the licence; registers an uninstaller in the system's list of programs.
; makensis -DVERSION=1.0.0 -DBUNDLE=<staged Nimbrale.vst3> -DLICENSE=<LICENSE> -DOUTFILE=<exe> installer.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Nimbrale"
!define COMPANY "Quillmoth"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${COMPANY} ${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; The uninstaller lives apart from the plug-in: hosts scan the VST3 folder.
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!define BUNDLE_DIR "$COMMONFILES64\VST3\${PRODUCT}.vst3"
!define MODULE_FILE "${BUNDLE_DIR}\Contents\x86_64-win\${PRODUCT}.vst3"

; A module that a host has loaded cannot be removed or replaced, nor can a file of the bundle that
; a program holds open without delete sharing (as a scanner may hold moduleinfo.json). Every file
; is tested before any is deleted, and the module, which a host holds by loading it rather than by
; an open file, is deleted first. Interactively, the user is asked to close the program and try
; again; silently, or when the user gives up, nothing is changed and the program ends with exit
; code 2. Either way the files and the list of programs agree.
Var HeldFile

; Locate's callback, for each file of the bundle ($R9): opening it for deletion, with every
; sharing allowed, is refused exactly where a program holds it without delete sharing.
!macro TestHeld UN
Function ${UN}TestHeld
    ; DELETE access; share read, write and delete; OPEN_EXISTING
    System::Call 'kernel32::CreateFileW(w R9, i 0x00010000, i 7, p 0, i 3, i 0x80, p 0) p.r0'
    StrCmp $0 -1 held
    System::Call 'kernel32::CloseHandle(p r0)'
    Push ""
    Return
  held:
    StrCpy $HeldFile $R9
    Push "StopLocate"
FunctionEnd
!macroend
!insertmacro TestHeld ""
!insertmacro TestHeld "un."

!macro ReleaseModule UN
Function ${UN}ReleaseModule
    retry:
        IfFileExists "${BUNDLE_DIR}\*.*" 0 released
        StrCpy $HeldFile ""
        ${Locate} "${BUNDLE_DIR}" "/L=F /M=*.*" "${UN}TestHeld"
        StrCmp $HeldFile "" 0 in_use
        ClearErrors
        IfFileExists "${MODULE_FILE}" 0 removed
        Delete "${MODULE_FILE}"
        IfErrors in_use
    removed:
        ; The rest was tested just now; what a program opens in the meantime goes at the next
        ; start of Windows (the plug-in itself is already gone with its module).
        ClearErrors
        RMDir /r /REBOOTOK "${BUNDLE_DIR}"
    released:
        Return
    in_use:
        StrCmp $HeldFile "" +2
            DetailPrint "$HeldFile is held open by a program."
        IfSilent give_up
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "${PRODUCT} is in use by a program (a music host, or one that scans plug-ins?).$\r$\nClose it, then choose Retry." \
            IDRETRY retry
    give_up:
        SetErrorLevel 2
        Abort "${BUNDLE_DIR} is in use: nothing was changed."
FunctionEnd
!macroend
!insertmacro ReleaseModule ""
!insertmacro ReleaseModule "un."

Var Vst3FolderIsOurs

Section "Nimbrale VST3"
    SetShellVarContext all
    ; Whether the common VST3 folder is the installer's to remove: it is when this installer (or
    ; the one it upgrades) created it.
    StrCpy $Vst3FolderIsOurs 0
    ClearErrors
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "CreatedVst3Folder"
    IfErrors +2
        StrCpy $Vst3FolderIsOurs $0
    IfFileExists "$COMMONFILES64\VST3\*.*" +2
        StrCpy $Vst3FolderIsOurs 1
    ; A bundle left by an earlier version goes first: nothing of it may linger beside the new one.
    Call ReleaseModule
    SetOutPath "$COMMONFILES64\VST3"
    ClearErrors
    File /r "${BUNDLE}"
    IfErrors 0 copied
        DetailPrint "The plug-in could not be written into $COMMONFILES64\VST3."
        RMDir /r /REBOOTOK "${BUNDLE_DIR}"
        ; No plug-in is left, so none is listed: an earlier version's entry and uninstaller go too.
        DeleteRegKey HKLM "${UNINSTALL_KEY}"
        Delete "$INSTDIR\uninstall.exe"
        RMDir "$INSTDIR"
        RMDir "$PROGRAMFILES64\${COMPANY}"
        SetErrorLevel 2
        Abort
    copied:

    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} (VST3)"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "https://quillmoth.example"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "${BUNDLE_DIR}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "CreatedVst3Folder" $Vst3FolderIsOurs
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    ; The module first: while a host holds it, the uninstall changes nothing.
    Call un.ReleaseModule
    ; The common VST3 folder goes only where the installer created it, and only when empty
    ; (RMDir without /r removes only an empty folder).
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "CreatedVst3Folder"
    StrCmp $0 1 0 +2
        RMDir "$COMMONFILES64\VST3"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${COMPANY}"
SectionEnd
