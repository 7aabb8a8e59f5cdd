// Built-in French and English texts (see default_texts.h).
//
// Indexes by group, as the installer uses them:
//   0 welcome       0 title, 1 subtitle, 2..5 the page's four texts
//   1 information   0 title, 1 subtitle, 2 the information text, 3 caption of Next (empty:
//                   the usual one)
//   2 licence       0 title, 1 subtitle, 2 introduction, 3 the licence, 4 agree, 5 refuse
//   3 destination   0 title, 1 subtitle, 2..5 texts, 6 and 7 labels of the space figures,
//                   8 the figures' format (megabytes)
//   4 confirmation  0 title, 1 subtitle, 2..5 texts (3 shows the folder through "%s")
//   5 progress      0 title, 1 subtitle, 2 label of the current file, 3 text
//   6 end           0 title, 1 subtitle, 2 and 3 texts, 4 text shown with the run-at-exit
//                   box when 3 is empty, 5 failure report ("%s" = the reason), 6 run button,
//                   7 run-at-exit box, 8 restart question, 9 forces the restart question
//                   when not empty (so it stays empty)
//   7 messages      by index, as the installer reports them
//   8 buttons       Back, Next, Cancel, Start, OK, Cancel while installing, Restart
//
// The uninstaller's list (one list of 15 texts), in this order: 0 title, 1 question before
// removing, 2 success, 3 some items remained, 4 question for a shared file ("%s" = file),
// 5..8 the answers yes, yes to all, no, no to all, 9..11 progress texts (files, shortcuts,
// registry), 12 a file is in use ("%s" = file), 13 OK, 14 Cancel.
#include "default_texts.h"

namespace pkg {
namespace {

const DefaultTexts kFrench{
    "fr",
    {{
        // 0 welcome
        {"Bienvenue", "", "<fontsize=13><b>Bienvenue dans l'installation de {product}</b></font>",
         "Ce programme va installer {product} sur votre ordinateur.",
         "Il est recommandé de fermer toutes les autres applications avant de continuer.",
         "Cliquez sur Suivant pour continuer, ou sur Quitter pour sortir du programme "
         "d'installation."},
        // 1 information
        {"Informations", "Veuillez lire les informations suivantes avant de continuer.", "", ""},
        // 2 licence
        {"Contrat de licence", "Veuillez lire attentivement le contrat de licence de {product}.",
         "Pour installer {product}, vous devez accepter les termes du contrat suivant.", "",
         "J'&accepte les termes du contrat de licence",
         "Je &n'accepte pas les termes du contrat de licence"},
        // 3 destination
        {"Répertoire", "Choisissez le répertoire dans lequel {product} sera installé.",
         "Le programme d'installation va installer {product} dans le répertoire suivant.",
         "Pour choisir un autre répertoire, tapez son nom ou cliquez sur le bouton à droite du "
         "champ.",
         "", "", "Espace disque nécessaire :", "Espace disque disponible :", "%d Mo"},
        // 4 confirmation
        {"Prêt à installer",
         "Le programme d'installation dispose de toutes les informations nécessaires.",
         "Cliquez sur Démarrer pour lancer l'installation de {product}.",
         "Répertoire d'installation :\n<b>%s</b>",
         "Cliquez sur Précédent pour revoir ou modifier vos choix.", ""},
        // 5 progress
        {"Installation", "Veuillez patienter pendant l'installation de {product}.",
         "Fichier :", "L'installation peut durer quelques minutes.", "", ""},
        // 6 end
        {"Fin de l'installation", "Le programme d'installation de {product} a terminé son travail.",
         "<b>{product} est installé sur votre ordinateur.</b>",
         "Le programme d'installation peut maintenant être fermé.",
         "{product} est prêt à être utilisé.",
         "{product} n'a pas été complètement installé.\n\n%s\n\nVeuillez relancer le programme "
         "d'installation.",
         "&Afficher le fichier Lisez-moi", "&Lancer {product} maintenant",
         "Windows doit être redémarré pour terminer l'installation de {product}. Voulez-vous "
         "redémarrer maintenant ?",
         ""},
        // 7 messages
        {"Installation de {product}",
         "Veuillez sélectionner un répertoire",
         "",
         "",
         "Vérification...",
         "Répertoire invalide.",
         "Le répertoire destination n'existe pas. Voulez vous le créer?",
         "Certains fichiers à remplacer sont en lecture seule. Voulez-vous les remplacer quand "
         "même ?",
         "",
         "",
         "",
         "L'espace disque disponible semble insuffisant. Voulez-vous continuer quand même ?",
         "Pas assez de mémoire!",
         "Voulez-vous vraiment interrompre l'installation ?",
         "Voulez-vous vraiment quitter le programme d'installation ?",
         "Ce programme n'a pas terminé l'installation.",
         "Impossible d'ouvrir le fichier:\n%s",
         "Impossible de créer le fichier :\n%s",
         "Fichier corrompu ou illisible:\n%s",
         "Impossible d'écrire dans le fichier suivant:\n%s",
         "Disque plein!",
         "erreur CRC - impossible d'installer le fichier suivant:\n%s",
         "L'accès au fichier suivant est interdit:\n%s",
         "mis à jour avec succès",
         "enlevé avec succès",
         "installé avec succès",
         "impossible à enlever, accès interdit",
         "erreur - impossible à remplacer, accès interdit",
         "Veuillez insérer le disque numéro %d.",
         "Le fichier suivant est plus récent que celui du programme d'installation "
         ":\n%s\n\nVoulez-vous quand même le remplacer ?",
         "Le fichier suivant est dans une autre langue que celui du programme d'installation "
         ":\n%s\n\nVoulez-vous quand même le remplacer ?",
         "Ce fichier contient des données invalides.",
         "Le fichier suivant est endommagé :\n%s\n\nVoulez-vous continuer l'installation ?"},
        // 8 buttons
        {"< &Précédent", "&Suivant >", "Q&uitter", "&Démarrer", "OK", "&Annuler", "Redémarrer"},
    }},
    {"Désinstallation de {product}",
     "Voulez-vous vraiment supprimer {product} et tous ses composants ?",
     "{product} a été supprimé de votre ordinateur.",
     "Certains éléments n'ont pas pu être supprimés. Vous pouvez les supprimer vous-même.",
     "Le fichier partagé suivant n'est plus utilisé par aucun programme :\n%s\n\nVoulez-vous le "
     "supprimer ?",
     "O&ui", "Oui pour tou&s", "&Non", "N&on pour tous", "Suppression des fichiers...",
     "Suppression des raccourcis...", "Nettoyage du registre...",
     "Le fichier suivant est en cours d'utilisation :\n%s\n\nFermez le programme qui l'utilise, "
     "puis réessayez.",
     "OK", "Annuler"},
};

const DefaultTexts kEnglish{
    "en",
    {{
        // 0 welcome
        {"Welcome", "", "<fontsize=13><b>Welcome to the {product} Setup</b></font>",
         "This program will install {product} on your computer.",
         "It is recommended that you close all other applications before continuing.",
         "Click Next to continue, or Quit to leave Setup."},
        // 1 information
        {"Information", "Please read the following information before continuing.", "", ""},
        // 2 licence
        {"Licence Agreement", "Please read the {product} licence agreement carefully.",
         "To install {product}, you must accept the terms of the following agreement.", "",
         "I &accept the terms of the licence agreement",
         "I do &not accept the terms of the licence agreement"},
        // 3 destination
        {"Destination Folder", "Choose the folder in which {product} will be installed.",
         "Setup will install {product} in the following folder.",
         "To choose another folder, type its name or click the button beside the field.", "", "",
         "Disk space required:", "Disk space available:", "%d MB"},
        // 4 confirmation
        {"Ready to Install", "Setup has all the information it needs.",
         "Click Start to install {product}.", "Destination folder:\n<b>%s</b>",
         "Click Back to review or change your choices.", ""},
        // 5 progress
        {"Installing", "Please wait while {product} is being installed.",
         "File:", "Installation may take a few minutes.", "", ""},
        // 6 end
        {"Setup Complete", "{product} Setup has finished its work.",
         "<b>{product} is installed on your computer.</b>", "You can now close Setup.",
         "{product} is ready to use.",
         "{product} was not completely installed.\n\n%s\n\nPlease run Setup again.",
         "&Show the Read Me file", "&Launch {product} now",
         "Windows must be restarted to finish installing {product}. Do you want to restart now?",
         ""},
        // 7 messages
        {"{product} Setup",
         "Please select a folder",
         "",
         "",
         "Checking...",
         "Invalid folder.",
         "The destination folder does not exist. Do you want to create it?",
         "Some files to be replaced are read-only. Do you want to replace them anyway?",
         "",
         "",
         "",
         "The available disk space seems too small. Do you want to continue anyway?",
         "Not enough memory!",
         "Do you really want to stop the installation?",
         "Do you really want to quit Setup?",
         "Setup did not finish the installation.",
         "Cannot open the file:\n%s",
         "Cannot create the file:\n%s",
         "Damaged or unreadable file:\n%s",
         "Cannot write to the following file:\n%s",
         "Disk full!",
         "CRC error - cannot install the following file:\n%s",
         "Access to the following file is denied:\n%s",
         "updated successfully",
         "removed successfully",
         "installed successfully",
         "cannot be removed, access denied",
         "error - cannot be replaced, access denied",
         "Please insert disk number %d.",
         "The following file is newer than the one Setup would install:\n%s\n\nDo you want to "
         "replace it anyway?",
         "The following file is in another language than the one Setup would install:\n%s\n\nDo "
         "you want to replace it anyway?",
         "This file contains invalid data.",
         "The following file is damaged:\n%s\n\nDo you want to continue the installation?"},
        // 8 buttons
        {"< &Back", "&Next >", "&Quit", "&Start", "OK", "&Cancel", "Restart"},
    }},
    {"{product} Uninstall", "Do you really want to remove {product} and all of its components?",
     "{product} was removed from your computer.",
     "Some items could not be removed. You can remove them yourself.",
     "The following shared file is no longer used by any program:\n%s\n\nDo you want to remove it?",
     "&Yes", "Yes to &all", "&No", "N&o to all", "Removing files...", "Removing shortcuts...",
     "Cleaning the registry...",
     "The following file is in use:\n%s\n\nClose the program that uses it, then try again.", "OK",
     "Cancel"},
};

}  // namespace

const DefaultTexts* defaultTexts(std::string_view code)
{
    for (const DefaultTexts* t : {&kFrench, &kEnglish})
        if (t->code == code)
            return t;
    return nullptr;
}

std::string_view knownLanguageCodes()
{
    return "fr, en";
}

}  // namespace pkg
