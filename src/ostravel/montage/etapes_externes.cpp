#include "ostravel/montage/etapes_externes.h"

namespace vireline::ostravel::montage {

Transcription transcrire_paroles(const resolve::Timeline&, const std::vector<SectionPlacee>&) {
    throw EtapeIndisponible("la transcription des prises de parole n'est pas encore disponible dans cette version");
}

void poser_calques(const resolve::Project&, const resolve::Timeline&) {
    throw EtapeIndisponible("les calques de couleur ne sont pas encore disponibles dans cette version");
}

}  // namespace vireline::ostravel::montage
