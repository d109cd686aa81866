// German texts of the panel (package TavrinGe), written in code page 1252: letters outside ASCII are
// octal escapes, each such text shown readable in the comment above it.
// Messages (caption 3001); "%s" is the full path of the file concerned (3026: the version), "%d" a number.
#define T_3001 "Tavrin"
#define T_3002 "Es konnte kein Sprachpaket von Tavrin geladen werden. Bitte installieren Sie Tavrin neu."
// Diese Windows-Version ist für Tavrin zu alt. Tavrin benötigt Windows 7 oder neuer.
#define T_3003 "Diese Windows-Version ist f\374r Tavrin zu alt. Tavrin ben\366tigt Windows 7 oder neuer."
#define T_3004 "Die englische Hilfedatei (TavrinEn.chm) fehlt im Tavrin-Ordner."
#define T_3005 "Die neue Diskette konnte nicht geschrieben werden:\n%s"
// Die Datei für die neue Diskette konnte nicht angelegt werden:\n%s
#define T_3006 "Die Datei f\374r die neue Diskette konnte nicht angelegt werden:\n%s"
// Der COM-Port konnte nicht geöffnet werden (Fehler %d).\nBitte prüfen Sie, ob das Kabel richtig eingesteckt ist, ob der richtige Port gewählt ist und ob kein anderes Programm den Port benutzt.
#define T_3007 "Der COM-Port konnte nicht ge\366ffnet werden (Fehler %d).\nBitte pr\374fen Sie, ob das Kabel richtig eingesteckt ist, ob der richtige Port gew\344hlt ist und ob kein anderes Programm den Port benutzt."
#define T_3008 "Das Laufwerk konnte nicht gestartet werden (Systemfehler %d)."
#define T_3009 "Bitte werfen Sie die Diskette aus, bevor Sie das Laufwerk ausschalten."
// Das Laufwerk ließ sich nicht rechtzeitig anhalten. Es ist jetzt ausgeschaltet.
#define T_3010 "Das Laufwerk lie\337 sich nicht rechtzeitig anhalten. Es ist jetzt ausgeschaltet."
// Diese Datei hat nicht die Größe einer Strickmaschinen-Diskette:\n%s
#define T_3011 "Diese Datei hat nicht die Gr\366\337e einer Strickmaschinen-Diskette:\n%s"
#define T_3012 "Die Datei konnte nicht gelesen werden:\n%s"
// Die Datei konnte nicht geöffnet werden:\n%s
#define T_3013 "Die Datei konnte nicht ge\366ffnet werden:\n%s"
// Die geänderte Diskette konnte nicht gespeichert werden:\n%s
#define T_3014 "Die ge\344nderte Diskette konnte nicht gespeichert werden:\n%s"
// Die Diskette enthält nicht gespeicherte Änderungen. Sollen diese Änderungen verworfen werden?\n\nJa: Änderungen verwerfen.  Nein: eine Datei zum Speichern wählen.
#define T_3015 "Die Diskette enth\344lt nicht gespeicherte \304nderungen. Sollen diese \304nderungen verworfen werden?\n\nJa: \304nderungen verwerfen.  Nein: eine Datei zum Speichern w\344hlen."
// Bitte schalten Sie das Laufwerk aus, bevor Sie Tavrin schließen.
#define T_3016 "Bitte schalten Sie das Laufwerk aus, bevor Sie Tavrin schlie\337en."
// Die niederländische Hilfedatei (TavrinNl.chm) fehlt im Tavrin-Ordner.
#define T_3017 "Die niederl\344ndische Hilfedatei (TavrinNl.chm) fehlt im Tavrin-Ordner."
// Die französische Hilfedatei (TavrinFr.chm) fehlt im Tavrin-Ordner.
#define T_3018 "Die franz\366sische Hilfedatei (TavrinFr.chm) fehlt im Tavrin-Ordner."
#define T_3019 "Die deutsche Hilfedatei (TavrinGe.chm) fehlt im Tavrin-Ordner."

// Status line and file dialog titles
#define T_3020 "Laufwerk bereit"
#define T_3021 "Laufwerk angehalten"
#define T_3022 "Diskette speichern unter"
// Diskette öffnen
#define T_3023 "Diskette \366ffnen"

// Questions before a file is replaced (Yes replaces it, No keeps it), and About
#define T_3024 "Diese Datei existiert bereits:\n%s\n\nSoll sie durch eine neue, leere Diskette ersetzt werden? Alles, was darauf gespeichert ist, geht dann verloren."
#define T_3025 "Diese Datei existiert bereits:\n%s\n\nSoll sie durch die Diskette aus dem Laufwerk ersetzt werden?"
// Tavrin %s\n\nDas Diskettenlaufwerk FB-100 für Brother-Strickmaschinen, auf Ihrem PC.
#define T_3026 "Tavrin %s\n\nDas Diskettenlaufwerk FB-100 f\374r Brother-Strickmaschinen, auf Ihrem PC."

// Recovery of a changed disk that a closed Tavrin left: the question (the disk, the time of its
// last copy), the words for a disk without a file, where a copy was put aside, and a copy that
// cannot be kept up to date (the reason)
// Tavrin wurde beendet, während eine geänderte Diskette im Laufwerk lag:\n%s\nzuletzt gesichert am %s.\n\nSoll die Diskette mit ihren Änderungen wieder eingelegt werden?
#define T_3027 "Tavrin wurde beendet, w\344hrend eine ge\344nderte Diskette im Laufwerk lag:\n%s\nzuletzt gesichert am %s.\n\nSoll die Diskette mit ihren \304nderungen wieder eingelegt werden?"
#define T_3028 "eine neue Diskette, die noch nie in einer Datei gespeichert wurde"
// Die geänderte Diskette wurde nicht wieder eingelegt. Es geht nichts verloren, sie ist gespeichert unter\n%s\n\nSie können sie jederzeit von dort laden.
#define T_3029 "Die ge\344nderte Diskette wurde nicht wieder eingelegt. Es geht nichts verloren, sie ist gespeichert unter\n%s\n\nSie k\366nnen sie jederzeit von dort laden."
// Die Sicherungskopie einer geänderten Diskette konnte nicht gelesen werden. Sie wurde gesondert abgelegt unter\n%s
#define T_3030 "Die Sicherungskopie einer ge\344nderten Diskette konnte nicht gelesen werden. Sie wurde gesondert abgelegt unter\n%s"
#define T_3031 "Tavrin kann die Sicherungskopie der Diskette im Laufwerk nicht aktuell halten:\n%s\n\nIhre Muster werden gespeichert, wenn Sie die Diskette auswerfen."

// Eject while a command of the machine does not end
#define T_3032 "Die Strickmaschine greift noch auf das Laufwerk zu. Die Diskette bleibt im Laufwerk: Bitte werfen Sie sie gleich noch einmal aus."

// A changed disk that could not be saved in the folder chosen (the path, the system's reason)
// Die geänderte Diskette konnte in diesem Ordner nicht gespeichert werden:\n%s\n\n%s\n\nDie Diskette bleibt im Laufwerk. Bitte werfen Sie sie erneut aus und wählen Sie einen anderen Ordner, etwa den Ordner Dokumente.
#define T_3033 "Die ge\344nderte Diskette konnte in diesem Ordner nicht gespeichert werden:\n%s\n\n%s\n\nDie Diskette bleibt im Laufwerk. Bitte werfen Sie sie erneut aus und w\344hlen Sie einen anderen Ordner, etwa den Ordner Dokumente."

// The port of the cable: On with none chosen, a typed text that names no port (what was typed), a
// typed port without the cable (the port); the status line after the cable was pulled; Try again of
// "Cable not found" that found none either
// Bitte wählen Sie zuerst den Port des Kabels Ihrer Strickmaschine: Klicken Sie ihn in der Liste neben Port an und schalten Sie dann das Laufwerk ein.\nIst die Liste leer, stecken Sie das Kabel ein; sein Port erscheint dann in der Liste.
#define T_3034 "Bitte w\344hlen Sie zuerst den Port des Kabels Ihrer Strickmaschine: Klicken Sie ihn in der Liste neben Port an und schalten Sie dann das Laufwerk ein.\nIst die Liste leer, stecken Sie das Kabel ein; sein Port erscheint dann in der Liste."
// „%s“ ist kein Port. Ein Port wird als Com mit seiner Nummer geschrieben, zum Beispiel Com3.\nBitte wählen Sie den Port des Kabels Ihrer Strickmaschine in der Liste neben Port.
#define T_3035 "\204%s\223 ist kein Port. Ein Port wird als Com mit seiner Nummer geschrieben, zum Beispiel Com3.\nBitte w\344hlen Sie den Port des Kabels Ihrer Strickmaschine in der Liste neben Port."
// Tavrin hat an %s kein Kabel einer Strickmaschine gefunden.\nBitte wählen Sie den Port des Kabels Ihrer Strickmaschine in der Liste neben Port.
#define T_3036 "Tavrin hat an %s kein Kabel einer Strickmaschine gefunden.\nBitte w\344hlen Sie den Port des Kabels Ihrer Strickmaschine in der Liste neben Port."
#define T_3037 "Kabel fehlt, Diskette bleibt: einstecken, Ein"
// Tavrin findet das USB-Kabel Ihrer Strickmaschine noch immer nicht. Bitte prüfen Sie die Punkte der Liste und klicken Sie dann auf Erneut suchen.
#define T_3038 "Tavrin findet das USB-Kabel Ihrer Strickmaschine noch immer nicht. Bitte pr\374fen Sie die Punkte der Liste und klicken Sie dann auf Erneut suchen."

// The status line in words: what the machine is doing, the command as it came ("%s", at most 7
// characters) after it, and a sector number ("%d") where the text has one; an error answer in words
#define T_3042 "Warten auf die Strickmaschine"
#define T_3043 "Sektor %d lesen (%s)"
#define T_3044 "Sektor %d schreiben (%s)"
#define T_3045 "ID von Sektor %d lesen (%s)"
#define T_3046 "ID von Sektor %d schreiben (%s)"
#define T_3047 "Sektor wird gesucht (%s)"
#define T_3048 "Diskette wird formatiert (%s)"
#define T_3049 "Laufwerk wird abgefragt (%s)"
// Verbindung wird geprüft (%s)
#define T_3050 "Verbindung wird gepr\374ft (%s)"
// Baudrate wird geändert (%s)
#define T_3051 "Baudrate wird ge\344ndert (%s)"
// Zeile wird übersprungen (%s)
#define T_3052 "Zeile wird \374bersprungen (%s)"
#define T_3053 "Keine Diskette im Laufwerk (%s)"
#define T_3054 "Diskette nicht formatiert (%s)"
#define T_3055 "Sektor %d existiert nicht (%s)"
#define T_3056 "Keine Sektornummer (%s)"
#define T_3057 "Sektor nicht gefunden (%s)"
#define T_3058 "Befehl nicht verstanden (%s)"
// Übertragung abgebrochen (%s)
#define T_3059 "\334bertragung abgebrochen (%s)"

// Die Strickmaschine hat die Diskette im Laufwerk geändert.\n\nMöchten Sie die Änderungen speichern, bevor die Diskette ausgeworfen wird?
#define T_3060 "Die Strickmaschine hat die Diskette im Laufwerk ge\344ndert.\n\nM\366chten Sie die \304nderungen speichern, bevor die Diskette ausgeworfen wird?"
#define T_3061 "Gespeichert unter %s"
// Die neue, leere Diskette wurde gespeichert als\n%s\n\nSie ist nicht im Laufwerk, weil dort schon eine andere Diskette liegt. Werfen Sie diese zuerst aus und laden Sie dann die neue.
#define T_3062 "Die neue, leere Diskette wurde gespeichert als\n%s\n\nSie ist nicht im Laufwerk, weil dort schon eine andere Diskette liegt. Werfen Sie diese zuerst aus und laden Sie dann die neue."
#define T_3063 "Brother-Musterdisketten (*.bpd)"
// Diese Diskettendatei ist nicht mehr vorhanden:\n%s\n\nVielleicht wurde sie verschoben, umbenannt oder gelöscht, oder sie liegt auf einem Datentr\344ger, der nicht angeschlossen ist. Sie wurde aus der Liste der zuletzt verwendeten Disketten entfernt.
#define T_3064 "Diese Diskettendatei ist nicht mehr vorhanden:\n%s\n\nVielleicht wurde sie verschoben, umbenannt oder gel\366scht, oder sie liegt auf einem Datentr\344ger, der nicht angeschlossen ist. Sie wurde aus der Liste der zuletzt verwendeten Disketten entfernt."

// The panel
#define T_PANEL_TITLE "Tavrin - Diskettenlaufwerk FB-100"
#define T_POWER "Ein/Aus"
#define T_ACCESS "Zugriff"
#define T_LOAD "Diskette &laden..."
#define T_NEWDISK "&Neue Diskette..."
#define T_EJECT "Auswerfen"
#define T_DISKFILE "Datei:"
#define T_STATUS "Status:"
#define T_PORT "Port:"
#define T_HELP "Hilfe:"
#define T_LANGUAGE "&Sprache..."
#define T_VERSION "Version:"

// No cable
#define T_CABLE_TITLE "Tavrin - Kabel nicht gefunden"
#define T_CABLE_HEADLINE "Tavrin kann das USB-Kabel Ihrer Strickmaschine nicht finden."
// Bitte prüfen Sie, ob:\n• das Kabel am PC und an der Maschine eingesteckt ist,\n• der Treiber des Kabels (FTDI) installiert ist,\n• kein anderes Programm das Kabel benutzt.\nStarten Sie Tavrin dann neu.
#define T_CABLE_CHECK "Bitte pr\374fen Sie, ob:\n\225 das Kabel am PC und an der Maschine eingesteckt ist,\n\225 der Treiber des Kabels (FTDI) installiert ist,\n\225 kein anderes Programm das Kabel benutzt.\nStarten Sie Tavrin dann neu."
// Schließen
#define T_CLOSE "Schlie\337en"

// No cable: searching again, and what to check before
#define T_TRY_AGAIN "&Erneut suchen"
// Bitte prüfen Sie, ob:\n• das Kabel am PC und an der Maschine eingesteckt ist,\n• der Treiber des Kabels (FTDI) installiert ist,\n• kein anderes Programm das Kabel benutzt.\nKlicken Sie dann auf Erneut suchen.
#define T_CABLE_CHECK_TRY "Bitte pr\374fen Sie, ob:\n\225 das Kabel am PC und an der Maschine eingesteckt ist,\n\225 der Treiber des Kabels (FTDI) installiert ist,\n\225 kein anderes Programm das Kabel benutzt.\nKlicken Sie dann auf Erneut suchen."

// Language choice
#define T_LANGUAGE_TITLE "Sprache"
// Wählen Sie die Sprache des Bedienfelds:
#define T_LANGUAGE_CHOOSE "W\344hlen Sie die Sprache des Bedienfelds:"
#define T_CANCEL "Abbrechen"

// The menus of the panel (the executable's menu takes these texts at run time); after a tab, the
// key that also gives the command
#define T_3070 "&Datei"
#define T_3071 "&Neue Diskette...\tStrg+N"
#define T_3072 "&Beenden\tAlt+F4"
#define T_3073 "&Hilfe"
#define T_3074 "&Inhalt"
// &Über Tavrin...
#define T_3075 "&\334ber Tavrin..."

// The row of buttons that open the guide, each in the language it names
#define T_GUIDE "Anleitung:"
// Niederländisch
#define T_GUIDE_NL "Niederl\344ndisch"
#define T_GUIDE_EN "Englisch"
// Französisch
#define T_GUIDE_FR "Franz\366sisch"
#define T_GUIDE_GE "Deutsch"
