/*
 * Rebuilds a conference's running order around its passages. Each mix clip goes into a numbered
 * gap according to how many passages had started by its shooting time, then thin gaps between
 * passages are filled from the fullest one. The output alternates gap 0, passage 0, gap 1, passage
 * 1 and so on, ending with the gap after the last passage. Gap k therefore comes just before
 * passage k, an indexing that every step relies on.
 */
#include "ostravel/montage/entrelacement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "ostravel/montage/couleurs.h"

namespace vireline::ostravel::montage {

namespace {

struct ClipMix {
    std::filesystem::path chemin;
    std::size_t categorie = 0;  // index in MIX
    double heure = 0.0;
    bool datee = true;  // false: the time was borrowed from its section
    const Section* section = nullptr;
};

std::size_t index_mix(const std::string& categorie) {
    for (std::size_t i = 0; i < MIX().size(); ++i)
        if (MIX()[i].first == categorie) return i;
    return MIX().size();
}

// A time that is not finite counts as unknown; a NaN would otherwise break the comparisons and the
// sort further down.
std::optional<double> heure_de(const HeuresDeTournage& heures, const std::filesystem::path& clip) {
    auto it = heures.find(clip.string());
    if (it == heures.end() || !std::isfinite(it->second)) return std::nullopt;
    return it->second;
}

}  // namespace

bool est_conference(const std::vector<Section>& sections) {
    bool public_present = false;
    std::size_t passages = 0;
    for (const auto& s : sections) {
        const std::string m = _mix(s);
        if (m == "Public assis" || m == "Public debout") public_present = true;
        if (m.empty()) ++passages;
    }
    return public_present && passages >= 2;
}

std::vector<Section> entrelacer(const std::vector<Section>& sections, const HeuresDeTournage& heures) {
    std::vector<const Section*> passages;
    for (const auto& s : sections)
        if (_mix(s).empty()) passages.push_back(&s);

    std::vector<double> debuts;
    for (const auto* p : passages) {
        std::optional<double> debut;
        for (const auto& clip : p->clips)
            if (auto h = heure_de(heures, clip)) debut = debut ? std::min(*debut, *h) : *h;
        // When the first passage has no dated clip there is no earlier start to borrow, so it
        // starts at 0.
        debuts.push_back(debut ? *debut : (debuts.empty() ? 0.0 : debuts.back()));
    }

    const std::size_t nb_trous = passages.size() + 1;
    std::vector<std::vector<ClipMix>> trous(nb_trous);
    for (const auto& s : sections) {
        const std::string m = _mix(s);
        if (m.empty()) continue;
        std::optional<double> derniere;
        for (const auto& clip : s.clips)
            if (auto h = heure_de(heures, clip)) derniere = derniere ? std::max(*derniere, *h) : *h;
        for (const auto& clip : s.clips) {
            auto h = heure_de(heures, clip);
            // An infinite time is later than every passage start, which sends the clip to the last
            // gap.
            ClipMix c{clip, index_mix(m), h ? *h : derniere.value_or(std::numeric_limits<double>::infinity()),
                      h.has_value(), &s};
            std::size_t n = 0;
            // With passages starting at 100, 200 and 300, a clip shot at 250 counts two starts and
            // goes to gap 2, before the third passage. A clip at exactly 200 also goes to gap 2.
            // Counting does not need the starts to be in ascending order.
            for (double d : debuts) n += d <= c.heure ? 1 : 0;
            trous[n].push_back(std::move(c));
        }
    }

    // Topping up the gaps between two passages from the fullest gap.
    for (std::size_t k = 1; k + 1 < nb_trous; ++k) {
        while (trous[k].size() < MIX_MIN) {
            std::size_t donneur = 0;
            for (std::size_t j = 1; j < nb_trous; ++j)
                if (trous[j].size() > trous[donneur].size()) donneur = j;
            // A donor must hold more than the minimum, so giving one clip never takes it below.
            // This also ends the loop when no gap can spare anything, leaving the current gap
            // short.
            if (trous[donneur].size() <= MIX_MIN) break;
            auto& d = trous[donneur];
            std::size_t meilleur = 0;
            // Picks the donor's clip shot nearest to the start of the passage that follows this
            // gap. A clip with an infinite time is picked only if the donor has no finite one.
            for (std::size_t i = 1; i < d.size(); ++i)
                if (std::fabs(d[i].heure - debuts[k]) < std::fabs(d[meilleur].heure - debuts[k])) meilleur = i;
            trous[k].push_back(std::move(d[meilleur]));
            d.erase(d.begin() + static_cast<std::ptrdiff_t>(meilleur));
        }
    }

    std::vector<Section> sortie;
    for (std::size_t t = 0; t < nb_trous; ++t) {
        auto& clips = trous[t];
        std::stable_sort(clips.begin(), clips.end(), [](const ClipMix& a, const ClipMix& b) {
            if (a.categorie != b.categorie) return a.categorie < b.categorie;
            if (a.heure != b.heure) return a.heure < b.heure;
            // At equal times, a clip that borrowed its time comes after the dated one.
            return a.datee && !b.datee;
        });
        for (std::size_t i = 0; i < clips.size();) {
            // Clips of one category are merged even when they come from different sections; the
            // name and folder are those of the first clip in the run.
            Section s{clips[i].section->nom, clips[i].section->dossier, {}, MIX()[clips[i].categorie].second, false};
            const std::size_t categorie = clips[i].categorie;
            for (; i < clips.size() && clips[i].categorie == categorie; ++i) s.clips.push_back(clips[i].chemin);
            sortie.push_back(std::move(s));
        }
        if (t < passages.size()) {
            Section p = *passages[t];
            // The palette repeats once there are more passages than colours.
            p.teinte = PASSAGES()[t % PASSAGES().size()];
            p.marqueur = true;
            sortie.push_back(std::move(p));
        }
    }
    return sortie;
}

}  // namespace vireline::ostravel::montage
