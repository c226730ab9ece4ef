/*
 * Turns the moov of a healthy file into per-track descriptions, either a few leading fields or
 * full sample tables. The callers locate the moov, walk its trak atoms in the order returned and
 * give each one to the same single-track reader. The full-table path then expands the run-length
 * tables into one value per sample or per chunk. Its steps depend on each other: sizes bound the
 * durations, and chunk positions set how far the samples-per-chunk runs extend. Nothing is kept
 * between calls, and views into the input are copied into owned strings and vectors before being
 * returned.
 */
#include "ostravel/reparation/pistes.h"

#include <algorithm>

#include "ostravel/fondation/octets_be.h"

namespace vireline::ostravel::reparation {

namespace {

std::optional<Atome> premier_profond(std::string_view data, std::string_view nom, std::uint64_t debut,
                                     std::uint64_t fin) {
    auto t = tous(data, nom, debut, fin);
    if (t.empty()) return std::nullopt;
    return t.front();
}

// The payload of `a` as held in the data, from byte `depuis` of the payload.
std::string_view charge(std::string_view data, const Atome& a, std::uint64_t depuis = 0) {
    const std::uint64_t debut = a.debut_charge() + depuis;
    const std::uint64_t fin = a.fin(data.size());
    // An atom too short to reach `depuis` gives an empty view; the test also keeps `fin - debut`
    // from wrapping around.
    if (debut >= fin) return {};
    return data.substr(debut, fin - debut);
}

// Entry count (after version/flags) of a table whose entries are `largeur` bytes, checked
// against the bytes the table holds.
std::uint32_t entrees(std::string_view t, std::uint64_t entete, std::uint64_t largeur, const char* nom) {
    // `entete` counts the bytes before the first entry, and the entry count is its last field: at
    // byte 4 for an 8-byte prefix, at byte 8 for the 12-byte one of stsz.
    if (t.size() < entete)
        throw AtomesInvalides(std::string("table ") + nom + " trop courte dans le fichier de référence");
    const std::uint32_t n = fondation::lire_be32(t, entete - 4);
    // Dividing the bytes held avoids multiplying an untested count. With 20 bytes, a prefix of 8
    // and entries of 4, at most 3 entries pass.
    if (n > (t.size() - entete) / largeur)
        throw AtomesInvalides(std::string("la table ") + nom +
                              " du fichier de référence annonce plus d'entrées qu'elle n'en contient");
    return n;
}

}  // namespace

Piste piste(std::string_view data, std::uint64_t offset, std::uint64_t taille, std::uint64_t entete) {
    Piste p;
    // An offset outside the data yields the default Piste, and a field whose atom is absent below
    // likewise keeps its default.
    if (offset >= data.size()) return p;
    const Atome trak{"trak", offset, taille, entete};
    const std::uint64_t debut = trak.debut_charge();
    const std::uint64_t fin = trak.fin(data.size());
    auto texte4 = [&](const Atome& a, std::uint64_t k) -> std::string {
        // `k` counts from the atom's start as if its header were 8 bytes, so 16 means payload byte
        // 8. Starting from `debut_charge()` keeps this right for a longer header.
        const std::uint64_t pos = a.debut_charge() + (k - 8);
        if (pos + 4 > a.fin(data.size())) return {};
        return std::string(data.substr(pos, 4));
    };
    if (auto a = premier_profond(data, "hdlr", debut, fin)) p.sorte = texte4(*a, 16);
    // Payload byte 12 of stsd: past version/flags, the entry count and the first entry's size
    // comes its four-character format.
    if (auto a = premier_profond(data, "stsd", debut, fin)) p.codec = texte4(*a, 20);
    if (auto a = premier_profond(data, "stsc", debut, fin))
        if (auto v = champ32(data, *a, 20)) p.par_morceau = *v;
    if (auto a = premier_profond(data, "stsz", debut, fin))
        if (auto v = champ32(data, *a, 12)) p.taille_echantillon = *v;
    if (auto a = premier_profond(data, "mdhd", debut, fin)) {
        // Version 1 headers carry 64-bit dates, which move the time scale 8 bytes further.
        const bool v1 =
            a->debut_charge() < a->fin(data.size()) && static_cast<unsigned char>(data[a->debut_charge()]) == 1;
        if (auto v = champ32(data, *a, v1 ? 28 : 20)) p.echelle = *v;
    }
    if (auto a = premier_profond(data, "stts", debut, fin))
        if (auto v = champ32(data, *a, 20)) p.duree_echantillon = *v;
    return p;
}

std::vector<Piste> pistes(std::string_view saines) {
    auto moov = moov_de(saines);
    if (!moov) throw AtomesInvalides("le fichier de référence n'a pas d'index (atome moov) lisible");
    std::vector<Piste> trouvees;
    for (const Atome& t : traks_de(saines, *moov)) trouvees.push_back(piste(saines, t.offset, t.taille, t.entete));
    return trouvees;
}

double cadence(std::string_view saines) {
    // Time scale divided by the first sample duration: 30000 and 1001 give about 29.97. A zero
    // duration counts as 1, which avoids dividing by zero. A file without a moov raises in
    // `pistes` and does not reach the 25.0 fallback.
    for (const Piste& p : pistes(saines))
        if (p.codec == "avc1") return static_cast<double>(p.echelle) / std::max<std::uint32_t>(1, p.duree_echantillon);
    return 25.0;
}

std::vector<std::uint32_t> tailles_images(std::string_view data) {
    auto moov = moov_de(data);
    // Unlike `pistes`, a missing moov gives an empty list here and raises nothing.
    if (!moov) return {};
    for (const Atome& t : traks_de(data, *moov)) {
        if (piste(data, t.offset, t.taille, t.entete).codec != "avc1") continue;
        auto stsz = tous(data, "stsz", t.debut_charge(), t.offset + t.taille);
        if (stsz.empty()) return {};
        const std::string_view table = charge(data, stsz.front());
        const std::uint32_t n = entrees(table, 12, 4, "stsz");
        std::vector<std::uint32_t> tailles(n);
        for (std::uint32_t i = 0; i < n; ++i) tailles[i] = fondation::lire_be32(table, 12 + 4ULL * i);
        return tailles;
    }
    return {};
}

std::vector<TablesPiste> tables_pistes(std::string_view saines) {
    auto moov = moov_de(saines);
    if (!moov) throw AtomesInvalides("le fichier de référence n'a pas d'index (atome moov) lisible");
    std::vector<TablesPiste> resultat;
    for (const Atome& t : traks_de(saines, *moov)) {
        TablesPiste tp;
        tp.piste = piste(saines, t.offset, t.taille, t.entete);
        const std::uint64_t debut = t.debut_charge(), fin = t.fin(saines.size());
        auto table = [&](std::string_view nom) -> std::optional<std::string_view> {
            auto a = premier_profond(saines, nom, debut, fin);
            if (!a) return std::nullopt;
            return charge(saines, *a);
        };
        // 16 bytes cover version/flags, the entry count, and the size and format of the first
        // entry.
        if (auto stsd = table("stsd"); stsd && stsd->size() >= 16) {
            const std::uint32_t taille = fondation::lire_be32(*stsd, 8);
            // The size counts its own field, so the copy starts at byte 8. An entry running past
            // the table is not copied, and the description stays empty.
            if (taille >= 8 && taille <= stsd->size() - 8) tp.description = std::string(stsd->substr(8, taille));
        }
        // Sample sizes.
        if (auto stsz = table("stsz")) {
            if (stsz->size() < 12) throw AtomesInvalides("table stsz trop courte dans le fichier de référence");
            const std::uint32_t commune = fondation::lire_be32(*stsz, 4);
            const std::uint32_t n = fondation::lire_be32(*stsz, 8);
            // This limit comes before any allocation because a table with a common size stores no
            // entries: 12 bytes could otherwise claim billions of samples.
            if (n > ECHANTILLONS_MAX)
                throw AtomesInvalides("une piste du fichier de référence annonce trop d'échantillons");
            if (commune != 0) {
                tp.tailles.assign(n, commune);
            } else {
                // Called only for its check that `n` entries really fit; the count it returns is
                // the one already read.
                entrees(*stsz, 12, 4, "stsz");
                tp.tailles.resize(n);
                for (std::uint32_t i = 0; i < n; ++i) tp.tailles[i] = fondation::lire_be32(*stsz, 12 + 4ULL * i);
            }
        }
        // Chunk offsets, 32 or 64 bits.
        if (auto stco = table("stco")) {
            const std::uint32_t n = entrees(*stco, 8, 4, "stco");
            for (std::uint32_t i = 0; i < n; ++i)
                tp.positions_morceaux.push_back(fondation::lire_be32(*stco, 8 + 4ULL * i));
        } else if (auto co64 = table("co64")) {
            const std::uint32_t n = entrees(*co64, 8, 8, "co64");
            for (std::uint32_t i = 0; i < n; ++i)
                tp.positions_morceaux.push_back(fondation::lire_be64(*co64, 8 + 8ULL * i));
        }
        // Samples per chunk: runs of (first chunk, samples per chunk).
        if (auto stsc = table("stsc")) {
            const std::uint32_t n = entrees(*stsc, 8, 12, "stsc");
            // The chunk count comes from stco or co64, so those must be read before this table.
            const std::size_t morceaux = tp.positions_morceaux.size();
            if (morceaux > ECHANTILLONS_MAX)
                throw AtomesInvalides("une piste du fichier de référence annonce trop de morceaux");
            tp.echantillons_par_morceau.assign(morceaux, 0);
            // Chunks are numbered from 1, so starting at 0 also refuses a first run that claims
            // chunk 0.
            std::uint64_t precedent = 0;
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint64_t premier = fondation::lire_be32(*stsc, 8 + 12ULL * i);
                // Runs must go forward; otherwise the table is forged (and would cost quadratic time).
                if (premier <= precedent) throw AtomesInvalides("table stsc du fichier de référence dans le désordre");
                precedent = premier;
                const std::uint32_t par = fondation::lire_be32(*stsc, 12 + 12ULL * i);
                // A run lasts until the next run's first chunk, read 12 bytes further on; the last
                // one extends through the final chunk. With 5 chunks, runs (1, 3) and (4, 2) give
                // 3, 3, 3, 2, 2.
                const std::uint64_t suivant = i + 1 < n ? fondation::lire_be32(*stsc, 20 + 12ULL * i) : morceaux + 1;
                // The bound on `morceaux` keeps the writes inside the vector when a run names
                // chunks that have no position.
                for (std::uint64_t c = std::max<std::uint64_t>(premier, 1); c < suivant && c <= morceaux; ++c)
                    tp.echantillons_par_morceau[c - 1] = par;
            }
        }
        // Durations, expanded but never past the number of samples.
        if (auto stts = table("stts")) {
            const std::uint32_t n = entrees(*stts, 8, 8, "stts");
            for (std::uint32_t i = 0; i < n && tp.durees.size() < tp.tailles.size(); ++i) {
                const std::uint64_t compte = fondation::lire_be32(*stts, 8 + 8ULL * i);
                const std::uint32_t duree = fondation::lire_be32(*stts, 12 + 8ULL * i);
                // With 10 samples, entries (8, 1000) and (5, 500) give eight durations of 1000 and
                // only two of 500.
                const std::uint64_t garde = std::min<std::uint64_t>(compte, tp.tailles.size() - tp.durees.size());
                tp.durees.insert(tp.durees.end(), garde, duree);
            }
        }
        // When stts covers too few samples, the last duration is repeated, or 1 is used if there
        // is none, so `durees` and `tailles` have equal lengths.
        tp.durees.resize(tp.tailles.size(), tp.durees.empty() ? 1 : tp.durees.back());
        tp.table_cles = table("stss").has_value();
        // The chunks must account for the samples exactly, or the layout learnt would be wrong.
        std::uint64_t total = 0;
        // A track with samples but no stsc sums to 0 and is refused here too.
        for (std::uint32_t k : tp.echantillons_par_morceau) total += k;
        if (total != tp.tailles.size())
            throw AtomesInvalides("les tables d'une piste du fichier de référence ne concordent pas (" +
                                  tp.piste.codec + ")");
        resultat.push_back(std::move(tp));
    }
    return resultat;
}

}  // namespace vireline::ostravel::reparation
