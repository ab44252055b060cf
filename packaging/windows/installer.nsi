; The Windows installer: puts Nimbrale.vst3 into the common VST3 folder, where every Windows host
; looks, after showing the licence; registers an uninstaller in the system's list of programs.
; makensis -DVERSION=1.0.0 -DBUNDLE=<staged Nimbrale.vst3> -DLICENSE=<LICENSE> -DOUTFILE=<exe> installer.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"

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

Section "Nimbrale VST3"
    SetShellVarContext all
    ; A bundle left by an earlier version goes first: nothing of it may linger beside the new one.
    RMDir /r "$COMMONFILES64\VST3\${PRODUCT}.vst3"
    SetOutPath "$COMMONFILES64\VST3"
    File /r "${BUNDLE}"

    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} (VST3)"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "https://quillmoth.example"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$COMMONFILES64\VST3\${PRODUCT}.vst3"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    RMDir /r "$COMMONFILES64\VST3\${PRODUCT}.vst3"
    ; The common VST3 folder stays when other plug-ins are in it (RMDir without /r removes only an
    ; empty folder).
    RMDir "$COMMONFILES64\VST3"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${COMPANY}"
SectionEnd
