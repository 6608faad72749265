; The per-user installer of the Windows program.
;
; build_installer.py runs makensis with the facts this script uses defined on its command line
; (product name, version, identifier, maker, home page, the files to pack). The installer needs no
; administrator rights: everything goes below the user's own folders and registry hive.
;   setup.exe [/S]                       install (silently with /S); exit code 2: installed,
;                                        but the shortcut lacks the application identifier
;   Uninstall.exe [/S]                   remove everything it installed; the web view's
;                                        profile under %LOCALAPPDATA%\<identifier> stays

; The program is x86-64; so is its installer, which then needs no 32-bit subsystem.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define TOAST_KEY "Software\Classes\AppUserModelId\${IDENTIFIER}"

Name "${PRODUCT_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
BrandingText "${PRODUCT_NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT_NAME} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COPYRIGHT}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM_NAME}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the fallback when the user's is neither of them.
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "English"

LangString ShortcutComment ${LANG_GERMAN} "${PRODUCT_NAME} starten"
LangString ShortcutComment ${LANG_ENGLISH} "Start ${PRODUCT_NAME}"

Function .onInit
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section "Install"
    SetOutPath "$INSTDIR"
    File "/oname=${PROGRAM_NAME}" "${PROGRAM}"
    File "/oname=WebView2Loader.dll" "${LOADER}"
    File "/oname=${ICON_NAME}" "${TOAST_ICON}"
    File "/oname=LICENSE.txt" "${LICENSE}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${PRODUCT_NAME}.lnk" "$INSTDIR\${PROGRAM_NAME}" "" \
        "$INSTDIR\${PROGRAM_NAME}" 0 SW_SHOWNORMAL "" "$(ShortcutComment)"
    ; The shortcut carries the program's AppUserModelID (System.AppUserModel.ID), so that the
    ; pinned shortcut and the running program are one taskbar button. The tool has the
    ; identifier compiled in from the same source as the program and is not installed. Where it
    ; fails the shortcut still starts the program, and the installer ends with exit code 2.
    InitPluginsDir
    File "/oname=$PLUGINSDIR\shortcut-id.exe" "${SHORTCUT_TOOL}"
    ClearErrors
    StrCpy $0 ""
    ExecWait '"$PLUGINSDIR\shortcut-id.exe" "$SMPROGRAMS\${PRODUCT_NAME}.lnk"' $0
    StrCmp $0 "0" shortcut_id_done
        DetailPrint "The shortcut has no application identifier ($0)."
        SetErrorLevel 2
    shortcut_id_done:
    Delete "$PLUGINSDIR\shortcut-id.exe"

    ; What the notification centre shows for the program's identifier: its name and icon.
    WriteRegStr HKCU "${TOAST_KEY}" "DisplayName" "${PRODUCT_NAME}"
    WriteRegStr HKCU "${TOAST_KEY}" "IconUri" "$INSTDIR\${ICON_NAME}"

    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM_NAME},0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
    Delete "$INSTDIR\${PROGRAM_NAME}"
    Delete "$INSTDIR\WebView2Loader.dll"
    Delete "$INSTDIR\${ICON_NAME}"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\Uninstall.exe"
    ; Only when empty: files the user put there stay, and so does the folder holding them.
    RMDir "$INSTDIR"
    RMDir "$LOCALAPPDATA\Programs"

    DeleteRegKey HKCU "${TOAST_KEY}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
