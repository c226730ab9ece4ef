#include "ostravel/reparation/parcours.h"

#include <algorithm>

#include "ostravel/fichier_brut.h"
#include "ostravel/reparation/atomes.h"
#include "ostravel/reparation/erreurs.h"

namespace vireline::ostravel::reparation {

namespace fs = std::filesystem;

namespace {

struct Morceau {
    std::uint64_t fin = 0;
    std::vector<std::uint32_t> tailles;
    std::vector<std::uint32_t> cles;  // indexes in `tailles`
    bool coupe = false;               // ended on a sample cut off by the data's end
};

class Marche {
public:
    Marche(LecteurFenetre& lecteur, const Entrelacement& e, std::vector<std::unique_ptr<AnalyseurPiste>>& a,
           const std::vector<PisteRetrouvee>& pistes)
        : lecteur_(lecteur), e_(e), a_(a), pistes_(pistes) {}

    // The tracks that may start at a place after a chunk of `avant` (any track at the start),
    // the most demanding parsers first.
    std::vector<std::size_t> candidates(std::optional<std::size_t> avant) const {
        std::vector<std::size_t> c;
        if (avant) {
            c = e_.suivantes[*avant];
        } else {
            c.push_back(e_.premiere);
            for (std::size_t t = 0; t < a_.size(); ++t)
                if (t != e_.premiere) c.push_back(t);
        }
        c.erase(std::remove_if(c.begin(), c.end(), [&](std::size_t t) { return !a_[t]; }), c.end());
        std::stable_sort(c.begin(), c.end(), [&](std::size_t x, std::size_t y) { return a_[x]->force() > a_[y]->force(); });
        return c;
    }

    // Whether a sample of `t` at `position` runs past the end of the data.
    bool coupe_ici(std::size_t t, std::uint64_t position) {
        return a_[t]->lire(lecteur_, position, pistes_[t].tailles.size()).verdict == Verdict::coupe;
    }

    bool commence(std::size_t t, std::uint64_t position) {
        return a_[t]->commence(lecteur_, position, pistes_[t].tailles.size());
    }

    // Whether a chunk that may follow one of track `t` starts at `position` (or the data ends).
    bool suite_possible(std::size_t t, std::uint64_t position) {
        if (position >= lecteur_.fin()) return true;
        for (std::size_t s : candidates(t))
            if (commence(s, position)) return true;
        return false;
    }

    // A chunk of track `t` at `position`, or nothing.
    std::optional<Morceau> morceau(std::size_t t, std::uint64_t position) {
        AnalyseurPiste& a = *a_[t];
        const std::uint32_t maximum = std::max<std::uint32_t>(1, e_.par_morceau_max[t]);
        const std::uint32_t minimum = e_.par_morceau_min[t];
        const std::size_t rang = pistes_[t].tailles.size();
        Morceau m;
        std::uint64_t p = position;
        for (std::uint32_t k = 0; k < maximum; ++k) {
            if (k > 0 && changement(t, k, minimum, a, p)) break;
            const Echantillon e = a.lire(lecteur_, p, rang + k);
            if (e.verdict == Verdict::coupe) {
                m.coupe = true;
                break;
            }
            if (e.verdict == Verdict::non || e.taille == 0) break;
            if (e.cle) m.cles.push_back(k);
            m.tailles.push_back(static_cast<std::uint32_t>(e.taille));
            p += e.taille;
        }
        if (m.tailles.empty()) return std::nullopt;
        m.fin = p;
        return m;
    }

private:
    // Whether another track's chunk starts at `p`, inside a chunk of `t` holding `k` samples.
    // Before the fewest samples the healthy file puts in a chunk, only a parser that checks a
    // whole structure may end it; fixed-size samples follow the healthy file's counts.
    bool changement(std::size_t t, std::uint32_t k, std::uint32_t minimum, const AnalyseurPiste& a, std::uint64_t p) {
        const bool tot = k < minimum;
        if (tot && a.forme() == AnalyseurPiste::Forme::fixe) return false;
        for (std::size_t s : candidates(t)) {
            if (s == t) continue;
            const int force = a_[s]->force();
            if (force < (tot ? 3 : 2)) continue;
            if (commence(s, p)) return true;
        }
        return false;
    }

    LecteurFenetre& lecteur_;
    const Entrelacement& e_;
    std::vector<std::unique_ptr<AnalyseurPiste>>& a_;
    const std::vector<PisteRetrouvee>& pistes_;
};

}  // namespace

Parcours parcourir(const fs::path& abime, const Entrelacement& e, std::vector<std::unique_ptr<AnalyseurPiste>>& a) {
    FichierBrut f = FichierBrut::lire(abime);
    Parcours r;
    r.fin = std::min(fin_donnees(abime), f.taille());
    r.debut = std::min(debut_donnees(abime), r.fin);
    r.pistes.resize(a.size());
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(f.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    LecteurFenetre lecteur(f, r.fin);
    Marche marche(lecteur, e, a, r.pistes);
    std::uint64_t pos = r.debut;
    std::optional<std::size_t> avant;
    std::size_t total = 0;
    while (pos < r.fin) {
        std::optional<std::size_t> choisie;
        std::optional<Morceau> m;
        for (std::size_t t : marche.candidates(avant)) {
            m = marche.morceau(t, pos);
            if (!m) continue;
            if (!m->coupe && !marche.suite_possible(t, m->fin)) continue;
            choisie = t;
            break;
        }
        if (!choisie) {
            // Nothing recognised here: the end of a cut-off recording when a sample of a track
            // that may come next runs past the data.
            for (std::size_t t : marche.candidates(avant))
                if (marche.coupe_ici(t, pos)) r.coupe = true;
            break;
        }
        PisteRetrouvee& p = r.pistes[*choisie];
        for (std::uint32_t k : m->cles) p.cles.push_back(static_cast<std::uint32_t>(p.tailles.size() + k + 1));
        p.tailles.insert(p.tailles.end(), m->tailles.begin(), m->tailles.end());
        p.morceaux.push_back(pos);
        p.par_morceau.push_back(static_cast<std::uint32_t>(m->tailles.size()));
        total += m->tailles.size();
        if (total > ECHANTILLONS_MAX)
            throw ReparationImpossible("plus de " + std::to_string(ECHANTILLONS_MAX) +
                                       " échantillons trouvés : ce fichier n'est pas un enregistrement de caméra");
        pos = m->fin;
        avant = choisie;
        if (m->coupe) {
            r.coupe = true;
            break;
        }
    }
    r.atteint = pos;
    return r;
}

}  // namespace vireline::ostravel::reparation
