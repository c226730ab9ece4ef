#pragma once
// The content keys of an analysis row, taken from the reading of the clip's frames.

#include "derush/ligne.h"
#include "ostravel/contenu/contenu.h"

namespace vireline::derush {

// Sets every content key of `row` from `c` (ratios are 0 when nothing was counted).
void copier_contenu(LigneAnalyse& row, const ostravel::contenu::Contenu& c);

// Sets the shooting date (and where it was read), the camera and the drone flag from the clip's
// own tags and name, for a clip whose frames no image reader reads. A failed read (no ffprobe)
// leaves them absent.
void lire_metadonnees(LigneAnalyse& row);

// Runs the content reading of the clip when an image reader is available and stores its keys,
// or `contenu_erreur` when it fails. Without a reader the row is left as it is.
void lire_contenu(LigneAnalyse& row);
// The same with `lecteur`, over the pictures' span `plage`, on the frames `images` when given
// (see contenu::analyser).
void lire_contenu(LigneAnalyse& row, ostravel::vision::LecteurImages& lecteur,
                  const ostravel::contenu::PlageImages& plage,
                  const ostravel::contenu::ImagesSaisies* images = nullptr);

}  // namespace vireline::derush
