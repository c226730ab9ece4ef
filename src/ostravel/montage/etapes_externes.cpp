#include "ostravel/montage/etapes_externes.h"

#include <set>

#include "ostravel/couleur/calques_colo.h"
#include "ostravel/couleur/dosage_lut.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/parole/document.h"
#include "ostravel/parole/marqueurs.h"
#include "ostravel/parole/moteur_du_processus.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::montage {

Transcription transcrire_paroles(const resolve::Timeline& timeline, const std::vector<SectionPlacee>& paroles) {
    Transcription resultat;
    if (paroles.empty()) return resultat;
    const double fps = fondation::lire_reel(timeline.GetSetting("timelineFrameRate")).value_or(25.0);
    const parole::FabriqueMoteur moteur = []() -> parole::MoteurParole& { return parole::moteur_du_processus(); };

    std::vector<parole::ClipTranscrit> clips;
    std::vector<resolve::TimelineItem> items;
    std::set<std::string> vus;
    for (const SectionPlacee& placee : paroles) {
        for (const Pose& pose : placee.poses) items.push_back(pose.item);
        for (const std::filesystem::path& clip : placee.section.clips) {
            if (!vus.insert(texte_nfc(clip.string())).second) continue;
            parole::ClipTranscrit transcrit{clip, parole::phrases(clip, moteur, parole::OptionsTranscription{})};
            if (transcrit.transcription.raison_sans_son) {
                resultat.remarques.push_back(clip.filename().string() + " : pas de transcription, " +
                                             *transcrit.transcription.raison_sans_son + ".");
            }
            clips.push_back(std::move(transcrit));
        }
    }
    resultat.transcrits = static_cast<int>(clips.size());
    resultat.document = parole::ecrire(paroles.front().section.dossier, clips).string();
    resultat.phrases = parole::marquer(timeline, items, clips, fps);
    return resultat;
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
