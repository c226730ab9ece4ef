/*
 * Fills the content fields of an analysis row, either from a reading of the clip's frames or from
 * its metadata alone. The one-argument `lire_contenu` asks for an active reader and works out the
 * span, then hands over to the longer overload, whose result goes through `copier_contenu`.
 * Standard exceptions stop here: the metadata route drops them, the frame route keeps their first
 * line in the row.
 */
#include "derush/contenu_ligne.h"

#include <exception>

#include "ostravel/metadonnees.h"
#include "ostravel/vision/moteur.h"

namespace vireline::derush {

namespace contenu = ostravel::contenu;

void copier_contenu(LigneAnalyse& row, const contenu::Contenu& c) {
    auto part = [](int n, int sur) { return sur > 0 ? static_cast<double>(n) / sur : 0.0; };
    row.personnes = c.personnes_max;
    row.empreinte = std::vector<double>(c.empreinte.begin(), c.empreinte.end());
    row.silhouettes = c.images_avec_personnes > 0;
    row.etiquettes = c.etiquettes;
    row.date = c.date;
    // An empty source is not copied, so the field stays as it was instead of holding an empty
    // string.
    if (!c.source_date.empty()) row.source_date = c.source_date;
    row.camera = c.camera;
    row.drone = c.drone;
    row.face_camera = c.face_camera;
    row.note_contenu = contenu::note_contenu(c);
    row.visage = c.visage_taille;
    row.sourires = part(c.images_sourire, c.images);
    row.regards = part(c.images_regard, c.images);
    // Divided by `images_yeux` when that is positive, otherwise by `images`: 2 with `images_yeux`
    // 4 and `images` 10 gives 0.5, not 0.2.
    row.yeux_fermes = part(c.images_yeux_fermes, c.images_yeux > 0 ? c.images_yeux : c.images);
    row.bras_leves = c.bras_leves;
}

void lire_metadonnees(LigneAnalyse& row) {
    try {
        const ostravel::Metadonnees m = ostravel::metadonnees(row.path);
        row.date = m.date;
        if (!m.source_date.empty()) row.source_date = m.source_date;
        row.camera = m.camera;
        row.drone = m.drone;
    } catch (const std::exception&) {
        // ffprobe missing: the arrangement still dates the clip by its file time
    }
}

void lire_contenu(LigneAnalyse& row, ostravel::vision::LecteurImages& lecteur, const contenu::PlageImages& plage,
                  const contenu::ImagesSaisies* images) {
    try {
        // `analyser` finishes before any key is written, so when it throws, the row keeps its
        // earlier content keys and gains only the error.
        copier_contenu(row, contenu::analyser(row.path, plage, lecteur, images));
    } catch (const std::exception& e) {
        row.contenu_erreur = premiere_ligne(e.what());
    }
}

void lire_contenu(LigneAnalyse& row) {
    if (auto lecteur = ostravel::vision::lecteur_actif()) {
        lire_contenu(row, *lecteur, contenu::plage_images(row.path, row.duration));
    }
}

}  // namespace vireline::derush
