#include "ostravel/montage/etapes_externes.h"

#include "ostravel/couleur/calques_colo.h"
#include "ostravel/couleur/dosage_lut.h"

namespace vireline::ostravel::montage {

Transcription transcrire_paroles(const resolve::Timeline&, const std::vector<SectionPlacee>&) {
    throw EtapeIndisponible("la transcription des prises de parole n'est pas encore disponible dans cette version");
}

resolve::Timeline poser_calques(const resolve::Resolve& resolve, const resolve::Project& projet,
                                const resolve::Timeline& timeline) {
    const auto pose = couleur::poser_calques(resolve, timeline, couleur::DOSAGE_LUT, {});
    const std::string avant = pose.resultat.value("avant", "");
    for (int i = 1; i <= projet.GetTimelineCount(); ++i)
        if (const resolve::Timeline t = projet.GetTimelineByIndex(i); t && t.GetName() == avant) {
            projet.GetMediaPool().DeleteTimelines({t});
            break;
        }
    return pose.timeline;
}

}  // namespace vireline::ostravel::montage
