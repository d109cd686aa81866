// French texts of the panel (package TavrinFr), written in code page 1252: letters outside ASCII are
// octal escapes, each such text shown readable in the comment above it.
// Messages (caption 3001); "%s" is the full path of the file concerned (3026: the version), "%d" a number.
#define T_3001 "Tavrin"
// Aucun module de langue de Tavrin n'a pu être chargé. Veuillez réinstaller Tavrin.
#define T_3002 "Aucun module de langue de Tavrin n'a pu \352tre charg\351. Veuillez r\351installer Tavrin."
// Cette version de Windows est trop ancienne pour Tavrin. Tavrin nécessite Windows 7 ou une version plus récente.
#define T_3003 "Cette version de Windows est trop ancienne pour Tavrin. Tavrin n\351cessite Windows 7 ou une version plus r\351cente."
#define T_3004 "Le fichier d'aide en anglais (TavrinEn.chm) est absent du dossier de Tavrin."
// La nouvelle disquette n'a pas pu être écrite :\n%s
#define T_3005 "La nouvelle disquette n'a pas pu \352tre \351crite\240:\n%s"
// Le fichier de la nouvelle disquette n'a pas pu être créé :\n%s
#define T_3006 "Le fichier de la nouvelle disquette n'a pas pu \352tre cr\351\351\240:\n%s"
// Le port série n'a pas pu être ouvert (erreur %d).\nVérifiez que le câble est bien branché, que le bon port est sélectionné et qu'aucun autre programme ne l'utilise.
#define T_3007 "Le port s\351rie n'a pas pu \352tre ouvert (erreur %d).\nV\351rifiez que le c\342ble est bien branch\351, que le bon port est s\351lectionn\351 et qu'aucun autre programme ne l'utilise."
// Le lecteur n'a pas pu démarrer (erreur système %d).
#define T_3008 "Le lecteur n'a pas pu d\351marrer (erreur syst\350me %d)."
// Veuillez éjecter la disquette avant d'éteindre le lecteur.
#define T_3009 "Veuillez \351jecter la disquette avant d'\351teindre le lecteur."
// Le lecteur ne s'est pas arrêté à temps. Il est maintenant éteint.
#define T_3010 "Le lecteur ne s'est pas arr\352t\351 \340 temps. Il est maintenant \351teint."
// Ce fichier n'a pas la taille d'une disquette de machine à tricoter :\n%s
#define T_3011 "Ce fichier n'a pas la taille d'une disquette de machine \340 tricoter\240:\n%s"
// Le fichier n'a pas pu être lu :\n%s
#define T_3012 "Le fichier n'a pas pu \352tre lu\240:\n%s"
// Le fichier n'a pas pu être ouvert :\n%s
#define T_3013 "Le fichier n'a pas pu \352tre ouvert\240:\n%s"
// La disquette modifiée n'a pas pu être enregistrée :\n%s
#define T_3014 "La disquette modifi\351e n'a pas pu \352tre enregistr\351e\240:\n%s"
// La disquette contient des modifications non enregistrées. Voulez-vous les abandonner ?\n\nOui : abandonner les modifications.  Non : choisir un fichier où les enregistrer.
#define T_3015 "La disquette contient des modifications non enregistr\351es. Voulez-vous les abandonner\240?\n\nOui\240: abandonner les modifications.  Non\240: choisir un fichier o\371 les enregistrer."
// Veuillez éteindre le lecteur avant de fermer Tavrin.
#define T_3016 "Veuillez \351teindre le lecteur avant de fermer Tavrin."
// Le fichier d'aide en néerlandais (TavrinNl.chm) est absent du dossier de Tavrin.
#define T_3017 "Le fichier d'aide en n\351erlandais (TavrinNl.chm) est absent du dossier de Tavrin."
// Le fichier d'aide en français (TavrinFr.chm) est absent du dossier de Tavrin.
#define T_3018 "Le fichier d'aide en fran\347ais (TavrinFr.chm) est absent du dossier de Tavrin."
#define T_3019 "Le fichier d'aide en allemand (TavrinGe.chm) est absent du dossier de Tavrin."

// Status line and file dialog titles
// Lecteur prêt
#define T_3020 "Lecteur pr\352t"
// Lecteur arrêté
#define T_3021 "Lecteur arr\352t\351"
#define T_3022 "Enregistrer la disquette sous"
#define T_3023 "Ouvrir une disquette"

// Questions before a file is replaced (Yes replaces it, No keeps it), and About
// Ce fichier existe déjà :\n%s\n\nVoulez-vous le remplacer par une nouvelle disquette vierge ? Tout son contenu sera perdu.
#define T_3024 "Ce fichier existe d\351j\340\240:\n%s\n\nVoulez-vous le remplacer par une nouvelle disquette vierge\240? Tout son contenu sera perdu."
// Ce fichier existe déjà :\n%s\n\nVoulez-vous le remplacer par la disquette du lecteur ?
#define T_3025 "Ce fichier existe d\351j\340\240:\n%s\n\nVoulez-vous le remplacer par la disquette du lecteur\240?"
// Tavrin %s\n\nLe lecteur de disquettes FB-100 pour machines à tricoter Brother, sur votre PC.
#define T_3026 "Tavrin %s\n\nLe lecteur de disquettes FB-100 pour machines \340 tricoter Brother, sur votre PC."

// Recovery of a changed disk that a closed Tavrin left: the question (the disk, the time of its
// last copy), the words for a disk without a file, where a copy was put aside, and a copy that
// cannot be kept up to date (the reason)
// Tavrin a été fermé alors qu'une disquette modifiée était dans le lecteur :\n%s\ndernière copie le %s.\n\nVoulez-vous remettre cette disquette dans le lecteur avec ses modifications ?
#define T_3027 "Tavrin a \351t\351 ferm\351 alors qu'une disquette modifi\351e \351tait dans le lecteur\240:\n%s\nderni\350re copie le %s.\n\nVoulez-vous remettre cette disquette dans le lecteur avec ses modifications\240?"
// une nouvelle disquette jamais enregistrée dans un fichier
#define T_3028 "une nouvelle disquette jamais enregistr\351e dans un fichier"
// La disquette modifiée n'a pas été remise dans le lecteur. Rien n'est perdu : elle est conservée sous\n%s\n\nVous pouvez la charger à tout moment depuis cet emplacement.
#define T_3029 "La disquette modifi\351e n'a pas \351t\351 remise dans le lecteur. Rien n'est perdu\240: elle est conserv\351e sous\n%s\n\nVous pouvez la charger \340 tout moment depuis cet emplacement."
// La copie de sécurité d'une disquette modifiée n'a pas pu être lue. Elle a été mise de côté sous\n%s
#define T_3030 "La copie de s\351curit\351 d'une disquette modifi\351e n'a pas pu \352tre lue. Elle a \351t\351 mise de c\364t\351 sous\n%s"
// Tavrin ne peut pas tenir à jour la copie de sécurité de la disquette du lecteur :\n%s\n\nVos motifs seront enregistrés quand vous éjecterez la disquette.
#define T_3031 "Tavrin ne peut pas tenir \340 jour la copie de s\351curit\351 de la disquette du lecteur\240:\n%s\n\nVos motifs seront enregistr\351s quand vous \351jecterez la disquette."

// Eject while a command of the machine does not end
// La machine à tricoter utilise encore le lecteur. La disquette reste dans le lecteur : éjectez-la de nouveau dans un instant.
#define T_3032 "La machine \340 tricoter utilise encore le lecteur. La disquette reste dans le lecteur\240: \351jectez-la de nouveau dans un instant."

// A changed disk that could not be saved in the folder chosen (the path, the system's reason)
// La disquette modifiée n'a pas pu être enregistrée dans ce dossier :\n%s\n\n%s\n\nLa disquette reste dans le lecteur. Éjectez-la de nouveau et choisissez un autre dossier, par exemple Documents.
#define T_3033 "La disquette modifi\351e n'a pas pu \352tre enregistr\351e dans ce dossier\240:\n%s\n\n%s\n\nLa disquette reste dans le lecteur. \311jectez-la de nouveau et choisissez un autre dossier, par exemple Documents."

// The port of the cable: On with none chosen, a typed text that names no port (what was typed), a
// typed port without the cable (the port); the status line after the cable was pulled; Try again of
// "Cable not found" that found none either
// Choisissez d'abord le port du câble de votre machine à tricoter : cliquez dessus dans la liste à côté de Port, puis allumez le lecteur.\nSi la liste est vide, branchez le câble ; son port apparaît alors dans la liste.
#define T_3034 "Choisissez d'abord le port du c\342ble de votre machine \340 tricoter\240: cliquez dessus dans la liste \340 c\364t\351 de Port, puis allumez le lecteur.\nSi la liste est vide, branchez le c\342ble\240; son port appara\356t alors dans la liste."
// « %s » n'est pas un port. Un port s'écrit Com suivi de son numéro, par exemple Com3.\nChoisissez le port du câble de votre machine à tricoter dans la liste à côté de Port.
#define T_3035 "\253\240%s\240\273 n'est pas un port. Un port s'\351crit Com suivi de son num\351ro, par exemple Com3.\nChoisissez le port du c\342ble de votre machine \340 tricoter dans la liste \340 c\364t\351 de Port."
// Tavrin n'a trouvé aucun câble de machine à tricoter sur %s.\nChoisissez le port du câble de votre machine à tricoter dans la liste à côté de Port.
#define T_3036 "Tavrin n'a trouv\351 aucun c\342ble de machine \340 tricoter sur %s.\nChoisissez le port du c\342ble de votre machine \340 tricoter dans la liste \340 c\364t\351 de Port."
// Câble ôté, disque gardé : rebrancher, allumer
#define T_3037 "C\342ble \364t\351, disque gard\351\240: rebrancher, allumer"
// Tavrin ne trouve toujours pas le câble USB de votre machine à tricoter. Vérifiez les points de la liste, puis cliquez sur Réessayer.
#define T_3038 "Tavrin ne trouve toujours pas le c\342ble USB de votre machine \340 tricoter. V\351rifiez les points de la liste, puis cliquez sur R\351essayer."

// The status line in words: what the machine is doing, the command as it came ("%s", at most 7
// characters) after it, and a sector number ("%d") where the text has one; an error answer in words
// En attente de la machine à tricoter
#define T_3042 "En attente de la machine \340 tricoter"
#define T_3043 "Lecture du secteur %d (%s)"
// Écriture du secteur %d (%s)
#define T_3044 "\311criture du secteur %d (%s)"
#define T_3045 "Lecture de l'ID du secteur %d (%s)"
// Écriture de l'ID du secteur %d (%s)
#define T_3046 "\311criture de l'ID du secteur %d (%s)"
#define T_3047 "Recherche d'un secteur (%s)"
#define T_3048 "Formatage de la disquette (%s)"
#define T_3049 "Recherche de la disquette (%s)"
// Vérification de la liaison (%s)
#define T_3050 "V\351rification de la liaison (%s)"
#define T_3051 "Changement de vitesse (%s)"
// Ligne ignorée (%s)
#define T_3052 "Ligne ignor\351e (%s)"
#define T_3053 "Pas de disquette (%s)"
// La disquette n'est pas formatée (%s)
#define T_3054 "La disquette n'est pas format\351e (%s)"
#define T_3055 "Le secteur %d n'existe pas (%s)"
// Numéro de secteur non valable (%s)
#define T_3056 "Num\351ro de secteur non valable (%s)"
#define T_3057 "Secteur introuvable (%s)"
#define T_3058 "Commande non comprise (%s)"
#define T_3059 "Transfert interrompu (%s)"

// La machine à tricoter a modifié la disquette du lecteur.\n\nVoulez-vous enregistrer les modifications avant d'éjecter la disquette ?
#define T_3060 "La machine \340 tricoter a modifi\351 la disquette du lecteur.\n\nVoulez-vous enregistrer les modifications avant d'\351jecter la disquette\240?"
// Enregistrée sous %s
#define T_3061 "Enregistr\351e sous %s"
// La nouvelle disquette vierge est enregistrée sous\n%s\n\nElle n'est pas dans le lecteur, car une autre disquette s'y trouve déjà. Éjectez d'abord celle-ci, puis chargez la nouvelle.
#define T_3062 "La nouvelle disquette vierge est enregistr\351e sous\n%s\n\nElle n'est pas dans le lecteur, car une autre disquette s'y trouve d\351j\340. \311jectez d'abord celle-ci, puis chargez la nouvelle."
#define T_3063 "Disquettes de motifs Brother (*.bpd)"
// Ce fichier de disquette n'existe plus :\n%s\n\nIl a peut-être été déplacé, renommé ou supprimé, ou il se trouve sur un lecteur débranché. Il a été retiré de la liste des disquettes récentes.
#define T_3064 "Ce fichier de disquette n'existe plus\240:\n%s\n\nIl a peut-\352tre \351t\351 d\351plac\351, renomm\351 ou supprim\351, ou il se trouve sur un lecteur d\351branch\351. Il a \351t\351 retir\351 de la liste des disquettes r\351centes."

// The panel
#define T_PANEL_TITLE "Tavrin - lecteur de disquettes FB-100"
// Marche/arrêt
#define T_POWER "Marche/arr\352t"
// Accès
#define T_ACCESS "Acc\350s"
#define T_LOAD "&Charger disquette..."
#define T_NEWDISK "&Nouvelle disquette..."
// Éjecter
#define T_EJECT "\311jecter"
// Fichier :
#define T_DISKFILE "Fichier\240:"
// État :
#define T_STATUS "\311tat\240:"
// Port :
#define T_PORT "Port\240:"
// Aide :
#define T_HELP "Aide\240:"
#define T_LANGUAGE "&Langue..."
// Version :
#define T_VERSION "Version\240:"

// No cable
// Tavrin - câble introuvable
#define T_CABLE_TITLE "Tavrin - c\342ble introuvable"
// Tavrin n'a pas trouvé le câble USB de votre machine à tricoter.
#define T_CABLE_HEADLINE "Tavrin n'a pas trouv\351 le c\342ble USB de votre machine \340 tricoter."
// Veuillez vérifier que :\n• le câble est branché sur le PC et sur la machine,\n• le pilote du câble (FTDI) est installé,\n• aucun autre programme n'utilise le câble.\nPuis redémarrez Tavrin.
#define T_CABLE_CHECK "Veuillez v\351rifier que\240:\n\225 le c\342ble est branch\351 sur le PC et sur la machine,\n\225 le pilote du c\342ble (FTDI) est install\351,\n\225 aucun autre programme n'utilise le c\342ble.\nPuis red\351marrez Tavrin."
#define T_CLOSE "Fermer"

// No cable: searching again, and what to check before
// Réessayer
#define T_TRY_AGAIN "&R\351essayer"
// Veuillez vérifier que :\n• le câble est branché sur le PC et sur la machine,\n• le pilote du câble (FTDI) est installé,\n• aucun autre programme n'utilise le câble.\nPuis cliquez sur Réessayer.
#define T_CABLE_CHECK_TRY "Veuillez v\351rifier que\240:\n\225 le c\342ble est branch\351 sur le PC et sur la machine,\n\225 le pilote du c\342ble (FTDI) est install\351,\n\225 aucun autre programme n'utilise le c\342ble.\nPuis cliquez sur R\351essayer."

// Language choice
#define T_LANGUAGE_TITLE "Langue"
// Choisissez la langue du panneau :
#define T_LANGUAGE_CHOOSE "Choisissez la langue du panneau\240:"
#define T_CANCEL "Annuler"

// The menus of the panel (the executable's menu takes these texts at run time); after a tab, the
// key that also gives the command
#define T_3070 "&Fichier"
#define T_3071 "&Nouvelle disquette...\tCtrl+N"
#define T_3072 "&Quitter\tAlt+F4"
#define T_3073 "&Aide"
#define T_3074 "&Sommaire"
// À &propos de Tavrin...
#define T_3075 "\300 &propos de Tavrin..."

// The row of buttons that open the guide, each in the language it names
// Guide :
#define T_GUIDE "Guide\240:"
// Néerlandais
#define T_GUIDE_NL "N\351erlandais"
#define T_GUIDE_EN "Anglais"
// Français
#define T_GUIDE_FR "Fran\347ais"
#define T_GUIDE_GE "Allemand"
