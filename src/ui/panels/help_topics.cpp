/*
 * Builds the user guide's French text as data, with no widgets involved. `helpTopics()` calls one
 * builder per topic and returns the results in reading order; a topic pairs a title with a
 * sequence of blocks, where a QString is a paragraph and a QStringList a list. The literals pass
 * through `q()`, directly or by way of `items()`, while the pattern names and descriptions come
 * from the fractal registry. Nothing is cached, so each call rebuilds the guide and reads the
 * registry again. Double brackets and braces stay in the strings as markers for chips and icons.
 */
#include "ui/panels/help_topics.hpp"

#include "fractal/fractal_registry.hpp"

namespace velmora {

namespace {

// Decodes the literal as UTF-8, so this source must be saved and compiled as UTF-8 or accents,
// `×`, `…` and `⚠` come out garbled. Adjacent literals are joined before the call with nothing
// added between them: the space that ends a fragment is what keeps the last word of one line apart
// from the first word of the next.
QString q(const char* text) { return QString::fromUtf8(text); }

// Turns each array entry into one list item, in order. The comma is what separates items: two
// literals with no comma between them join into a single entry, which is how long items are
// wrapped over two lines. Forgetting a comma therefore merges two items without any error.
QStringList items(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* text : texts) out << q(text);
    return out;
}

// Shows the three marker forms the other topics reuse: a label alone (`[[Tab]]`), an icon alone
// (`[[{Help}]]`) and an icon followed by a label (`[[{Play} Projeter]]`). Some counts are written
// out in words and need updating by hand: "trois gestes" announces the three items below it, and
// "trois onglets" the three tab names that follow. Those tab names recur in later topics, so a
// renamed tab has to be changed there too.
Topic firstSteps() {
    return {q("Premiers pas"),
            {
                q("Velmora projette des images, des vidéos, des couleurs ou des motifs animés sur un mur, et déforme "
                  "chacun pour l'ajuster exactement à la surface visée. Pour commencer, trois gestes :"),
                items({
                    "Ajoutez un contenu : [[Choisir une image ou une vidéo]], ou glissez un fichier sur l'écran.",
                    "Glissez les quatre coins du cadre pour le caler sur votre mur.",
                    "Cliquez sur [[{Play} Projeter]] (ou touche [[Tab]]) : l'interface disparaît, seul le rendu reste.",
                }),
                q("[[Échap]] ramène toujours à l'édition. Le bouton d'aide [[{Help}]] en haut à droite, ou la touche [[?]], "
                  "rouvre cette aide. Le panneau latéral a trois onglets : [[Surfaces]] pour les cadres à projeter, "
                  "[[Zones protégées]], et [[Projet]] pour le fichier, le son et la grille."),
                q("Une zone protégée reste toujours noire, quoi que l'on projette : posez-en une sur une issue de secours "
                  "ou un extincteur. Le [[?]] placé à côté d'un réglage explique ce qu'il fait. Tant que vous tenez un "
                  "curseur, la fenêtre de réglages devient presque transparente pour laisser voir l'image. L'icône "
                  "[[{Reset}]] rend à un réglage sa valeur par défaut."),
            }};
}

// The order of the items carries meaning, since the paragraph above promises the steps "dans
// l'ordre": the grid shown in the first step is hidden again in the last. Eight literals make five
// items here, because the first, second and last each span two lines. The 10 × 10 figure is
// repeated in `calibration()` and has to stay the same in both.
Topic wallStepByStep() {
    return {q("Caler un mur pas à pas"),
            {
                q("Pour caler la projection sur un mur réel, dans l'ordre :"),
                items({
                    "Affichez la grille avec [[{Grid} Grille]] dans l'onglet [[Projet]] : elle trace 10 × 10 repères "
                    "dans chaque surface.",
                    "Glissez les coins P0 à P3 sur les coins du mur. [[Alt+glisser]] déplace tout le cadre, "
                    "[[Ctrl+flèches]] l'ajuste au pixel près.",
                    "Ajoutez le contenu, puis ouvrez ses réglages image avec [[{Adjust}]] pour l'accorder au mur.",
                    "Ajoutez des zones protégées sur tout ce qui doit rester sombre.",
                    "Masquez la grille et projetez : la vérification avant projection liste ce qu'il reste à corriger, "
                    "et [[Échap]] ramène à l'édition.",
                }),
            }};
}

// The button list follows the row from left to right, as its introduction says, so reordering the
// buttons means reordering the entries. Seven entries cover eight icons, because the last one
// describes both chevrons. Entries end with a semicolon and the last with a full stop, so a new
// last entry needs that punctuation moved. The rule for `[[Tab]]` while a settings panel is open
// is told again in `modes()`; change the two together.
Topic surfaces() {
    return {q("Surfaces"),
            {
                q("Une surface est un quadrilatère : P0 en haut à gauche, P1 en haut à droite, P2 en bas à droite, P3 en "
                  "bas à gauche. Glisser un coin règle la perspective ; [[Alt+glisser]] déplace la surface entière."),
                q("[[Ctrl+flèches]] déplace d'un pixel le dernier coin saisi, [[Ctrl+Shift+flèches]] de 10 pixels ; "
                  "sans coin saisi, c'est toute la surface qui se déplace. Les coins peuvent sortir du canevas. "
                  "[[Tab]] passe en PLAY, même juste après la saisie d'un coin. Quand un panneau de réglages est "
                  "ouvert, il passe au contraire d'une commande à l'autre, jusqu'aux quatre coins de la surface "
                  "active, et continue ainsi tant que le focus reste visible."),
                q("Jusqu'à 10 surfaces. On en sélectionne une d'un clic, avec [[↑]] et [[↓]], ou avec les touches [[1]] "
                  "à [[9]]. Les boutons des lignes et du bas de la liste servent à renommer, réordonner, dupliquer "
                  "([[{Copy} Dupliquer]]), supprimer ([[{Trash} Supprimer]]) et ajouter ([[{Plus} Surface]]) des surfaces. "
                  "Chacune a son opacité, sa visibilité et son verrou."),
                q("Les boutons d'une ligne, de gauche à droite, restent discrets tant que la ligne n'est ni survolée ni "
                  "active :"),
                items({
                    "[[{Edit}]] renomme la surface (ou double-clic sur le nom, ou [[F2]]) ;",
                    "[[{Adjust}]] ouvre ses réglages image ;",
                    "[[{Fractal}]] ouvre les réglages de sa fractale, pour une surface de motif ;",
                    "[[{Mask}]] ouvre son masque ;",
                    "[[{Eye}]] la masque ou l'affiche ;",
                    "[[{Lock}]] la verrouille : plus aucun point ne bouge ;",
                    "[[{ChevronUp}]] et [[{ChevronDown}]] la font passer devant ou derrière sa voisine.",
                }),
                q("Le curseur de la ligne règle l'opacité de la surface. Le chevron [[{ChevronLeft}]] en haut du "
                  "panneau replie celui-ci."),
                q("[[Maillage]], en bas à droite, montre la grille de points de la surface active (5 × 5 au départ) pour "
                  "courber l'image : glissez un point ; [[Maj+clic]] ou un cadre tracé à l'intérieur en choisit "
                  "plusieurs, que l'on glisse ensemble ou que [[Ctrl+flèches]] pousse ; [[Alt+glisser]] un point emporte "
                  "sa rangée (vers le haut ou le bas) ou sa colonne (de côté). Les boutons ajoutent ou retirent des "
                  "colonnes et des rangées (de 3 à 17) en gardant la forme ; [[Droit]] donne des cases droites. "
                  "La ligne de la surface indique son maillage."),
            }};
}

// Controls the user can press are written in double brackets, while states the program displays,
// such as « En direct », are in French quotation marks; `project()` and `modes()` follow the same
// convention. The opening paragraph lists the kinds of source and the button's choices, and live
// input has its own paragraph at the end, so a new kind of source touches at least the first of
// them.
Topic sources() {
    return {q("Sources"),
            {
                q("Une surface affiche une vidéo, une image fixe, une couleur unie, un motif calculé en temps réel, ou "
                  "rien. La source se choisit en un seul endroit : le bouton au début de la ligne (ou "
                  "[[Choisir une source]]), qui propose [[Fichier…]], [[Couleur]] et [[Fractale]]."),
                q("Choisir un autre type remplace la source ; [[Ctrl+Z]] revient en arrière. Vous pouvez aussi glisser "
                  "des fichiers sur le canevas, ou les ouvrir avec [[O]]."),
                q("Les couleurs viennent d'une palette restreinte, pensée pour les vidéoprojecteurs : pas de blanc pur, "
                  "qui fait un halo sur un mur. Un champ hexadécimal libre (#RRGGBB) accepte aussi toute autre couleur."),
                q("[[Entrée en direct…]] montre une caméra, une carte d'acquisition (ou l'image partagée par OBS) ou un "
                  "flux réseau (srt://, udp://, rtp://, rtsp://). La ligne indique « En direct », « Connexion… » ou "
                  "« Aucun signal » ; sans signal, la dernière image reste assombrie (ou devient noire) et l'entrée se "
                  "reconnecte d'elle-même. Une entrée en direct ne se met pas en pause et n'a pas de son."),
            }};
}

// Of the twelve blocks, only the second and third follow the registry: the count and the list both
// come from `generatorList()`, so a newly registered pattern shows up in both with no edit here.
// The rest is fixed text. "Sept palettes", the 4, 8, 16 or 32 beats, the zoom range and the image
// sizes have to be updated by hand when the program changes. Both helpers are defined further
// down, outside the unnamed namespace, so they must already be declared by an included header.
Topic generators() {
    return {q("Fractales"),
            {
                q("Choisir [[Fractale]] transforme une surface en motif et ouvre sa fenêtre de réglages. Le motif est "
                  "calculé en temps réel, puis traité comme une vidéo : déformation, masques, réglages image et "
                  "opacité s'y appliquent."),
                generatorCountParagraph(generatorList().size()),
                generatorItems(),
                q("Chaque motif ne montre que les réglages dont l'effet se voit nettement, chacun avec son [[?]] et son "
                  "[[{Reset}]] ; [[Réinitialiser tout]] les remet tous. Sur les fractales classiques, le détail suit le "
                  "zoom tout seul ; sur la pluie, le lierre ou les vagues, le zoom règle la taille des éléments."),
                q("Avec une bande-son, les basses font respirer le zoom, et les frappes décalent les couleurs et lâchent "
                  "gouttes, feuilles, vagues, éclairs ou flammes. [[Réaction au son]] dose le tout : c'est le seul "
                  "réglage de réactivité. La fenêtre se détache avec [[{Detach}]]."),
                q("Le feu suit les contours : sous une zone protégée, il glisse puis s'éteint ; au-dessus d'une zone "
                  "posée en bas, il monte ; il colle aux bords de la surface et reste à l'intérieur d'un masque de "
                  "forme. La cymatique dessine des figures de sable : chaque note les redessine, chaque coup de grosse "
                  "caisse disperse le sable."),
                q("[[Deuxième motif]] ajoute un motif par-dessus le premier. Les deux partagent le cadrage, les couleurs, "
                  "la vitesse et la réaction au son ; [[Réglages de]] choisit celui que règlent les curseurs, et chacun "
                  "a sa propre opacité."),
                q("[[Changement automatique]] : tous les 4, 8, 16 ou 32 temps, pendant la lecture, passe aux couleurs "
                  "suivantes, au motif suivant, ou allume puis éteint le deuxième motif. Les réglages enregistrés ne "
                  "changent pas."),
                q("Le zoom plonge vers une zone détaillée de la frontière ; changer de famille ramène à la vue "
                  "d'ensemble. Sur les familles Velmora, la course du curseur Zoom est plus courte (par exemple de "
                  "×0,25 à ×8)."),
                q("Sept palettes, plus un décalage de palette qui fait glisser les couleurs. Cliquer de nouveau sur "
                  "[[Aléatoire]] tire une autre palette."),
                q("[[Finesse de l'image]] va de 640×360 à 1920×1080 : plus fine, l'image est plus nette ; moins fine, "
                  "l'animation est plus fluide. 960×540 par défaut. Les images par seconde indiquées ont été mesurées "
                  "dans le cas le plus coûteux, avec une seule surface fractale."),
                q("Les générateurs demandent OpenGL 3.3 (pilote graphique à jour). Sans lui, vidéos, images et couleurs "
                  "fonctionnent toujours ; seule une surface fractale affiche une erreur."),
            }};
}

// Both buttons act on the active surface, and the sentence about `[[Shift]]` + click extends them
// to all surfaces; keep it after the two descriptions, since "l'un ou l'autre" refers back to
// them. Fitting is described as unavailable for a colour or empty surface because neither has an
// original ratio to fit to. The grid paragraph repeats the 10 × 10 figure of `wallStepByStep()`.
Topic calibration() {
    return {q("Calibration"),
            {
                q("[[Réinitialiser]] ramène la surface active au plein cadre ([[R]]). [[Ajuster]] cale ses coins sur le "
                  "ratio d'origine de sa source, centrée ([[Shift+F]]) ; il n'est pas disponible pour une surface de "
                  "couleur ou vide. [[Shift]] + clic applique l'un ou l'autre à toutes les surfaces."),
                q("La grille de calibration ([[{Grid} Grille]] dans l'onglet [[Projet]], ou [[G]]) trace 10 × 10 "
                  "repères dans l'espace déformé de chaque surface visible, même avant d'y charger un contenu : la "
                  "surface active dans la couleur d'accent, les autres en gris clair."),
            }};
}

// "Trois sections" must match the three names after it, and "Cinq curseurs" counts the glitch
// sliders only, not the five image settings listed in the first paragraph. The last two sentences
// on the glitch belong together: intensity at 0 with some sound reaction still bursts on each hit,
// so the claim that it costs nothing holds only with both at 0. Shortening either sentence would
// make them contradict each other.
Topic imageSettings() {
    return {q("Réglages image"),
            {
                q("Chaque surface a ses propres réglages image : luminosité, contraste, saturation, flou et bruit. Le "
                  "bouton [[{Adjust}]] de sa ligne ouvre leur fenêtre ; on la déplace par sa barre de titre, et elle "
                  "reste ouverte pendant la lecture de la vidéo."),
                q("Trois sections se replient : Image, Glitch et Contour lumineux. Chaque réglage a son [[?]] ; la "
                  "fenêtre devient transparente tant qu'on tient un curseur ; [[{Reset}]] remet un réglage par défaut, "
                  "[[Réinitialiser tout]] les remet tous."),
                q("[[{Detach}]] ouvre les réglages dans une fenêtre séparée, pour un deuxième écran : elle suit la "
                  "surface active de la fenêtre principale et ne devient pas transparente."),
                q("Le contour lumineux (intensité, épaisseur, couleur, tirets qui défilent, réaction aux basses et aux "
                  "frappes) se dessine aussi sur une surface sans source."),
                q("Le glitch décale des bandes, déplace des blocs et sépare les canaux de couleur ; sur une couleur "
                  "unie, il en tire des variantes. Cinq curseurs le règlent. Sa réaction au son le fait éclater à "
                  "chaque frappe, même avec une intensité à 0. Intensité et réaction à 0, il ne coûte rien."),
            }};
}

// `protectedZones()` refers readers back to the shapes and canvas gestures explained here instead
// of repeating them, so an edit to the gestures changes what that topic says as well. The
// paragraph on handles goes shape by shape, because a double-click acts on corners and edges for a
// polygon but on anchors and the outline for a Bézier.
Topic masks() {
    return {q("Masques"),
            {
                q("Une surface peut porter un masque, de fichier ou de forme (jamais les deux), indépendant de sa "
                  "déformation. L'icône [[{Mask}]] de sa ligne ouvre la fenêtre du masque, déplaçable et détachable "
                  "comme les autres."),
                q("[[Aucun]], [[Forme]] ou [[Fichier]] choisit le type. Les masques de forme (carré, cercle, polygone, "
                  "Bézier) sont générés par la carte graphique ; la fenêtre règle leur rayon, leur contour adouci et la "
                  "zone gardée, [[Intérieur]] ou [[Extérieur]]."),
                q("Sur le canevas, un carré ou un cercle se déplace par sa poignée centrale et se redimensionne par "
                  "celle du contour. Un polygone se modifie sommet par sommet : double-clic sur un sommet pour le "
                  "retirer, sur une arête pour en ajouter un. Un Bézier se règle par ses ancres (leurs deux poignées "
                  "suivent) et ses poignées tangentes : double-clic sur une ancre pour la retirer, sur le contour pour "
                  "en ajouter une. Une forme compte de 3 à 16 points. [[Alt+glisser]] à l'intérieur du contour déplace "
                  "la forme entière."),
                q("Un masque fichier est une image en niveaux de gris : ses zones claires gardent la surface, ses zones "
                  "sombres la découpent."),
            }};
}

// Gives only what differs from shape masks, namely hard opaque edges and no inversion, and relies
// on `masks()` coming earlier in the guide for the gestures. Emergency exits and extinguishers are
// also mentioned in `firstSteps()`, and disabled zones in the check described by `modes()`; the
// three must agree. The closing sentence matters to the user: dismissing the banner leaves the
// zones disabled, and only its button brings them back from there.
Topic protectedZones() {
    return {q("Zones protégées"),
            {
                q("Les zones protégées, aussi appelées zones d'exclusion, gardent noire une partie fixe de l'écran "
                  "(issue de secours, extincteur), quoi que l'on projette : elles sont dessinées en dernier, par-dessus "
                  "tout. Jusqu'à 8 par scène ; chacune peut être activée ou désactivée, verrouillée, renommée, "
                  "dupliquée ou supprimée."),
                q("Elles ont les mêmes formes et les mêmes gestes sur le canevas que les masques de forme, mais restent "
                  "toujours nettes et opaques : ni adoucissement, ni inversion. Un contour qui se croise lui-même est "
                  "refusé, et signalé sur le canevas."),
                q("En édition, le bouton d'état en haut à droite indique le nombre de zones actives, ou en rouge celles "
                  "qui sont désactivées, et ouvre l'onglet [[Zones protégées]]. Désactiver une zone est immédiat ; un "
                  "bandeau propose alors [[Annuler]] ([[Tout réactiver]] après plusieurs). Le fermer par sa croix "
                  "[[{Close}]] ou par [[Échap]] laisse les zones désactivées."),
            }};
}

// Separates two scopes that are easy to mix up. Play, pause and stop are described as acting on
// all video surfaces and the soundtrack together, whereas volume, mute and loop belong to one
// surface. The exception is sound: with surface 1 audible, restoring the sound of surface 2 mutes
// surface 1.
Topic playback() {
    return {q("Lecture"),
            {
                q("[[{Play}]] Lecture, [[{Pause}]] Pause et [[{Stop}]] Stop pilotent ensemble toutes les surfaces vidéo "
                  "et la bande-son ; ils sont disponibles dès que la scène contient une vidéo ou une bande-son."),
                q("Le volume [[{Volume}]], la coupure du son et la boucle [[{Loop}]] se règlent par surface et "
                  "n'apparaissent que pour une surface vidéo. Une seule surface peut être audible à la fois : rétablir "
                  "le son de l'une coupe celui des autres."),
            }};
}

// The seven paragraphs go from choosing the source, to the file, to reactions common to both
// sources, then to the microphone and the limits of file analysis. The 40 ms lead is credited to
// files alone, since live sound cannot be known ahead of time. Feast, Bars and Stars are typed by
// hand, while `generatorItems()` takes its names from the registry, so a pattern renamed there
// must be renamed here. The percent sign in "100 %" is plain text, as this string never goes
// through `arg()`.
Topic soundtrack() {
    return {q("Bande-son"),
            {
                q("La source du son est commune à toute la projection. Elle se choisit dans le groupe AUDIO de "
                  "l'onglet [[Projet]] : [[Fichier]] ou [[Micro]]."),
                q("Avec [[Fichier]] : un fichier audio (mp3, wav, flac, ogg, m4a, aac) ou une vidéo, dont seule la piste "
                  "son sert. Elle démarre et s'arrête avec Lecture / Pause, en boucle. Volume, coupure, changement et "
                  "retrait se font au même endroit."),
                q("Toutes les surfaces fractales y réagissent : le zoom respire quand les basses dépassent leur niveau "
                  "des dernières secondes, et la palette se décale sur les frappes et les attaques de notes, par-dessus "
                  "les réglages manuels. C'est le changement dans le son qui compte, pas son volume : un piano fait "
                  "bouger l'image autant qu'une batterie."),
                q("Feast et Bars lisent aussi la forme d'onde et le spectre ; Stars passe en vitesse lumière à chaque "
                  "montée des basses. Les frappes de caisse claire et de charleston déclenchent aussi gouttes de pluie, "
                  "feuilles de lierre, vagues, éclairs et gerbes de feu (chaque flamme suit une bande de fréquences)."),
                q("[[Réaction au son]], propre à chaque surface fractale et à 100 % par défaut, dose le tout. Ce réglage "
                  "n'apparaît qu'une fois une bande-son chargée ou le micro allumé."),
                q("Avec [[Micro]], le micro ou l'entrée ligne de l'ordinateur est analysé en direct : choix de l'entrée, "
                  "Gain (de 0,2 à 8), seuil de bruit, et un indicateur de niveau pour régler les deux. Une entrée "
                  "Bluetooth est signalée : graves quasi absents, 100 à 300 ms de décalage et son traité pour la voix."),
                q("Avec un fichier, les frappes sont anticipées de 40 ms pour compenser le délai d'affichage, ce que le "
                  "micro ne peut pas faire. Le fichier est analysé en entier au chargement : pendant quelques secondes, "
                  "les fractales n'y réagissent pas encore. L'analyse est limitée à 20 minutes ; une vidéo sans piste "
                  "son ne peut pas servir."),
            }};
}

// The saving rule is told as a sequence: the first `[[S]]` asks for a place, a second one writes
// to the same place, and `[[Shift+S]]` asks again. The word « modifié » is quoted as the status
// bar shows it and appears again in `interface()`, so both follow any change of that label.
// Loading and starting a new project share one confirmation rule, hence "de même" in the second.
Topic project() {
    return {q("Projet"),
            {
                q("L'onglet [[Projet]] rassemble [[Charger]], [[Enregistrer]] et [[Nouveau projet]], la source du son ([[Fichier]] ou "
                  "[[Micro]]) et la grille de calibration."),
                q("[[Enregistrer]] ([[S]]) écrit toute la scène (surfaces, zones, réglages, fractales, bande-son) dans un "
                  "fichier .velmora. L'emplacement n'est demandé que la première fois ; ensuite [[S]] enregistre au "
                  "même endroit, et [[Shift+S]] en demande un nouveau. Tant que des modifications ne sont pas "
                  "enregistrées, la barre d'état affiche le nom du projet suivi de « modifié »."),
                q("[[Charger]] remplace la scène par un projet, après confirmation si la scène actuelle n'est pas "
                  "enregistrée ; [[Nouveau projet]] la remplace de même par une scène vide, sans projet. La sauvegarde "
                  "automatique conserve la dernière scène et le projet ouvert pour le prochain lancement, en cas "
                  "de fermeture inattendue."),
                q("Un projet ouvert sur un autre ordinateur garde ses fichiers introuvables : leur ligne le signale et "
                  "[[Rechercher…]] ouvre leur ancien dossier. Un fichier retrouvé fait retrouver les autres, dans le "
                  "même dossier ou au même endroit du dossier du spectacle. L'enregistrement conserve les fichiers "
                  "encore introuvables."),
            }};
}

// Gathers the exceptions to `[[Tab]]` that `firstSteps()` leaves out: with a settings panel open
// or a visible focus, it moves to the next control instead of switching mode. The second paragraph
// names the only five keys that act during projection, so a shortcut from another topic that is
// absent from it, such as `[[S]]`, is understood to do nothing then. The two lost-sound messages
// differ by source: the microphone offers `[[A]]`, the soundtrack file only `[[Échap]]`.
Topic modes() {
    return {q("Mode EDIT / PLAY"),
            {
                q("[[Tab]] bascule entre EDIT (panneau et repères visibles) et PLAY (seule l'image finale). [[Échap]] "
                  "ramène toujours en EDIT, indépendamment du plein écran, que l'on ne quitte jamais. Le bouton "
                  "[[{Play} Projeter]] fait comme [[Tab]]. Quand un panneau de réglages est ouvert, ou que le focus "
                  "se voit sur une commande, [[Tab]] passe à la commande suivante au lieu de basculer."),
                q("La vérification avant projection signale une zone protégée désactivée, une surface masquée ou vide, "
                  "ou une bande-son encore en analyse ; s'il n'y a rien à signaler, la projection démarre aussitôt. "
                  "Pendant la projection, seules [[Espace]], [[Tab]], [[Échap]], [[P]] et [[A]] (reconnecter le micro) "
                  "agissent ; les fenêtres de réglages se ferment au passage en PLAY."),
                q("Si le son est perdu en PLAY, un petit repère s'affiche dans un coin libre, jamais sur une zone "
                  "protégée, et le titre de la fenêtre devient « ⚠ Son perdu ». Avec le micro, le repère indique "
                  "« Son perdu · A relance » : [[A]] reconnecte sans quitter la projection (« Reconnexion… » pendant ce "
                  "temps ; « Micro refusé · Échap » si l'autorisation manque, et [[Échap]] ouvre alors l'onglet "
                  "[[Projet]]). Avec une bande-son illisible, « Son perdu · Échap » : [[Échap]] revient à l'édition."),
            }};
}

// Comes last and picks up what fits no other topic. The chevron is also described in `surfaces()`,
// but only here is the way back given, by the tab at the screen edge or `[[U]]`. `[[P]]` is among
// the keys `modes()` keeps active during projection, which is what makes the advice about testing
// several videos usable there.
Topic interface() {
    return {q("Interface"),
            {
                q("Le panneau flottant se masque avec le chevron [[{ChevronLeft}]] et revient avec l'onglet laissé au "
                  "bord de l'écran ou la touche [[U]], sans interrompre la lecture. La barre d'état indique l'état du "
                  "projet (nom, « modifié »), la résolution du canevas (son rapport au survol) et la version, aussi "
                  "affichée à l'écran de démarrage."),
                q("[[P]] affiche un panneau de diagnostic (images par seconde, envois de textures, surfaces par type de "
                  "source) : pratique pour vérifier combien de surfaces vidéo simultanées l'ordinateur de projection "
                  "tient. Une fractale statique au repos ne coûte rien : elle n'est recalculée que lorsqu'un réglage "
                  "change ou qu'une bande-son l'anime."),
            }};
}

} // namespace

// `arg()` replaces `%1` with the number, so a count of 12 gives "12 motifs au choix, listés
// ci-dessous." The count is a parameter, not read from the registry here, so the sentence can be
// produced for any number. "Ci-dessous" assumes that the list from `generatorItems()` comes right
// after it, as `generators()` arranges. The four static patterns are named by hand: a new static
// one must be added, or the text would say it moves on its own.
QString generatorCountParagraph(std::size_t count) {
    return q("%1 motifs au choix, listés ci-dessous. Mandelbrot, Julia, Burning Ship et Newton sont statiques : "
             "l'image ne change que lorsqu'un réglage bouge. Les autres s'animent seuls, avec un curseur Vitesse.")
        .arg(count);
}

// Makes one line per registered pattern, its name and then the description looked up by its id,
// with the French spacing around the colon. Registry order is kept, with no sorting or filtering,
// so the length always matches the count that `generators()` prints above the list.
// `fromStdString` reads the registry text as UTF-8, like `q()` does for literals.
QStringList generatorItems() {
    QStringList out;
    for (const GeneratorListEntry& entry : generatorList()) {
        out << QString::fromStdString(entry.name) + q(" : ") + QString::fromStdString(generatorDescription(entry.id));
    }
    // With an empty registry the loop adds nothing and this is an empty list, not an error; the
    // paragraph above it would then announce 0 patterns.
    return out;
}

// The order here is the order of the guide, and a topic's position is its index: `firstSteps()` is
// 0 and `interface()` is 13. A new topic needs both its own function and an entry here, since
// nothing registers itself. Placement matters where one topic leans on another, as
// `protectedZones()` does on `masks()`. The vector is returned by value, so the caller owns its
// copy and can change it without affecting later calls.
std::vector<Topic> helpTopics() {
    return {firstSteps(),  wallStepByStep(), surfaces(), sources(),  generators(), calibration(), imageSettings(),
            masks(),       protectedZones(), playback(), soundtrack(), project(),   modes(),       interface()};
}

} // namespace velmora
