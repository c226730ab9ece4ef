/*
 * Builds the index of an H.264 recording from the images and sound blocks found in the damaged
 * file, then writes the rebuilt file. ecrire_mov is the whole path: construire_index checks the
 * pieces and replaces the tables in the healthy file's moov, then ecrire_fichier_reconstruit lays
 * out ftyp, mdat and moov under a temporary name. The index assumes that layout, so the shift in
 * construire_index and the mdat header written later must agree. Of the tracks, only the first
 * avc1 one and sound tracks with samples are kept.
 */
#include "ostravel/reparation/mp4atomes.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "ostravel/fondation/fichier_brut.h"
#include "ostravel/fondation/octets_be.h"
#include "ostravel/reparation/placement.h"

namespace vireline::ostravel::reparation {

namespace fs = std::filesystem;

namespace {

// Bytes read at the head of each image: a key unit starting further in is not seen.
constexpr std::uint64_t OCTETS_TEST_CLE = 4'096;

}  // namespace

std::vector<std::uint32_t> images_cles(const fs::path& abime, const std::vector<Morceau>& images) {
    fondation::FichierBrut f = fondation::FichierBrut::lire(abime);
    std::vector<std::uint32_t> cles;
    std::string tampon(OCTETS_TEST_CLE, '\0');
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::size_t voulu = static_cast<std::size_t>(std::min(images[i].taille, OCTETS_TEST_CLE));
        const std::size_t n = f.lire_a(images[i].position, tampon.data(), voulu);
        const std::string_view b(tampon.data(), n);
        std::uint64_t pos = 0;
        // Each unit is a 4-byte length, then a byte whose low five bits are its type. The n >= 5
        // test comes first because n - 5 would wrap around on a shorter read.
        for (int unite = 0; unite < 8 && n >= 5 && pos <= n - 5; ++unite) {
            const int type = static_cast<unsigned char>(b[pos + 4]) & 0x1f;
            // In H.264, 5 is a slice of an IDR picture and 7 a sequence parameter set; either
            // marks the image as a key. Sample numbers in stss start at 1, hence i + 1.
            if (type == 5 || type == 7) {
                cles.push_back(static_cast<std::uint32_t>(i + 1));
                break;
            }
            // A 2-byte unit at 0 puts the next length at 6. The sum is 64-bit, so a huge length
            // ends the loop instead of wrapping.
            pos += 4 + std::uint64_t{fondation::lire_be32(b, pos)};
        }
    }
    // An empty stss would mean that no sample can be decoded on its own, so the first image is
    // listed.
    if (cles.empty()) cles.push_back(1);
    return cles;
}

std::string ftyp_de(std::string_view saines) {
    std::string ftyp;
    if (auto a = premier(saines, "ftyp", 0, saines.size())) {
        if (a->taille > saines.size() - a->offset)
            throw AtomesInvalides("l'atome ftyp du fichier de référence est coupé");
        ftyp.assign(saines.substr(a->offset, a->taille));
    } else {
        // Without an ftyp in the healthy file, a minimal QuickTime one is made: size 4, type and
        // brand 8, version 4, one compatible brand 4, 20 bytes in all.
        fondation::ajouter_be32(ftyp, 20);
        ftyp += "ftypqt  ";
        fondation::ajouter_be32(ftyp, 512);
        ftyp += "qt  ";
    }
    return ftyp;
}

IndexReconstruit construire_index(const fs::path& abime, std::string_view saines, const std::vector<Morceau>& images,
                                  const std::vector<std::vector<Morceau>>& blocs_son) {
    fondation::FichierBrut source = fondation::FichierBrut::lire(abime);
    const std::uint64_t taille_abime = source.taille();
    // Clamped, so that octets_media cannot wrap below zero when the data start is given past the
    // end of the file.
    const std::uint64_t debut = std::min(debut_donnees(abime), taille_abime);
    const std::uint64_t octets_media = taille_abime - debut;

    if (images.size() > std::numeric_limits<std::uint32_t>::max())
        throw AtomesInvalides("trop d'images pour un seul index");
    // The comparisons run in this order so that taille_abime - m.position is computed only once
    // the position is known to be inside; position + taille could overflow.
    auto dans_le_fichier = [&](const Morceau& m) {
        return m.position >= debut && m.position <= taille_abime && m.taille <= taille_abime - m.position;
    };
    for (const Morceau& m : images)
        if (!dans_le_fichier(m) || m.taille > std::numeric_limits<std::uint32_t>::max())
            throw AtomesInvalides("une image trouvée sort des données du fichier abîmé");
    for (const auto& blocs : blocs_son)
        for (const Morceau& m : blocs)
            if (!dans_le_fichier(m)) throw AtomesInvalides("un bloc de son sort des données du fichier abîmé");

    std::string ftyp = ftyp_de(saines);
    const std::int64_t decalage = static_cast<std::int64_t>(ftyp.size()) + 16 - static_cast<std::int64_t>(debut);
    auto deplace = [&](std::uint64_t p) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(p) + decalage); };

    auto moov_atome = moov_de(saines);
    if (!moov_atome) throw AtomesInvalides("le fichier de référence n'a pas d'index (atome moov) lisible");
    Noeud moov{"moov", true, arbre(saines, moov_atome->debut_charge(), moov_atome->offset + moov_atome->taille), {}};
    const std::vector<Piste> lues = pistes(saines);
    auto video = std::find_if(lues.begin(), lues.end(), [](const Piste& p) { return p.codec == "avc1"; });
    if (video == lues.end()) throw AtomesInvalides("le fichier de référence n'a pas de piste vidéo H.264");
    // pistes() and the loop over trak nodes below must number the tracks alike: this rank picks
    // the video trak.
    const std::size_t index_video = static_cast<std::size_t>(video - lues.begin());
    // 25000 units per second and 1000 per image give 25 images per second, so 500 images last 20
    // s; the sound tracks get this duration in their headers too.
    const double ips = static_cast<double>(video->echelle) / std::max<std::uint32_t>(1, video->duree_echantillon);
    const double duree_s = ips > 0 ? static_cast<double>(images.size()) / ips : 0.0;
    const double echelle = echelle_film(moov);
    const std::uint32_t par_paquet = std::max<std::uint32_t>(1, video->par_morceau);
    const std::vector<std::uint32_t> cles = images_cles(abime, images);

    std::vector<Noeud> enfants;
    std::size_t n_trak = 0;
    std::size_t son_suivant = 0;
    for (Noeud& e : moov.enfants) {
        if (e.nom == "mvhd") {
            e.contenu = detail::avec_duree("mvhd", std::move(e.contenu), duree_s * echelle);
            enfants.push_back(std::move(e));
            continue;
        }
        if (e.nom != "trak") {
            enfants.push_back(std::move(e));
            continue;
        }
        const std::size_t numero = n_trak++;
        if (numero >= lues.size()) continue;
        const Piste& p = lues[numero];
        Tables tables;
        if (numero == index_video) {
            std::vector<std::uint32_t> tailles;
            tailles.reserve(images.size());
            for (const Morceau& m : images) tailles.push_back(static_cast<std::uint32_t>(m.taille));
            std::vector<std::uint64_t> morceaux;
            // Only the first image of each packet gets a position. Readers find the others by
            // adding the sizes, so the images of a packet must follow each other without a gap.
            for (std::size_t i = 0; i < images.size(); i += par_paquet) morceaux.push_back(deplace(images[i].position));
            tables = {{"stts", table_stts(images.size(), p.duree_echantillon)},
                      {"stsz", table_stsz(0, tailles, tailles.size())},
                      {"stsc", table_stsc(p.par_morceau)},
                      {"stco", std::nullopt},
                      {"co64", table_co64(morceaux)},
                      {"stss", table_stss(cles)}};
        } else if (p.sorte == "soun") {
            static const std::vector<Morceau> aucun;
            const auto& blocs = son_suivant < blocs_son.size() ? blocs_son[son_suivant] : aucun;
            // Advanced even for a sound track then left out, so blocs_son stays matched to the
            // sound tracks by rank.
            ++son_suivant;
            std::uint64_t echantillons = 0;
            std::vector<std::uint64_t> positions;
            for (const Morceau& m : blocs) {
                // Whole samples only: a 4098-byte block of 4-byte samples counts 1024.
                echantillons += m.taille / std::max<std::uint32_t>(1, p.taille_echantillon);
                positions.push_back(deplace(m.position));
            }
            // A sound track without any sample makes the whole file unreadable to decoders
            // (sample-to-chunk table pointing at no chunk): it is left out like the others.
            if (echantillons == 0) continue;
            if (echantillons > std::numeric_limits<std::uint32_t>::max())
                throw AtomesInvalides("trop d'échantillons de son pour un seul index");
            tables = {{"stts", table_stts(echantillons, p.duree_echantillon)},
                      {"stsz", table_stsz(p.taille_echantillon, {}, echantillons)},
                      {"stsc", table_stsc(p.par_morceau)},
                      {"stco", std::nullopt},
                      {"co64", table_co64(positions)},
                      {"stss", std::nullopt}};
        } else {
            continue;  // timecode, metadata, video of another codec: left out
        }
        std::vector<Noeud> gardes;
        for (Noeud& c : e.enfants) {
            // The healthy edit list holds durations of that recording, and none is computed here.
            if (c.nom == "edts") continue;
            if (c.nom == "tkhd") c.contenu = detail::avec_duree("tkhd", std::move(c.contenu), duree_s * echelle);
            if (c.nom == "mdia") {
                for (Noeud& m : c.enfants) {
                    if (m.nom == "mdhd")
                        m.contenu = detail::avec_duree("mdhd", std::move(m.contenu), duree_s * p.echelle);
                    if (m.nom == "minf")
                        if (Noeud* stbl = enfant(m, "stbl")) remplacer_tables(*stbl, tables);
                }
            }
            gardes.push_back(std::move(c));
        }
        e.enfants = std::move(gardes);
        enfants.push_back(std::move(e));
    }
    moov.enfants = std::move(enfants);
    IndexReconstruit index;
    serialiser(moov, index.moov);
    index.ftyp = std::move(ftyp);
    index.debut = debut;
    index.octets_media = octets_media;
    return index;
}

void ecrire_fichier_reconstruit(const fs::path& abime, const fs::path& sortie, const IndexReconstruit& index) {
    fondation::FichierBrut source = fondation::FichierBrut::lire(abime);
    std::string entete_mdat;
    // A 32-bit size of 1 announces a 64-bit size after the type, which makes the header 16 bytes
    // whatever the media's length; construire_index counts on those 16.
    fondation::ajouter_be32(entete_mdat, 1);
    entete_mdat += "mdat";
    fondation::ajouter_be64(entete_mdat, index.octets_media + 16);
    fondation::FichierBrut cible = fondation::FichierBrut::creer(sortie);
    cible.ecrire(index.ftyp);
    cible.ecrire(entete_mdat);
    const std::uint64_t copies = cible.copier_depuis(source, index.debut, index.octets_media, TAMPON);
    if (copies < index.octets_media) {
        // The file shrank while being read: keep the mdat size honest.
        std::string vrai;
        fondation::ajouter_be64(vrai, copies + 16);
        // The 64-bit size sits 8 bytes into the mdat header; pwrite leaves the file offset alone.
        if (::pwrite(cible.fd(), vrai.data(), 8, static_cast<off_t>(index.ftyp.size() + 8)) != 8)
            throw std::runtime_error("Erreur d'écriture dans " + sortie.string());
    }
    cible.ecrire(index.moov);
    // On the disk before it takes its name: a power cut cannot leave a truncated "_repare" file.
    if (::fsync(cible.fd()) != 0) throw std::runtime_error("Erreur d'écriture dans " + sortie.string());
    cible.fermer();
}

void ecrire_mov(const fs::path& abime, const fs::path& sortie, std::string_view saines,
                const std::vector<Morceau>& images, const std::vector<std::vector<Morceau>>& blocs_son) {
    // Built before the temporary file is named, so pieces refused here throw with nothing written.
    // The placement comes only after the complete file is synced and closed, and garder() is
    // reached only if the placement did not throw.
    const IndexReconstruit index = construire_index(abime, saines, images, blocs_son);
    TemporaireSurveille temporaire(temporaire_pour(sortie));
    ecrire_fichier_reconstruit(abime, temporaire.chemin(), index);
    placer_sans_ecraser(temporaire.chemin(), sortie);
    temporaire.garder();
}

}  // namespace vireline::ostravel::reparation
