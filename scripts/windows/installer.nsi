; The Windows installer of Velmora: for the user alone (no administrator rights) into
; %LOCALAPPDATA%\Programs\Velmora, with a Start menu entry and an uninstaller in Apps.
; scripts/build-windows.sh runs makensis with these defines:
;   VELMORA_VERSION       the version shown in Apps
;   VELMORA_FILES         an include file with the macros VelmoraInstallFiles and
;                         VelmoraRemoveFiles: the program files to pack and to remove
;   VELMORA_MAIN_PROGRAM  the file the Start menu entry starts
;   VELMORA_LICENSE       the licence text shown on the licence page (LICENSE.txt)
;   VELMORA_OUTFILE       where the installer is written
Unicode true
; wine here runs no 32-bit programs, and Velmora is a 64-bit program anyway.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "${VELMORA_FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora"

Name "Velmora"
OutFile "${VELMORA_OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Velmora"
ShowInstDetails show
ShowUninstDetails show

; The language of the system's own, English otherwise.
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\SimpChinese.nlf"
LangString RemoveDataText ${LANG_ENGLISH} "Also remove the settings (config.ini) and the logs"
LangString RemoveDataText ${LANG_SIMPCHINESE} "同时删除设置 (config.ini) 和日志"

; The licence only informs (it asks nothing of the user), so its page goes on with "Next".
LicenseData "${VELMORA_LICENSE}"
LicenseText "" "$(^NextBtn)"

Page license
Page directory
Page instfiles
UninstPage components
UninstPage instfiles

Function .onInit
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section "Velmora"
    SetOutPath "$INSTDIR"
    !insertmacro VelmoraInstallFiles
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Velmora.lnk" "$INSTDIR\${VELMORA_MAIN_PROGRAM}"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Velmora"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VELMORA_VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\${VELMORA_MAIN_PROGRAM}$\""
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The programs, the menu entry, the folder context-menu entries the launcher wrote and the
; entry in Apps always go.
Section "-un.Programs"
    !insertmacro VelmoraRemoveFiles
    Delete "$INSTDIR\uninstall.exe"
    Delete "$SMPROGRAMS\Velmora.lnk"
    DeleteRegKey HKCU "Software\Classes\Directory\shell\velmora"
    DeleteRegKey HKCU "Software\Classes\Directory\Background\shell\velmora"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Settings and logs stay unless the box is ticked: a silent uninstall keeps them.
Section /o "un.$(RemoveDataText)"
    Delete "$INSTDIR\config.ini"
    Delete "$INSTDIR\log.txt"
    Delete "$INSTDIR\log(*).txt"
    Delete "$APPDATA\Velmora\config.ini"
    RMDir "$APPDATA\Velmora"
    Delete "$LOCALAPPDATA\Velmora\log.txt"
    Delete "$LOCALAPPDATA\Velmora\log(*).txt"
    RMDir "$LOCALAPPDATA\Velmora"
SectionEnd

; Only when empty: kept settings and logs keep their folder.
Section "-un.Folder"
    RMDir "$INSTDIR"
SectionEnd
