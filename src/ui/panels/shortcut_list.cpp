/*
 * Builds the list of keyboard shortcuts for the help once and hands the same list to every caller.
 * It holds display text only: no key is bound here, so a row has to be kept in step by hand with
 * the code that reacts to the key.
 */
#include "ui/panels/shortcut_list.hpp"

namespace velmora {

const std::vector<ShortcutEntry>& helpShortcuts() {
    // The lambda runs on the first call only, and the language guards that initialisation against
    // concurrent callers. The reference handed out stays valid until static objects are destroyed
    // at exit.
    static const std::vector<ShortcutEntry> list = [] {
        // The array takes its size from its rows, so adding a shortcut means adding one pair at
        // the place where it should appear.
        const std::pair<const char*, const char*> rows[] = {
            {"?", "Ouvrir cette aide"},
            {"Espace", "Play / Pause"},
            {"Tab", "Bascule EDIT / PLAY (vérification avant projection)"},
            {"Échap", "Sortie de secours - rétablit EDIT (ne quitte pas le fullscreen)"},
            {"U", "Masquer / réafficher le panneau"},
            {"1 – 9", "Sélectionner la surface n, dans l'ordre de la liste"},
            {"↑ / ↓", "Surface précédente / suivante dans la liste"},
            {"N", "Nouvelle surface"},
            {"D", "Dupliquer la surface active"},
            {"F2", "Renommer la surface active (Entrée valide, Échap annule)"},
            {"Suppr", "Supprimer la surface active"},
            {"R", "Réinitialiser la surface active - Shift+R : toutes"},
            {"Shift+F", "Ajuster la surface active"},
            {"O", "Ouvrir une vidéo ou une image pour la surface active"},
            {"S", "Enregistrer le projet en place - Shift+S : enregistrer sous"},
            {"← / →", "Reculer / avancer 5 s"},
            {"M", "Mute / unmute la surface active"},
            {"Ctrl+M", "Nouvelle zone protégée"},
            {"L", "Boucle"},
            {"H", "Visibilité de la surface active"},
            {"G", "Afficher ou masquer la grille de calibration"},
            {"Ctrl+Z", "Annuler - Ctrl+Y ou Ctrl+Shift+Z : rétablir"},
            {"Ctrl+flèches", "Déplacer au pixel le dernier sommet saisi, ou la surface - Shift : 10 pixels"},
            {"Alt+glisser", "Translater la surface, la zone protégée ou le masque de forme entier"},
            {"A", "Reconnecter l'entrée audio (micro) quand le son est perdu - actif aussi en PLAY"},
            {"P", "Statistiques de rendu (FPS, uploads texture) - diagnostic performance"},
        };
        std::vector<ShortcutEntry> out;
        // The literals hold accents and arrows that take several bytes in UTF-8. Read as Latin-1,
        // the two bytes of "É" would become two wrong characters.
        for (const auto& [keys, action] : rows) out.push_back({QString::fromUtf8(keys), QString::fromUtf8(action)});
        return out;
    }();
    return list;
}

} // namespace velmora
