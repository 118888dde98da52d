; The Windows installer: a per-user install (no administrator rights) into the user's local
; programs folder, a Start-menu shortcut, an entry in the user's list of installed programs, and
; an uninstaller that removes what was installed and, if the user asks for it, the app's data.
;
; A running Corvessa holds its files: neither the setup nor the uninstaller touches a file while
; it runs. That is any Corvessa of the user, from this folder or another: all of them use the same
; data. Both first ask the user to let them close it (OK) or to stop (Cancel). Closing is what
; the user does by closing the window: WM_CLOSE to every window of the shell, which ends its
; backend before it exits. They then wait until the program's files are free. In silent mode (/S)
; no question can be asked, and the answer is OK: a silent setup is how Corvessa is updated, and
; closing the window loses nothing the user would not lose by closing it. When Corvessa does not
; close (a window that no longer answers, a backend left running by a shell that was killed) the
; setup stops before it has changed anything, after a Retry/Cancel question (Cancel in silent
; mode): exit code 2.
;
; The uninstaller removes its entry from the user's list of installed programs only when every
; file it installed is gone. Otherwise it names the files that stayed, keeps the entry (so that
; it can be run again once they are free) and exits with code 2.
;
; The app's data lives outside the installation folder, in the user's local application-data
; folder under ${IDENTIFIER}: the logs (logs\) and the webview's profile (webview\: its storage,
; cache and cookies). The uninstaller asks whether to remove it, with No as the default; silent
; uninstalls keep it unless the command line has /REMOVEDATA:
;   uninstall.exe /S /REMOVEDATA
; The exit code of an uninstall is that of the copy of the uninstaller that does the work (the
; uninstaller copies itself to the temporary folder and runs that copy). A caller that needs it
; runs such a copy itself, with _?= and the installation folder as its last argument:
;   copy-of-uninstall.exe /S _?=C:\Users\...\AppData\Local\Programs\corvessa
;
; makensis defines (the build passes them):
;   APP_DEFINES   the app's include file, which packaging/windows/setup_defines.cmake writes from
;                 the build options, every value quoted for makensis. It defines:
;     PRODUCT       the lower-case product word, such as corvessa: the installation folder, the
;                   shortcut, the Uninstall key and the executable's name
;     TITLE         the name the installer shows, such as Corvessa
;     IDENTIFIER    the identifier that names the user's data folder, such as com.corvessa.app
;     VERSION       the product version, such as 2.4.2
;     SHELL_WINDOW_CLASS  the class of the shell's main window, named after the app
;                   (CorvessaWindow)
;     BACKEND_PROGRAM  the backend's entry inside backend\, without .exe, such as corvessa-backend
;     and the macros INSTALL_BACKEND_FILES, FOR_EACH_BACKEND_FILE and FOR_EACH_BACKEND_FOLDER:
;                   the backend's files, installed into backend\ one by one, and the folders
;                   between them; the uninstaller removes exactly these.
;   SHELL_EXE     the shell's executable, installed as ${PRODUCT}.exe
;   BACKEND_EXE   the demo backend's executable, when the include file names it
;   WEBVIEW2_LOADER_DLL  Microsoft's WebView2Loader.dll, installed beside the shell (optional)
;   ICON          the application icon (.ico)
;   OUTFILE       the installer to write

; The program is x64 only, and so is its installer (which also runs under a 64-bit-only Wine).
Target amd64-unicode
!ifndef APP_DEFINES
    !error "APP_DEFINES is not defined: the build passes the app's include file"
!endif
!include "${APP_DEFINES}"
; Every name is needed, and an empty one would point the setup's paths elsewhere: the data
; folder $LOCALAPPDATA\${IDENTIFIER} would be $LOCALAPPDATA itself.
!macro REQUIRE_NAME NAME
    !ifndef ${NAME}
        !error "${NAME} is not defined"
    !endif
    !if "${${NAME}}" == ""
        !error "${NAME} is empty"
    !endif
!macroend
!insertmacro REQUIRE_NAME PRODUCT
!insertmacro REQUIRE_NAME TITLE
!insertmacro REQUIRE_NAME IDENTIFIER
!insertmacro REQUIRE_NAME VERSION
!insertmacro REQUIRE_NAME SHELL_WINDOW_CLASS
!insertmacro REQUIRE_NAME BACKEND_PROGRAM
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

; How long the setup waits for a Corvessa it asked to close: polls, 250 ms apart.
!define CLOSE_WAIT_POLLS 80
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; The WebView2 runtime registers its version ("pv") under this client id: per machine in the
; 32-bit registry view (WOW6432Node on 64-bit Windows), per user in HKCU.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_BOOTSTRAPPER_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703"

Name "${TITLE}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

; The functions that deal with a running Corvessa, for the installer and, with the prefix "un.",
; for the uninstaller.
!macro RUNNING_INSTANCE_FUNCTIONS UN
; Leaves $0 at 1 when the file $1 exists and cannot be opened for writing: Windows refuses that
; for the executable file of a running program. Else 0.
Function ${UN}FileInUse
    StrCpy $0 0
    ${If} ${FileExists} "$1"
        ClearErrors
        FileOpen $2 "$1" a
        ${If} ${Errors}
            StrCpy $0 1
        ${Else}
            FileClose $2
        ${EndIf}
    ${EndIf}
FunctionEnd

; Leaves $0 at 1 while Corvessa runs: a window of the shell is open, or the shell's or the
; backend's executable in $INSTDIR is in use (which also covers a shell that has not opened its
; window yet, and a backend that outlived its shell). Else 0.
Function ${UN}CorvessaRunning
    FindWindow $0 "${SHELL_WINDOW_CLASS}"
    ${If} $0 <> 0
        StrCpy $0 1
        Return
    ${EndIf}
    StrCpy $1 "$INSTDIR\${PRODUCT}.exe"
    Call ${UN}FileInUse
    ${If} $0 == 0
        StrCpy $1 "$INSTDIR\backend\${BACKEND_PROGRAM}.exe"
        Call ${UN}FileInUse
    ${EndIf}
FunctionEnd

; Asks every window of the shell to close, as the user closing it would. A posted message: a
; window that does not answer cannot hold the setup up.
Function ${UN}CloseCorvessaWindows
    StrCpy $1 0
    ${Do}
        FindWindow $1 "${SHELL_WINDOW_CLASS}" "" 0 $1
        ${If} $1 = 0
            ${Break}
        ${EndIf}
        System::Call 'user32::PostMessageW(p r1, i ${WM_CLOSE}, p 0, p 0)'
    ${Loop}
FunctionEnd

; Returns once Corvessa does not run, closing it with the user's consent; aborts (exit code 2)
; when the user declines, or when it does not close and the user does not retry. $R9 names what
; is being done, for the questions.
Function ${UN}EnsureCorvessaClosed
    Call ${UN}CorvessaRunning
    ${If} $0 == 0
        Return
    ${EndIf}
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "${TITLE} is running.$\r$\n$\r$\nSelect OK to close it and go on with the $R9, or Cancel to stop." /SD IDOK IDOK close
    DetailPrint "${TITLE} is running; the $R9 was cancelled."
    Abort "${TITLE} is running; nothing was changed."
close:
    DetailPrint "Closing ${TITLE}."
    ${Do}
        StrCpy $R8 0
        ${Do}
            ; Asked again on every poll: a shell that was still starting has a window by now.
            Call ${UN}CloseCorvessaWindows
            Sleep 250
            Call ${UN}CorvessaRunning
            IntOp $R8 $R8 + 1
            ${If} $R8 >= ${CLOSE_WAIT_POLLS}
                ${Break}
            ${EndIf}
        ${LoopUntil} $0 == 0
        ${If} $0 == 0
            DetailPrint "${TITLE} has closed."
            Return
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${TITLE} did not close, or its files are still in use.$\r$\n$\r$\nClose it yourself, then select Retry; Cancel stops the $R9." /SD IDCANCEL IDRETRY retry
        DetailPrint "${TITLE} did not close; the $R9 was cancelled."
        Abort "${TITLE} did not close; nothing was changed."
retry:
    ${Loop}
FunctionEnd
!macroend
!insertmacro RUNNING_INSTANCE_FUNCTIONS ""
!insertmacro RUNNING_INSTANCE_FUNCTIONS "un."

; Leaves $0 at 1 when the WebView2 runtime is registered per machine or per user, else 0.
Function WebView2Installed
    StrCpy $0 0
    ReadRegStr $1 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
    ReadRegStr $2 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
    ${If} $1 != ""
    ${AndIf} $1 != "0.0.0.0"
        StrCpy $0 1
    ${ElseIf} $2 != ""
    ${AndIf} $2 != "0.0.0.0"
        StrCpy $0 1
    ${EndIf}
FunctionEnd

Section "${TITLE}"
    StrCpy $R9 "installation"
    Call EnsureCorvessaClosed
    SetOutPath "$INSTDIR"
    File "/oname=${PRODUCT}.exe" "${SHELL_EXE}"
!ifdef WEBVIEW2_LOADER_DLL
    File "/oname=WebView2Loader.dll" "${WEBVIEW2_LOADER_DLL}"
!endif
    !insertmacro INSTALL_BACKEND_FILES
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe" "" "$INSTDIR\${PRODUCT}.exe" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The program cannot show a window without the WebView2 runtime. When it is missing, Microsoft's
; bootstrapper is downloaded and run silently. A failure never stops the installation: the
; program then tells the user at start that the runtime is missing.
Section "WebView2 runtime"
    Call WebView2Installed
    ${If} $0 == 1
        DetailPrint "The WebView2 runtime is installed."
        Return
    ${EndIf}

    InitPluginsDir
    StrCpy $3 "$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe"
    DetailPrint "Downloading the WebView2 runtime's installer from ${WEBVIEW2_BOOTSTRAPPER_URL}"
    ; URLDownloadToFileW returns an HRESULT: 0 on success.
    System::Call 'urlmon::URLDownloadToFileW(p 0, w "${WEBVIEW2_BOOTSTRAPPER_URL}", w r3, i 0, p 0) i .r4'
    ${If} $4 != 0
        DetailPrint "The download failed (error $4)."
        MessageBox MB_OK|MB_ICONEXCLAMATION "The Microsoft Edge WebView2 runtime, which ${TITLE} needs to show its window, is not installed, and its installer could not be downloaded (error $4).$\r$\n$\r$\n${TITLE} will be installed anyway. Install the runtime from https://developer.microsoft.com/microsoft-edge/webview2/ before you start it." /SD IDOK
        Return
    ${EndIf}

    DetailPrint "Installing the WebView2 runtime."
    ClearErrors
    ExecWait '"$3" /silent /install' $5
    ${If} ${Errors}
    ${OrIf} $5 != 0
        DetailPrint "The WebView2 runtime's installer failed (exit code $5)."
        MessageBox MB_OK|MB_ICONEXCLAMATION "The Microsoft Edge WebView2 runtime, which ${TITLE} needs to show its window, could not be installed (exit code $5).$\r$\n$\r$\n${TITLE} will be installed anyway. Install the runtime from https://developer.microsoft.com/microsoft-edge/webview2/ before you start it." /SD IDOK
    ${EndIf}
    Delete "$3"
SectionEnd

; The uninstaller's steps for each of the backend's files and folders (relative to backend\).
!macro REMOVE_BACKEND_FILE FILE
    Delete "$INSTDIR\backend\${FILE}"
!macroend
!macro REMOVE_BACKEND_FOLDER FOLDER
    ; Only when empty: what the user put there stays.
    RMDir "$INSTDIR\backend\${FOLDER}"
!macroend
!macro BACKEND_FILE_LEFT FILE
    ${If} ${FileExists} "$INSTDIR\backend\${FILE}"
        StrCpy $0 "$0$INSTDIR\backend\${FILE}$\r$\n"
    ${EndIf}
!macroend

; Leaves in $0 the files the installer put in place that are still there, one per line; empty
; when all are gone. The uninstaller's own file does not count while it is what runs (started with
; _?= from the installation folder): its caller removes it. Before the uninstaller's file has been
; deleted, $1 is 0 and it does not count either.
Function un.LeftBehind
    StrCpy $0 ""
    ${If} ${FileExists} "$INSTDIR\${PRODUCT}.exe"
        StrCpy $0 "$0$INSTDIR\${PRODUCT}.exe$\r$\n"
    ${EndIf}
    ${If} ${FileExists} "$INSTDIR\WebView2Loader.dll"
        StrCpy $0 "$0$INSTDIR\WebView2Loader.dll$\r$\n"
    ${EndIf}
    !insertmacro FOR_EACH_BACKEND_FILE BACKEND_FILE_LEFT
    ${If} $1 == 1
    ${AndIf} ${FileExists} "$INSTDIR\uninstall.exe"
    ${AndIf} "$EXEPATH" != "$INSTDIR\uninstall.exe"
        StrCpy $0 "$0$INSTDIR\uninstall.exe$\r$\n"
    ${EndIf}
    ${If} ${FileExists} "$SMPROGRAMS\${PRODUCT}.lnk"
        StrCpy $0 "$0$SMPROGRAMS\${PRODUCT}.lnk$\r$\n"
    ${EndIf}
FunctionEnd

; The app's data: removed when the command line has /REMOVEDATA or the user says Yes; kept by
; default, and in silent mode without /REMOVEDATA.
Function un.RemoveAppData
    StrCpy $R0 "$LOCALAPPDATA\${IDENTIFIER}"
    ${IfNot} ${FileExists} "$R0\logs\*.*"
    ${AndIfNot} ${FileExists} "$R0\webview\*.*"
        Return
    ${EndIf}
    ${un.GetParameters} $R1
    ClearErrors
    ${un.GetOptions} $R1 "/REMOVEDATA" $R2
    ${If} ${Errors}
        MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Do you also want to remove your ${TITLE} data: its logs and the web data it keeps (storage, cache and cookies of its pages)?$\r$\n$\r$\n$R0" /SD IDNO IDYES remove
        DetailPrint "Kept ${TITLE}'s data in $R0"
        Return
    ${EndIf}
remove:
    RMDir /r "$R0\logs"
    RMDir /r "$R0\webview"
    ; Only when empty: anything else in it stays.
    RMDir "$R0"
    ${If} ${FileExists} "$R0\logs\*.*"
    ${OrIf} ${FileExists} "$R0\webview\*.*"
        DetailPrint "Some of ${TITLE}'s data could not be removed from $R0"
        MessageBox MB_OK|MB_ICONEXCLAMATION "Some of ${TITLE}'s data could not be removed from$\r$\n$R0" /SD IDOK
        SetErrorLevel 2
    ${Else}
        DetailPrint "Removed ${TITLE}'s data from $R0"
    ${EndIf}
FunctionEnd

; Removes exactly what the installer put in place, then, if asked to, the app's data. Folders go
; only when empty: a backend\ folder or files that were there before, or that the user put there,
; stay.
Section "Uninstall"
    StrCpy $R9 "uninstallation"
    Call un.EnsureCorvessaClosed
    Delete "$INSTDIR\${PRODUCT}.exe"
    Delete "$INSTDIR\WebView2Loader.dll"
    !insertmacro FOR_EACH_BACKEND_FILE REMOVE_BACKEND_FILE
    !insertmacro FOR_EACH_BACKEND_FOLDER REMOVE_BACKEND_FOLDER
    RMDir "$INSTDIR\backend"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    ; The uninstaller goes last, and only when everything else has gone: the entry that stays
    ; behind a file still in use runs it again.
    StrCpy $1 0
    Call un.LeftBehind
    ${If} $0 == ""
        Delete "$INSTDIR\uninstall.exe"
        ; Only when empty: files that the user put there stay.
        RMDir "$INSTDIR"
        StrCpy $1 1
        Call un.LeftBehind
    ${EndIf}
    ${If} $0 != ""
        DetailPrint "These files could not be removed:$\r$\n$0"
        MessageBox MB_OK|MB_ICONSTOP "These files of ${TITLE} could not be removed:$\r$\n$\r$\n$0$\r$\n${TITLE} stays in the list of installed programs. Close what uses these files, then uninstall it again." /SD IDOK
        ; The data stays with a program that is still partly installed.
        SetErrorLevel 2
        Return
    ${EndIf}
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    Call un.RemoveAppData
SectionEnd
