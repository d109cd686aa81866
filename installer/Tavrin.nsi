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
; elsewhere, nor the remembered port (HKCU\Software\Velmarsh\Tavrin\Settings): the folder itself goes
; only when nothing else is left in it.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"

!ifndef VERSION | APP_DIR | ICON | OUTFILE
  !error "VERSION, APP_DIR, ICON and OUTFILE must be defined"
!endif

!define PRODUCT "Tavrin"
!define PUBLISHER "Velmarsh"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrin"
!define UNINSTALLER "Uninstall.exe"
!define DRIVER_URL "https://ftdichip.com/drivers/vcp-drivers/"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tavrin"
ShowInstDetails show
ShowUninstDetails show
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

Function .onInit
  SetShellVarContext current
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

Function un.onInit
  SetShellVarContext current
  !insertmacro MUI_UNGETLANGUAGE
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
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  ; The pages save the language only when they are shown; a silent install saves it here.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "${MUI_LANGDLL_REGISTRY_VALUENAME}" $LANGUAGE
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
  Delete "$INSTDIR\${UNINSTALLER}"
  Delete "$SMPROGRAMS\Tavrin.lnk"
  ; Only when empty: a disk image the user saved here stays, and so does the folder that holds it.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
