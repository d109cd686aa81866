; Tavrin's Windows installer: a per-user install of Tavrin.exe and what lies beside it into
; %LOCALAPPDATA%\Programs\Tavrin, which needs no administrator. Tavrin writes its trace file
; DuzEvi.txt beside the executable, so the folder must be one the user may write to.
;
; Built by installer/CMakeLists.txt, which passes:
;   VERSION   the project's version number (major.minor.patch)
;   APP_DIR   the folder that holds the files to install (the tree's app/ folder)
;   ICON      the program's icon
;   OUTFILE   the installer to write
;
; The uninstaller removes the files listed below, its Start menu shortcut and its entry in the list of
; installed programs. It never removes a disk image (.bpd) the user saved, in the program's folder or
; elsewhere, nor the remembered port (HKCU\Software\Velmarsh\Tavrin\Settings, where only the value
; InstallLanguage, written by the installer, goes): the folder itself goes
; only when nothing else is left in it. When a file of the program cannot be removed, the uninstaller,
; the shortcut and the entry stay, so that the user can uninstall again.
;
; A running Tavrin holds its files (Tavrin.exe, TELO32.dll, the language package in use). It announces
; itself with the mutex Local\Tavrin.Running (app/startup.h). While that exists, the installer and the
; uninstaller change nothing: they ask the user to close Tavrin (Retry / Cancel), when they start and
; again just before they write or remove anything; silent (/S), they end at once with exit code 2.
;
; Exit codes: 0 done; 1 the user cancelled; 2 stopped: Tavrin runs (nothing was changed), or a file
; could not be written or removed. Started as Uninstall.exe, the uninstaller hands over to a copy of
; itself in the temporary folder and ends at once with 0 (NSIS's way of removing an uninstaller). The
; entry's QuietUninstallString runs it in place ("_?=" the folder), so that its exit code is the
; uninstall's own; a copy started at its end removes Uninstall.exe and the folder once it has ended.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!ifndef VERSION | APP_DIR | ICON | OUTFILE
  !error "VERSION, APP_DIR, ICON and OUTFILE must be defined"
!endif

!define PRODUCT "Tavrin"
!define PUBLISHER "Velmarsh"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrin"
!define UNINSTALLER "Uninstall.exe"
; Beside the remembered port: the language the installer spoke (a LANGID), in which Tavrin's first
; start opens while no language has been chosen in the panel (app/first_language.h spells the same).
!define SETTINGS_KEY "Software\Velmarsh\Tavrin\Settings"
!define INSTALL_LANGUAGE_VALUE "InstallLanguage"
!define DRIVER_URL "https://ftdichip.com/drivers/vcp-drivers/"
; The name a running Tavrin gives its mutex; app/startup_win32.cpp spells the same.
!define RUNNING_MUTEX "Local\Tavrin.Running"
!define SYNCHRONIZE 0x00100000
!define ERROR_ACCESS_DENIED 5
!define EXIT_CANCELLED 1
!define EXIT_NOT_DONE 2

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tavrin"
ShowInstDetails show
ShowUninstDetails show
; A file that cannot be written stops the install (Retry / Cancel; silent: exit code 2) instead of
; being skipped, which would leave an old file behind an install that reports success.
AllowSkipFiles off
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

; The language the installer spoke is kept in the program's own uninstall entry, so that the
; uninstaller speaks it too and nothing of it outlives the uninstall.
!define MUI_LANGDLL_REGISTRY_ROOT "HKCU"
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "Installer Language"

!insertmacro MUI_PAGE_WELCOME
; Install, the folder page's button, is the last moment before files are written.
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE TavrinClosed
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES

; The last page says where the cable's own USB driver comes from: it is FTDI's, not ours to ship.
!define MUI_FINISHPAGE_TITLE_3LINES
!define MUI_FINISHPAGE_TEXT "$(DriverNote)"
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_LINK "$(DriverLink)"
!define MUI_FINISHPAGE_LINK_LOCATION "${DRIVER_URL}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Tavrin.exe"
!define MUI_FINISHPAGE_RUN_NOTCHECKED
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!insertmacro MUI_PAGE_FINISH

!define MUI_PAGE_CUSTOMFUNCTION_LEAVE un.TavrinClosed
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one spoken when the system's is none of the four.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Dutch"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "German"

LangString DriverNote ${LANG_ENGLISH} "Tavrin is installed.$\r$\n$\r$\nThe knitting machine's USB cable needs FTDI's USB driver. If Windows did not install it when you plugged in the cable, get it from FTDI's VCP drivers page (ftdichip.com, the link below) and install it before you start Tavrin."
LangString DriverNote ${LANG_DUTCH} "Tavrin is geïnstalleerd.$\r$\n$\r$\nDe USB-kabel van de breimachine heeft het USB-stuurprogramma van FTDI nodig. Heeft Windows het niet geïnstalleerd toen u de kabel aansloot, haal het dan van de pagina VCP drivers van FTDI (ftdichip.com, de koppeling hieronder) en installeer het voordat u Tavrin start."
LangString DriverNote ${LANG_FRENCH} "Tavrin est installé.$\r$\n$\r$\nLe câble USB de la machine à tricoter a besoin du pilote USB de FTDI. Si Windows ne l'a pas installé quand vous avez branché le câble, téléchargez-le depuis la page VCP drivers de FTDI (ftdichip.com, le lien ci-dessous) et installez-le avant de démarrer Tavrin."
LangString DriverNote ${LANG_GERMAN} "Tavrin ist installiert.$\r$\n$\r$\nDas USB-Kabel der Strickmaschine braucht den USB-Treiber von FTDI. Hat Windows ihn beim Anschließen des Kabels nicht installiert, laden Sie ihn von der Seite VCP drivers von FTDI (ftdichip.com, der Link unten) und installieren Sie ihn, bevor Sie Tavrin starten."

LangString DriverLink ${LANG_ENGLISH} "${DRIVER_URL}"
LangString DriverLink ${LANG_DUTCH} "${DRIVER_URL}"
LangString DriverLink ${LANG_FRENCH} "${DRIVER_URL}"
LangString DriverLink ${LANG_GERMAN} "${DRIVER_URL}"

LangString InstallWhileRunning ${LANG_ENGLISH} "Tavrin is running. Setup cannot replace Tavrin's files while it is open.$\r$\n$\r$\nSwitch the drive off, close Tavrin, then click Retry. Click Cancel to quit Setup without changing anything."
LangString InstallWhileRunning ${LANG_DUTCH} "Tavrin is geopend. Setup kan de bestanden van Tavrin niet vervangen zolang het programma open is.$\r$\n$\r$\nZet het station uit, sluit Tavrin en klik dan op Opnieuw. Klik op Annuleren om Setup te sluiten zonder iets te wijzigen."
LangString InstallWhileRunning ${LANG_FRENCH} "Tavrin est ouvert. Le programme d'installation ne peut pas remplacer les fichiers de Tavrin tant que celui-ci reste ouvert.$\r$\n$\r$\nÉteignez le lecteur, fermez Tavrin, puis cliquez sur Réessayer. Cliquez sur Annuler pour quitter l'installation sans rien modifier."
LangString InstallWhileRunning ${LANG_GERMAN} "Tavrin ist geöffnet. Solange Tavrin läuft, kann das Installationsprogramm die Dateien von Tavrin nicht ersetzen.$\r$\n$\r$\nSchalten Sie das Laufwerk aus, schließen Sie Tavrin und klicken Sie dann auf Wiederholen. Klicken Sie auf Abbrechen, um die Installation zu beenden, ohne etwas zu ändern."

LangString UninstallWhileRunning ${LANG_ENGLISH} "Tavrin is running. Its files cannot be removed while it is open.$\r$\n$\r$\nSwitch the drive off, close Tavrin, then click Retry. Click Cancel to quit without removing anything."
LangString UninstallWhileRunning ${LANG_DUTCH} "Tavrin is geopend. De bestanden van Tavrin kunnen niet worden verwijderd zolang het programma open is.$\r$\n$\r$\nZet het station uit, sluit Tavrin en klik dan op Opnieuw. Klik op Annuleren om te stoppen zonder iets te verwijderen."
LangString UninstallWhileRunning ${LANG_FRENCH} "Tavrin est ouvert. Ses fichiers ne peuvent pas être supprimés tant qu'il reste ouvert.$\r$\n$\r$\nÉteignez le lecteur, fermez Tavrin, puis cliquez sur Réessayer. Cliquez sur Annuler pour quitter sans rien supprimer."
LangString UninstallWhileRunning ${LANG_GERMAN} "Tavrin ist geöffnet. Solange Tavrin läuft, können seine Dateien nicht entfernt werden.$\r$\n$\r$\nSchalten Sie das Laufwerk aus, schließen Sie Tavrin und klicken Sie dann auf Wiederholen. Klicken Sie auf Abbrechen, um die Deinstallation zu beenden, ohne etwas zu entfernen."

LangString FilesLeft ${LANG_ENGLISH} "These files of Tavrin could not be removed:$\r$\n$0$\r$\n$\r$\nTavrin stays in the list of installed programs: close whatever uses them, then uninstall Tavrin again."
LangString FilesLeft ${LANG_DUTCH} "Deze bestanden van Tavrin konden niet worden verwijderd:$\r$\n$0$\r$\n$\r$\nTavrin blijft in de lijst van geïnstalleerde programma's staan: sluit wat ze gebruikt en verwijder Tavrin dan opnieuw."
LangString FilesLeft ${LANG_FRENCH} "Ces fichiers de Tavrin n'ont pas pu être supprimés :$\r$\n$0$\r$\n$\r$\nTavrin reste dans la liste des programmes installés : fermez ce qui les utilise, puis désinstallez Tavrin à nouveau."
LangString FilesLeft ${LANG_GERMAN} "Diese Dateien von Tavrin konnten nicht entfernt werden:$\r$\n$0$\r$\n$\r$\nTavrin bleibt in der Liste der installierten Programme: Schließen Sie, was sie verwendet, und deinstallieren Sie Tavrin dann erneut."

LangString SectionName ${LANG_ENGLISH} "Tavrin"
LangString SectionName ${LANG_DUTCH} "Tavrin"
LangString SectionName ${LANG_FRENCH} "Tavrin"
LangString SectionName ${LANG_GERMAN} "Tavrin"

; The files that make up the program, installed and removed by the same list.
!macro TAVRIN_FILES action
  !insertmacro ${action} "Tavrin.exe"
  !insertmacro ${action} "TELO32.dll"
  !insertmacro ${action} "TavrinNl.dll"
  !insertmacro ${action} "TavrinEn.dll"
  !insertmacro ${action} "TavrinFr.dll"
  !insertmacro ${action} "TavrinGe.dll"
  !insertmacro ${action} "TavrinNl.chm"
  !insertmacro ${action} "TavrinEn.chm"
  !insertmacro ${action} "TavrinFr.chm"
  !insertmacro ${action} "TavrinGe.chm"
  !insertmacro ${action} "open.bmp"
  !insertmacro ${action} "closed.bmp"
  !insertmacro ${action} "sw-top_on.bmp"
  !insertmacro ${action} "sw-bot_on.bmp"
  !insertmacro ${action} "sw-top_off.bmp"
  !insertmacro ${action} "sw-bot_off.bmp"
!macroend

!macro INSTALL_FILE name
  File "${APP_DIR}\${name}"
!macroend

!macro REMOVE_FILE name
  Delete "$INSTDIR\${name}"
!macroend

; Adds the name to the list in $0 when the file is still there.
!macro FILE_LEFT name
  ${If} ${FileExists} "$INSTDIR\${name}"
    StrCpy $0 "$0$\r$\n${name}"
  ${EndIf}
!macroend

; TavrinClosed returns once no Tavrin runs. While one does, it asks the user to close it (Retry /
; Cancel); Cancel ends the program with exit code 1. Silent, it ends the program at once with exit
; code 2. Nothing is written before it returns.
!macro TAVRIN_CLOSED_FUNCTION un question
Function ${un}TavrinClosed
  Push $0
  Push $1
  ${Do}
    ; The mutex exists while a Tavrin runs; one that exists but may not be opened runs too.
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${RUNNING_MUTEX}") p .r0 ?e'
    Pop $1
    ${If} $0 <> 0
      System::Call 'kernel32::CloseHandle(p r0)'
    ${ElseIf} $1 <> ${ERROR_ACCESS_DENIED}
      ${Break}
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel ${EXIT_NOT_DONE}
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${question}" IDRETRY retry
    SetErrorLevel ${EXIT_CANCELLED}
    Quit
    retry:
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro TAVRIN_CLOSED_FUNCTION "" "$(InstallWhileRunning)"
!insertmacro TAVRIN_CLOSED_FUNCTION "un." "$(UninstallWhileRunning)"

Function .onInit
  SetShellVarContext current
  !insertmacro MUI_LANGDLL_DISPLAY
  Call TavrinClosed
FunctionEnd

Function un.onInit
  SetShellVarContext current
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/FINISH=" $1
  ${IfNot} ${Errors}
    Call un.FinishAfter
    Quit
  ${EndIf}
  !insertmacro MUI_UNGETLANGUAGE
  Call un.TavrinClosed
FunctionEnd

; Run in place, the uninstaller cannot remove itself. It leaves that to a copy of itself in a folder of
; its own under %TEMP%\Tavrin-uninstall, started with /FINISH=<its process id>. A copy cannot remove
; itself either: the next uninstall clears the copies that have ended, so at most one stays behind.
Function un.RemoveAfterExit
  RMDir /r "$TEMP\Tavrin-uninstall"
  CreateDirectory "$TEMP\Tavrin-uninstall"
  GetTempFileName $0 "$TEMP\Tavrin-uninstall"
  Delete $0
  CreateDirectory $0
  CopyFiles /SILENT "$EXEPATH" "$0\${UNINSTALLER}"
  System::Call 'kernel32::GetCurrentProcessId() i .r1'
  Exec '"$0\${UNINSTALLER}" /S /FINISH=$1 _?=$INSTDIR'
FunctionEnd

; The copy's work: once the process $1 has ended (within a minute), Uninstall.exe and the then empty
; folder go, but only when none of the program's files is left, so that the program never stays
; without its uninstaller.
Function un.FinishAfter
  IntOp $1 $1 + 0
  System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r1) p .r2'
  ${If} $2 <> 0
    System::Call 'kernel32::WaitForSingleObject(p r2, i 60000) i'
    System::Call 'kernel32::CloseHandle(p r2)'
  ${EndIf}
  StrCpy $0 ""
  !insertmacro TAVRIN_FILES FILE_LEFT
  ${If} $0 == ""
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
  ${EndIf}
FunctionEnd

Section "$(SectionName)" SecTavrin
  SectionIn RO
  SetOutPath "$INSTDIR"
  !insertmacro TAVRIN_FILES INSTALL_FILE
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The shortcut starts Tavrin in its own folder, where it finds its packages and pictures.
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\Tavrin.lnk" "$INSTDIR\Tavrin.exe" "" "$INSTDIR\Tavrin.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tavrin.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  ; In place, so that the caller gets the uninstall's own exit code ("_?=" comes last, unquoted).
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR'
  ; The pages save the language only when they are shown; a silent install saves it here.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "${MUI_LANGDLL_REGISTRY_VALUENAME}" $LANGUAGE
  WriteRegDWORD HKCU "${SETTINGS_KEY}" "${INSTALL_LANGUAGE_VALUE}" $LANGUAGE
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; What the section installs, in KiB (the uninstaller's few KiB included).
  SectionGetSize ${SecTavrin} $0
  IntOp $0 $0 + 64
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  !insertmacro TAVRIN_FILES REMOVE_FILE
  ; The trace of the serial port set-up that Tavrin writes beside itself at each switch-on.
  Delete "$INSTDIR\DuzEvi.txt"
  ; A file that is still there keeps the way to remove it: the uninstaller, the shortcut, the entry.
  StrCpy $0 ""
  !insertmacro TAVRIN_FILES FILE_LEFT
  ${If} $0 != ""
    MessageBox MB_OK|MB_ICONSTOP "$(FilesLeft)" /SD IDOK
    SetErrorLevel ${EXIT_NOT_DONE}
    Abort
  ${EndIf}
  Delete "$INSTDIR\${UNINSTALLER}"
  ${If} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    Call un.RemoveAfterExit
  ${EndIf}
  Delete "$SMPROGRAMS\Tavrin.lnk"
  ; Only when empty: a disk image the user saved here stays, and so does the folder that holds it.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The installer's language goes with the program; the remembered port stays.
  DeleteRegValue HKCU "${SETTINGS_KEY}" "${INSTALL_LANGUAGE_VALUE}"
SectionEnd
