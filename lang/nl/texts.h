// Dutch texts of the panel (package TavrinNl), written in code page 1252: letters outside ASCII are
// octal escapes, each such text shown readable in the comment above it.
// Messages (caption 3001); "%s" is the full path of the file concerned (3026: the version), "%d" a number.
#define T_3001 "Tavrin"
#define T_3002 "Er kon geen taalpakket van Tavrin worden geladen. Installeer Tavrin opnieuw."
#define T_3003 "Deze versie van Windows is te oud voor Tavrin. Tavrin heeft Windows 7 of nieuwer nodig."
#define T_3004 "Het Engelse helpbestand (TavrinEn.chm) ontbreekt in de map van Tavrin."
#define T_3005 "De nieuwe diskette kon niet worden geschreven:\n%s"
#define T_3006 "Het bestand voor de nieuwe diskette kon niet worden gemaakt:\n%s"
// De seriële poort kon niet worden geopend (fout %d).\nControleer of de kabel goed vastzit, of de juiste poort gekozen is en of er geen ander programma de poort gebruikt.
#define T_3007 "De seri\353le poort kon niet worden geopend (fout %d).\nControleer of de kabel goed vastzit, of de juiste poort gekozen is en of er geen ander programma de poort gebruikt."
#define T_3008 "Het station kon niet worden gestart (systeemfout %d)."
#define T_3009 "Werp eerst de diskette uit en zet dan het station uit."
#define T_3010 "Het station is niet op tijd gestopt. Het staat nu uit."
#define T_3011 "Dit bestand heeft niet de juiste grootte voor een breimachinediskette:\n%s"
#define T_3012 "Het bestand kon niet worden gelezen:\n%s"
#define T_3013 "Het bestand kon niet worden geopend:\n%s"
#define T_3014 "De gewijzigde diskette kon niet worden opgeslagen:\n%s"
#define T_3015 "De diskette bevat wijzigingen die nog niet zijn opgeslagen. Wilt u deze wijzigingen verwerpen?\n\nJa: de wijzigingen verwerpen.  Nee: een bestand kiezen om ze in op te slaan."
#define T_3016 "Zet het station uit voordat u Tavrin sluit."
#define T_3017 "Het Nederlandse helpbestand (TavrinNl.chm) ontbreekt in de map van Tavrin."
#define T_3018 "Het Franse helpbestand (TavrinFr.chm) ontbreekt in de map van Tavrin."
#define T_3019 "Het Duitse helpbestand (TavrinGe.chm) ontbreekt in de map van Tavrin."

// Status line and file dialog titles
#define T_3020 "Station gereed"
#define T_3021 "Station gestopt"
#define T_3022 "Diskette opslaan als"
#define T_3023 "Diskette openen"

// Questions before a file is replaced (Yes replaces it, No keeps it), and About
#define T_3024 "Dit bestand bestaat al:\n%s\n\nWilt u het vervangen door een nieuwe, lege diskette? Alles wat erop staat, gaat dan verloren."
#define T_3025 "Dit bestand bestaat al:\n%s\n\nWilt u het vervangen door de diskette uit het station?"
#define T_3026 "Tavrin %s\n\nHet diskettestation FB-100 voor Brother-breimachines, op uw pc."

// Recovery of a changed disk that a closed Tavrin left: the question (the disk, the time of its
// last copy), the words for a disk without a file, where a copy was put aside, and a copy that
// cannot be kept up to date (the reason)
#define T_3027 "Tavrin is afgesloten terwijl er een gewijzigde diskette in het station zat:\n%s\nlaatste kopie: %s.\n\nWilt u deze diskette met haar wijzigingen weer in het station plaatsen?"
#define T_3028 "een nieuwe diskette die nog nooit in een bestand is opgeslagen"
#define T_3029 "De gewijzigde diskette is niet teruggeplaatst. Er gaat niets verloren: ze is bewaard als\n%s\n\nU kunt haar daar op elk moment laden."
#define T_3030 "Een reservekopie van een gewijzigde diskette kon niet worden gelezen. Ze is apart bewaard als\n%s"
#define T_3031 "Tavrin kan de reservekopie van de diskette in het station niet bijwerken:\n%s\n\nUw patronen worden opgeslagen wanneer u de diskette uitwerpt."

// Eject while a command of the machine does not end
#define T_3032 "De breimachine gebruikt het station nog. De diskette blijft in het station: werp haar over een ogenblik opnieuw uit."

// A changed disk that could not be saved in the folder chosen (the path, the system's reason)
#define T_3033 "De gewijzigde diskette kon niet in die map worden opgeslagen:\n%s\n\n%s\n\nDe diskette blijft in het station. Werp haar opnieuw uit en kies een andere map, bijvoorbeeld uw map Documenten."

// The port of the cable: On with none chosen, a typed text that names no port (what was typed), a
// typed port without the cable (the port); the status line after the cable was pulled; Try again of
// "Cable not found" that found none either
#define T_3034 "Kies eerst de poort van de kabel van uw breimachine: klik erop in de lijst naast Poort en zet het station dan aan.\nIs de lijst leeg, steek dan de kabel in; de poort verschijnt dan in de lijst."
// “%s” is geen poort. Een poort schrijft u als Com met het nummer erachter, bijvoorbeeld Com3.\nKies de poort van de kabel van uw breimachine in de lijst naast Poort.
#define T_3035 "\223%s\224 is geen poort. Een poort schrijft u als Com met het nummer erachter, bijvoorbeeld Com3.\nKies de poort van de kabel van uw breimachine in de lijst naast Poort."
#define T_3036 "Tavrin heeft op %s geen kabel van een breimachine gevonden.\nKies de poort van de kabel van uw breimachine in de lijst naast Poort."
#define T_3037 "Kabel los, diskette blijft: insteken, aanzetten"
#define T_3038 "Tavrin kan de USB-kabel van uw breimachine nog steeds niet vinden. Controleer de punten in de lijst en klik dan op Opnieuw zoeken."

// The status line in words: what the machine is doing, the command as it came ("%s", at most 7
// characters) after it, and a sector number ("%d") where the text has one; an error answer in words
#define T_3042 "Wachten op de breimachine"
#define T_3043 "Sector %d lezen (%s)"
#define T_3044 "Sector %d schrijven (%s)"
#define T_3045 "ID van sector %d lezen (%s)"
#define T_3046 "ID van sector %d schrijven (%s)"
#define T_3047 "Zoeken naar een sector (%s)"
#define T_3048 "Diskette formatteren (%s)"
#define T_3049 "Kijken of er een diskette is (%s)"
#define T_3050 "Verbinding controleren (%s)"
#define T_3051 "Lijnsnelheid wijzigen (%s)"
#define T_3052 "Regel overslaan (%s)"
#define T_3053 "Geen diskette in het station (%s)"
#define T_3054 "Diskette niet geformatteerd (%s)"
#define T_3055 "Sector %d bestaat niet (%s)"
#define T_3056 "Geen sectornummer (%s)"
#define T_3057 "Sector niet gevonden (%s)"
#define T_3058 "Opdracht niet begrepen (%s)"
#define T_3059 "Overdracht afgebroken (%s)"

// Uitwerpen van een gewijzigde diskette, opgeslagen (de plaats), een nieuwe diskette terwijl er al een
// in het station zit, het bestandstype in de bestandsvensters, een recente diskette die er niet meer is
#define T_3060 "De breimachine heeft de diskette in het station gewijzigd.\n\nWilt u de wijzigingen opslaan voordat de diskette eruit gaat?"
#define T_3061 "Opgeslagen in %s"
#define T_3062 "De nieuwe, lege diskette is opgeslagen als\n%s\n\nZe zit niet in het station, want daar zit al een andere diskette in. Werp die eerst uit en laad dan de nieuwe."
#define T_3063 "Brother-patroondiskettes (*.bpd)"
#define T_3064 "Dit diskettebestand is er niet meer:\n%s\n\nMisschien is het verplaatst, hernoemd of verwijderd, of staat het op een schijf die niet is aangesloten. Het is van de lijst met recente diskettes gehaald."

// The panel
#define T_PANEL_TITLE "Tavrin - diskettestation FB-100"
#define T_POWER "Aan/uit"
#define T_ACCESS "Bezig"
#define T_LOAD "Diskette &laden..."
#define T_NEWDISK "&Nieuwe diskette..."
#define T_EJECT "Uitwerpen"
#define T_DISKFILE "Bestand:"
#define T_STATUS "Status:"
#define T_PORT "Poort:"
#define T_HELP "Help:"
#define T_LANGUAGE "&Taal..."
#define T_VERSION "Versie:"

// No cable
#define T_CABLE_TITLE "Tavrin - kabel niet gevonden"
#define T_CABLE_HEADLINE "Tavrin kan de USB-kabel van uw breimachine niet vinden."
// Controleer of:\n• de kabel in de pc en in de machine zit,\n• het stuurprogramma van de kabel (FTDI) geïnstalleerd is,\n• er geen ander programma de kabel gebruikt.\nStart Tavrin daarna opnieuw.
#define T_CABLE_CHECK "Controleer of:\n\225 de kabel in de pc en in de machine zit,\n\225 het stuurprogramma van de kabel (FTDI) ge\357nstalleerd is,\n\225 er geen ander programma de kabel gebruikt.\nStart Tavrin daarna opnieuw."
#define T_CLOSE "Sluiten"

// No cable: searching again, and what to check before
#define T_TRY_AGAIN "&Opnieuw zoeken"
// Controleer of:\n• de kabel in de pc en in de machine zit,\n• het stuurprogramma van de kabel (FTDI) geïnstalleerd is,\n• geen ander programma de kabel gebruikt.\nKlik daarna op Opnieuw zoeken.
#define T_CABLE_CHECK_TRY "Controleer of:\n\225 de kabel in de pc en in de machine zit,\n\225 het stuurprogramma van de kabel (FTDI) ge\357nstalleerd is,\n\225 er geen ander programma de kabel gebruikt.\nKlik daarna op Opnieuw zoeken."

// Language choice
#define T_LANGUAGE_TITLE "Taal"
#define T_LANGUAGE_CHOOSE "Kies de taal van het paneel:"
#define T_CANCEL "Annuleren"

// The menus of the panel (the executable's menu takes these texts at run time); after a tab, the
// key that also gives the command
#define T_3070 "&Bestand"
#define T_3071 "&Nieuwe diskette...\tCtrl+N"
#define T_3072 "&Afsluiten\tAlt+F4"
#define T_3073 "&Help"
#define T_3074 "&Inhoud"
#define T_3075 "&Over Tavrin..."

// The row of buttons that open the guide, each in the language it names
#define T_GUIDE "Handleiding:"
#define T_GUIDE_NL "Nederlands"
#define T_GUIDE_EN "Engels"
#define T_GUIDE_FR "Frans"
#define T_GUIDE_GE "Duits"
