#include "ostravel/reparation/unites_nal.h"

#include <algorithm>
#include <string>

#include "ostravel/fondation/octets_be.h"

namespace vireline::ostravel::reparation {

namespace {

// Reference samples whose units are read to learn the format.
constexpr std::size_t ECHANTILLONS_APPRIS = 240;
// Units in one access unit beyond which the bytes are not a camera's picture.
constexpr int UNITES_MAX = 600;
constexpr std::size_t OCTETS_ENTETE_TRANCHE = 24;
// Floor of the longest plausible unit, for healthy files of small pictures.
constexpr std::uint64_t OCTETS_UNITE_MIN = 1'048'576;

// Exp-Golomb reader over the first bytes of a unit, emulation prevention bytes removed.
class Bits {
public:
    explicit Bits(std::string_view brut) {
        int zeros = 0;
        for (char c : brut) {
            const auto o = static_cast<unsigned char>(c);
            if (zeros >= 2 && o == 3) {
                zeros = 0;
                continue;
            }
            zeros = o == 0 ? zeros + 1 : 0;
            octets_.push_back(static_cast<char>(o));
        }
    }
    int bit() {
        if (pos_ >= octets_.size() * 8) {
            epuise_ = true;
            return 0;
        }
        const int b = (static_cast<unsigned char>(octets_[pos_ / 8]) >> (7 - pos_ % 8)) & 1;
        ++pos_;
        return b;
    }
    // ue(v); a code longer than 31 bits marks the bytes as invalid.
    std::uint32_t ue() {
        int zeros = 0;
        while (bit() == 0) {
            if (++zeros > 31 || epuise_) {
                epuise_ = true;
                return 0;
            }
        }
        std::uint32_t v = 0;
        for (int i = 0; i < zeros; ++i) v = (v << 1) | static_cast<std::uint32_t>(bit());
        return (1U << zeros) - 1 + v;
    }
    bool epuise() const { return epuise_; }

private:
    std::string octets_;
    std::size_t pos_ = 0;
    bool epuise_ = false;
};

struct Unite {
    int type = -1;
    bool vcl = false;
    bool premiere_tranche = false;  // first slice of a picture
    bool ouvre_acces = false;       // a non-VCL unit that starts an access unit
    bool cle = false;
    bool valide = false;
};

// Reads the header of the unit whose first bytes (after the length) are `b`.
Unite lire_unite(std::string_view b, const FormatNal& f) {
    Unite u;
    if (b.empty()) return u;
    const auto o0 = static_cast<unsigned char>(b[0]);
    if (o0 & 0x80) return u;  // forbidden_zero_bit
    if (f.hevc) {
        if (b.size() < 2) return u;
        u.type = (o0 >> 1) & 0x3f;
        const int couche = ((o0 & 1) << 5) | (static_cast<unsigned char>(b[1]) >> 3);
        const int temporel = static_cast<unsigned char>(b[1]) & 7;
        if (temporel == 0 || couche != 0) return u;  // nuh_temporal_id_plus1 is never 0; base layer only
        if (u.type >= 48 || (u.type >= 10 && u.type <= 15) || (u.type >= 22 && u.type <= 31)) return u;
        u.vcl = u.type < 32;
        if (u.vcl) {
            if (b.size() < 3) return u;
            u.premiere_tranche = (static_cast<unsigned char>(b[2]) & 0x80) != 0;
            u.cle = u.type >= 16 && u.type <= 21;
        }
        u.ouvre_acces = u.type == 35 || u.type == 32 || u.type == 33 || u.type == 34 || u.type == 39 ||
                        (u.type >= 41 && u.type <= 44);
    } else {
        u.type = o0 & 0x1f;
        if (u.type == 0 || u.type >= 24) return u;
        const int importance = (o0 >> 5) & 3;
        if ((u.type == 5 || u.type == 7 || u.type == 8) && importance == 0) return u;
        if ((u.type == 6 || u.type == 9 || u.type == 10 || u.type == 11 || u.type == 12) && importance != 0) return u;
        u.vcl = u.type >= 1 && u.type <= 5;
        if (u.vcl) {
            Bits bits(b.substr(1));
            const std::uint32_t premier_mb = bits.ue();
            const std::uint32_t sorte_tranche = bits.ue();
            const std::uint32_t pps = bits.ue();
            if (bits.epuise() || sorte_tranche > 9 || pps > 255) return u;
            if (!f.pps_connus.empty() && !f.pps_connus.count(static_cast<int>(pps))) return u;
            if (u.type == 5 && sorte_tranche % 5 != 2 && sorte_tranche % 5 != 4) return u;  // IDR: I or SI only
            u.premiere_tranche = premier_mb == 0;
            u.cle = u.type == 5;
        }
        u.ouvre_acces = u.type == 9 || u.type == 7 || u.type == 8 || u.type == 6 || (u.type >= 14 && u.type <= 18);
    }
    u.valide = f.types_vus.empty() || f.types_vus.count(u.type) > 0;
    return u;
}

std::uint64_t lire_longueur(std::string_view b, int octets) {
    std::uint64_t v = 0;
    for (int i = 0; i < octets; ++i) v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    return v;
}

std::set<int> pps_de(std::string_view avcc) {
    std::set<int> ids;
    if (avcc.size() < 6) return ids;
    std::size_t p = 5;
    int n = static_cast<unsigned char>(avcc[p++]) & 0x1f;
    for (int i = 0; i < n; ++i) {  // sequence parameter sets: skipped
        if (p + 2 > avcc.size()) return {};
        p += 2 + fondation::lire_be16(avcc, p);
    }
    if (p >= avcc.size()) return {};
    n = static_cast<unsigned char>(avcc[p++]);
    for (int i = 0; i < n; ++i) {
        if (p + 2 > avcc.size()) return {};
        const std::size_t l = fondation::lire_be16(avcc, p);
        p += 2;
        if (l < 2 || p + l > avcc.size()) return {};
        Bits bits(avcc.substr(p + 1, l - 1));
        const std::uint32_t id = bits.ue();
        if (bits.epuise() || id > 255) return {};
        ids.insert(static_cast<int>(id));
        p += l;
    }
    return ids;
}

}  // namespace

bool codec_nal(std::string_view codec) {
    return codec == "avc1" || codec == "avc3" || codec == "hvc1" || codec == "hev1";
}

FormatNal format_nal(const TablesPiste& piste) {
    FormatNal f;
    f.hevc = piste.piste.codec == "hvc1" || piste.piste.codec == "hev1";
    if (f.hevc) {
        if (auto hvcc = boite_dans(piste.description, "hvcC"); hvcc && hvcc->size() > 21)
            f.octets_longueur = (static_cast<unsigned char>((*hvcc)[21]) & 3) + 1;
    } else if (auto avcc = boite_dans(piste.description, "avcC"); avcc && avcc->size() > 4) {
        f.octets_longueur = (static_cast<unsigned char>((*avcc)[4]) & 3) + 1;
        f.pps_connus = pps_de(*avcc);
    }
    if (f.octets_longueur == 3) f.octets_longueur = 4;  // not a valid size: the common one
    return f;
}

FormatNal format_nal_appris(const TablesPiste& piste, const fondation::FichierBrut& saine) {
    FormatNal f = format_nal(piste);
    LecteurFenetre lecteur(saine, saine.taille());
    std::set<int> types;
    int tranches_max = 0;
    std::size_t rang = 0;
    for (std::size_t m = 0; m < piste.positions_morceaux.size() && rang < ECHANTILLONS_APPRIS; ++m) {
        std::uint64_t pos = piste.positions_morceaux[m];
        for (std::uint32_t k = 0;
             k < piste.echantillons_par_morceau[m] && rang < piste.tailles.size() && rang < ECHANTILLONS_APPRIS;
             ++k, ++rang) {
            const std::uint64_t fin = pos + piste.tailles[rang];
            int tranches = 0;
            for (std::uint64_t p = pos; p < fin;) {
                const std::string_view b =
                    lecteur.voir(p, static_cast<std::size_t>(f.octets_longueur) + OCTETS_ENTETE_TRANCHE);
                if (b.size() <= static_cast<std::size_t>(f.octets_longueur)) break;
                const std::uint64_t l = lire_longueur(b, f.octets_longueur);
                const Unite u = lire_unite(b.substr(static_cast<std::size_t>(f.octets_longueur)), f);
                if (u.type >= 0) types.insert(u.type);
                if (u.vcl) ++tranches;
                p += static_cast<std::uint64_t>(f.octets_longueur) + l;
            }
            tranches_max = std::max(tranches_max, tranches);
            pos = fin;
        }
    }
    // Learnt only from a healthy file that showed pictures; otherwise the format stays open.
    if (tranches_max > 0) {
        f.types_vus = std::move(types);
        f.tranches_max = tranches_max;
        // A unit longer than four times the largest picture is foreign bytes read as a length,
        // not a picture cut off by the end of the data.
        std::uint64_t plus_grande = 0;
        for (std::uint32_t t : piste.tailles) plus_grande = std::max<std::uint64_t>(plus_grande, t);
        f.octets_max = std::max<std::uint64_t>(4 * plus_grande, OCTETS_UNITE_MIN);
    }
    return f;
}

Echantillon unite_acces(LecteurFenetre& lecteur, std::uint64_t position, const FormatNal& f) {
    const auto lg = static_cast<std::uint64_t>(f.octets_longueur);
    const std::uint64_t fin = lecteur.fin();
    std::uint64_t p = position;
    int tranches = 0;
    bool cle = false;
    for (int n = 0; n < UNITES_MAX; ++n) {
        if (p >= fin) break;
        const std::string_view b = lecteur.voir(p, static_cast<std::size_t>(lg) + OCTETS_ENTETE_TRANCHE);
        if (b.size() < lg + 3) {
            // Too few bytes left to judge a unit: the end of a cut-off recording.
            if (tranches == 0) return {Verdict::coupe};
            break;
        }
        const std::uint64_t longueur = lire_longueur(b, f.octets_longueur);
        const Unite u = lire_unite(b.substr(static_cast<std::size_t>(lg)), f);
        const bool continue_acces = u.valide && !(tranches > 0 && (u.ouvre_acces || (u.vcl && u.premiere_tranche))) &&
                                    !(u.vcl && tranches == 0 && !u.premiere_tranche) &&
                                    !(u.vcl && f.tranches_max > 0 && tranches >= f.tranches_max);
        const bool plausible = longueur != 0 && (f.octets_max == 0 || longueur <= f.octets_max);
        if (!continue_acces || !plausible) break;              // the next sample (of this or another track) starts here
        if (longueur > fin - p - lg) return {Verdict::coupe};  // a unit of this picture runs past the data
        if (u.vcl) ++tranches;
        cle = cle || u.cle;
        p += lg + longueur;
    }
    if (tranches == 0) return {Verdict::non};
    return {Verdict::oui, p - position, cle};
}

}  // namespace vireline::ostravel::reparation
