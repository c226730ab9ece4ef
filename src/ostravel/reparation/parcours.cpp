#include "ostravel/reparation/parcours.h"

#include <algorithm>

#include "ostravel/fondation/fichier_brut.h"
#include "ostravel/reparation/atomes.h"
#include "ostravel/reparation/erreurs.h"

namespace vireline::ostravel::reparation {

namespace fs = std::filesystem;

namespace {

// Longest stretch over which the end of a chunk that cannot be delimited is sought by decoding
// at every byte (sound frames); beyond it only parsers that need no decode are asked.
constexpr std::uint64_t OCTETS_SAUT_DECODE = 4096;

// A chunk of a track that cannot be delimited, passed over.
struct Saut {
    std::size_t piste = 0;
    std::uint64_t fin = 0;
    bool coupe = false;  // the data end inside it: the end of a cut-off recording
};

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
        : lecteur_(lecteur), a_(a), pistes_(pistes) {
        // The tracks that may start a place, the most demanding parsers first: any track at the
        // start, then those the healthy file puts after a chunk of each track.
        const auto ranger = [&](std::vector<std::size_t> c) {
            c.erase(std::remove_if(c.begin(), c.end(), [&](std::size_t t) { return !a_[t]; }), c.end());
            std::stable_sort(c.begin(), c.end(),
                             [&](std::size_t x, std::size_t y) { return a_[x]->force() > a_[y]->force(); });
            return c;
        };
        std::vector<std::size_t> toutes{e.premiere};
        for (std::size_t t = 0; t < a_.size(); ++t)
            if (t != e.premiere) toutes.push_back(t);
        au_debut_ = ranger(std::move(toutes));
        for (std::size_t t = 0; t < a_.size(); ++t) apres_.push_back(ranger(e.suivantes[t]));
        par_morceau_min_ = e.par_morceau_min;
        par_morceau_max_ = e.par_morceau_max;
        octets_morceau_max_ = e.octets_morceau_max;
        const auto muettes = [&](const std::vector<std::size_t>& c) {
            std::vector<std::size_t> m;
            for (std::size_t t : c)
                if (!a_[t] && std::find(m.begin(), m.end(), t) == m.end()) m.push_back(t);
            return m;
        };
        std::vector<std::size_t> toutes_pistes(a_.size());
        for (std::size_t t = 0; t < a_.size(); ++t) toutes_pistes[t] = t;
        muettes_au_debut_ = muettes(toutes_pistes);
        for (std::size_t t = 0; t < a_.size(); ++t) {
            muettes_apres_.push_back(muettes(e.suivantes[t]));
            apres_muette_.push_back(a_[t] ? std::vector<std::size_t>{} : e.suivantes[t]);
        }
    }

    // At `position`, where no chunk was recognised: a chunk of a track that cannot be delimited
    // and may come after `avant`, ending where a following chunk is proven; or nothing.
    std::optional<Saut> saut(std::optional<std::size_t> avant, std::uint64_t position) {
        return saut_parmi(avant ? muettes_apres_[*avant] : muettes_au_debut_, position);
    }

    std::optional<Saut> saut_parmi(const std::vector<std::size_t>& muettes, std::uint64_t position) {
        // The proof of the chunk after the one passed over does not itself pass over another.
        if (dans_saut_) return std::nullopt;
        dans_saut_ = true;
        struct Fin {
            bool& drapeau;
            ~Fin() { drapeau = false; }
        } fin{dans_saut_};
        std::optional<Saut> coupe;
        for (std::size_t u : muettes) {
            const std::uint64_t borne = 2 * octets_morceau_max_[u] + 1;
            const std::uint64_t limite = std::min(lecteur_.fin(), position + borne);
            // Parsers that decode are asked at every byte only over a short stretch.
            const int force_min = borne <= OCTETS_SAUT_DECODE ? 2 : 3;
            for (std::uint64_t q = position + 1; q < limite; ++q)
                for (std::size_t s : apres_muette_[u]) {
                    if (!a_[s] || a_[s]->force() < force_min) continue;
                    if (!commence(s, q)) continue;
                    const auto m = morceau(s, q);
                    if (m && (m->coupe || suite_possible(s, m->fin))) return Saut{u, q, false};
                }
            if (limite == lecteur_.fin() && !coupe) coupe = Saut{u, lecteur_.fin(), true};
        }
        return coupe;
    }

    const std::vector<std::size_t>& candidates(std::optional<std::size_t> avant) const {
        return avant ? apres_[*avant] : au_debut_;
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
        // A track that cannot be delimited may come next: its chunk must end where another one
        // is proven.
        return !muettes_apres_[t].empty() && saut_parmi(muettes_apres_[t], position).has_value();
    }

    // Whether what follows chunk `m` of `t` may follow it; when not, the chunk is shortened one
    // sample at a time until it does (a last "sample" may be another track's bytes that happen
    // to parse). False when no length fits.
    bool raccourcir_jusqu_a_suite(std::size_t t, Morceau& m) {
        while (!suite_possible(t, m.fin)) {
            if (m.tailles.size() <= 1) return false;
            m.fin -= m.tailles.back();
            m.tailles.pop_back();
            while (!m.cles.empty() && m.cles.back() >= m.tailles.size()) m.cles.pop_back();
        }
        return true;
    }

    // A chunk of track `t` at `position`, or nothing.
    std::optional<Morceau> morceau(std::size_t t, std::uint64_t position) {
        AnalyseurPiste& a = *a_[t];
        const std::uint32_t maximum = std::max<std::uint32_t>(1, par_morceau_max_[t]);
        const std::uint32_t minimum = par_morceau_min_[t];
        const DebutSuivant suivant = [this, t](std::uint64_t p) {
            return p >= lecteur_.fin() || autre_structure(t, p);
        };
        const std::size_t rang = pistes_[t].tailles.size();
        Morceau m;
        std::uint64_t p = position;
        for (std::uint32_t k = 0; k < maximum; ++k) {
            if (k > 0 && changement(t, k, minimum, a, p)) break;
            const Echantillon e = a.lire(lecteur_, p, rang + k, &suivant);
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
    // Whether a parser that checks a whole structure sees another track's sample start at `p`,
    // after a chunk of `t` (no decode: cheap enough to be asked at every byte of a sound frame).
    bool autre_structure(std::size_t t, std::uint64_t p) {
        for (std::size_t s : apres_[t]) {
            if (s == t || a_[s]->force() < 3) continue;
            if (a_[s]->lire(lecteur_, p, pistes_[s].tailles.size()).verdict == Verdict::oui) return true;
        }
        return false;
    }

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
    std::vector<std::unique_ptr<AnalyseurPiste>>& a_;
    const std::vector<PisteRetrouvee>& pistes_;
    std::vector<std::size_t> au_debut_;
    std::vector<std::vector<std::size_t>> apres_;
    std::vector<std::uint32_t> par_morceau_min_, par_morceau_max_;
    std::vector<std::uint64_t> octets_morceau_max_;
    std::vector<std::size_t> muettes_au_debut_;            // tracks that cannot be delimited
    std::vector<std::vector<std::size_t>> muettes_apres_;  // those that may follow each track
    std::vector<std::vector<std::size_t>> apres_muette_;   // tracks that may follow each of those
    bool dans_saut_ = false;
};

}  // namespace

Parcours parcourir(const fs::path& abime, const Entrelacement& e, std::vector<std::unique_ptr<AnalyseurPiste>>& a) {
    fondation::FichierBrut f = fondation::FichierBrut::lire(abime);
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
            if (!m->coupe && !marche.raccourcir_jusqu_a_suite(t, *m)) continue;
            choisie = t;
            break;
        }
        if (!choisie) {
            if (const auto saut = marche.saut(avant, pos)) {
                r.pistes[saut->piste].morceaux_sautes += 1;
                r.pistes[saut->piste].octets_sautes += saut->fin - pos;
                pos = saut->fin;
                avant = saut->piste;
                if (saut->coupe) {
                    r.coupe = true;
                    break;
                }
                continue;
            }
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
