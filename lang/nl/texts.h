// Dutch texts of the panel (package TavrinNl), written in code page 1252: letters outside ASCII are
// octal escapes, each such text shown readable in the comment above it.
// Messages (caption 3001); "%s" is the full path of the file concerned (3026: the version), "%d" a number.
#define T_3001 "Tavrin"
#define T_3002 "Er kon geen taalpakket van Tavrin worden geladen. Installeer Tavrin opnieuw."
#define T_3003 "Deze versie van Windows is te oud voor Tavrin. Tavrin heeft Windows 2000 of nieuwer nodig."
#define T_3004 "Het Engelse helpbestand (TavrinEn.chm) ontbreekt in de map van Tavrin."
#define T_3005 "De nieuwe diskette kon niet worden geschreven:\n%s"
#define T_3006 "Het bestand voor de nieuwe diskette kon niet worden gemaakt:\n%s"
// De seriële poort kon niet worden geopend (fout %d).\nControleer of de kabel goed vastzit, of de juiste poort gekozen is en of geen ander programma de poort gebruikt.
#define T_3007 "De seri\353le poort kon niet worden geopend (fout %d).\nControleer of de kabel goed vastzit, of de juiste poort gekozen is en of geen ander programma de poort gebruikt."
#define T_3008 "Het station kon niet worden gestart (systeemfout %d)."
#define T_3009 "Werp eerst de diskette uit en zet dan het station uit."
#define T_3010 "Het station stopte niet op tijd. Het staat nu uit."
#define T_3011 "Dit bestand is geen breimachinediskette van de juiste grootte:\n%s"
#define T_3012 "Het bestand kon niet worden gelezen:\n%s"
#define T_3013 "Het bestand kon niet worden geopend:\n%s"
#define T_3014 "De gewijzigde diskette kon niet worden opgeslagen:\n%s"
#define T_3015 "Op de diskette staan wijzigingen die nog niet zijn opgeslagen. Wilt u ze weggooien?\n\nJa: weggooien.  Nee: een bestand kiezen om ze in op te slaan."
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
#define T_3026 "Tavrin %s\n\nHet diskettestation FB-100 van Brother-breimachines, op uw pc."

// Recovery of a changed disk that a closed Tavrin left: the question (the disk, the time of its
// last copy), the words for a disk without a file, where a copy was put aside, and a copy that
// cannot be kept up to date (the reason)
#define T_3027 "Tavrin werd afgesloten terwijl er een gewijzigde diskette in het station zat:\n%s\nlaatst gekopieerd op %s.\n\nWilt u deze diskette met de wijzigingen terug in het station plaatsen?"
#define T_3028 "een nieuwe diskette die nog nooit in een bestand is opgeslagen"
#define T_3029 "De gewijzigde diskette is niet teruggeplaatst. Er gaat niets verloren: ze is bewaard als\n%s\n\nU kunt haar daar altijd laden."
#define T_3030 "Een reservekopie van een gewijzigde diskette kon niet worden gelezen. Ze is apart gezet als\n%s"
#define T_3031 "Tavrin kan de reservekopie van de diskette in het station niet bijwerken:\n%s\n\nUw patronen worden opgeslagen wanneer u de diskette uitwerpt."

// Eject while a command of the machine does not end
#define T_3032 "Het station is nog bezig met een opdracht van de breimachine. De diskette blijft in het station: werp haar zo dadelijk opnieuw uit."

// A changed disk that could not be saved in the folder chosen (the path, the system's reason)
#define T_3033 "De gewijzigde diskette kon niet in die map worden opgeslagen:\n%s\n\n%s\n\nDe diskette blijft in het station. Werp haar opnieuw uit en kies een andere map, bijvoorbeeld uw map Documenten."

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
// Controleer of:\n• de kabel in de pc en in de machine zit,\n• het stuurprogramma van de kabel (FTDI) geïnstalleerd is,\n• geen ander programma de kabel gebruikt.\nStart Tavrin daarna opnieuw.
#define T_CABLE_CHECK "Controleer of:\n\225 de kabel in de pc en in de machine zit,\n\225 het stuurprogramma van de kabel (FTDI) ge\357nstalleerd is,\n\225 geen ander programma de kabel gebruikt.\nStart Tavrin daarna opnieuw."
#define T_CLOSE "Sluiten"

// Language choice
#define T_LANGUAGE_TITLE "Taal"
#define T_LANGUAGE_CHOOSE "Kies de taal van het paneel:"
#define T_CANCEL "Annuleren"
