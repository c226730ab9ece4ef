/*
 * Rebuilds a playable MOV from a cut-off H.264 camera recording, taking the layout it needs from a
 * healthy reference file. `reparer` handles one recording: `disposition` measures the reference's
 * packets, `images` finds the frames in the raw bytes, and `blocs_son` places the sound behind
 * each full packet. `mp4atomes::ecrire_mov` then writes an indexed file from those lists, which
 * `rendre_lisible` re-encodes to ProRes and counts before it takes its final name. Frames and
 * sound travel between these steps as offsets and sizes in the damaged file, so an error in the
 * packet layout shifts every later sound block. `reparer_dossier` repeats this over a folder, with
 * `reference_pour` choosing the model when none is given.
 */
#include "ostravel/reparer_mov.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <system_error>
#include <tuple>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/fichier_brut.h"

namespace vireline::ostravel::reparer_mov {

namespace fs = std::filesystem;
using mp4atomes::AtomesInvalides;
using mp4atomes::Piste;
using mp4atomes::TAMPON;

namespace {

// Lengths from this value up (64 MiB) are taken for random bytes that merely look like a
// delimiter, not for a NAL unit.
constexpr std::uint32_t LONGUEUR_NAL_MAX = 67'108'864;
// Bytes read at a time by the frame search. Smaller than the 8 MiB pieces of the copy: a buffer
// that stays in the processor's cache makes the search nearly as fast as a plain read.
constexpr std::uint64_t LECTURE_RECHERCHE = 131'072;

// Big-endian read without a bounds check: the caller guarantees that i + 4 does not pass the end.
// Going through unsigned char keeps bytes of 0x80 and more from being sign-extended.
std::uint32_t lire32(std::string_view d, std::size_t i) {
    const auto* p = reinterpret_cast<const unsigned char*>(d.data() + i);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::string minuscules(std::string s) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char gives for accented letters in UTF-8 names.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string majuscules(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// a × b, or the largest value when it does not fit.
std::uint64_t produit_borne(std::uint64_t a, std::uint64_t b) {
    // Testing a first avoids a division by zero. The saturated result matters to `images` and
    // `blocs_son`: an absurd packet size stays larger than any frame or file, where a wrapped one
    // could pass for a small, plausible size.
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

std::uint64_t somme_bornee(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// All the digits of a name read as one integer (saturating), or -1 without any digit.
std::int64_t numero(const std::string& nom) {
    // Digits from separate groups are joined: "A001_C002" gives 001002, hence 1002. Once
    // saturated, the value stays at the maximum whatever digits follow.
    std::int64_t n = -1;
    for (unsigned char c : nom) {
        if (!std::isdigit(c)) continue;
        if (n < 0) n = 0;
        const int chiffre = c - '0';
        if (n > (std::numeric_limits<std::int64_t>::max() - chiffre) / 10)
            n = std::numeric_limits<std::int64_t>::max();
        else
            n = n * 10 + chiffre;
    }
    return n;
}

// Keeps the visible .mov files that can serve as a model. Names holding "_repare" are refused
// because they come from this program (the intermediate "_repare_index.MOV" included), and so are
// files below a proxy folder, the test covering the whole parent path and not just the last
// folder.
bool candidat_sain(const fs::path& p) {
    const std::string nom = p.filename().string();
    if (nom.empty() || nom[0] == '.') return false;
    if (minuscules(p.extension().string()) != ".mov") return false;
    if (minuscules(p.stem().string()).find("_repare") != std::string::npos) return false;
    const std::string parent = majuscules(p.parent_path().string());
    if (parent.find("PRXY") != std::string::npos || parent.find("PROXY") != std::string::npos) return false;
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// What ffprobe says of the first video stream: the count its index declares against the count that
// really decodes. The gap between the two is what `rendre_lisible` reports as damaged frames.
struct Sonde {
    std::string cadence;  // "25/1"
    std::int64_t images_index = 0;
    std::int64_t images_decodees = 0;
};

// ffprobe prints "N/A" for a count it does not know; stoll throws on it and the count becomes 0,
// as does a negative or too large number.
std::int64_t entier_ou_zero(const std::string& s) {
    try {
        std::size_t fin = 0;
        long long v = std::stoll(s, &fin);
        return v < 0 ? 0 : v;
    } catch (const std::exception&) {
        return 0;
    }
}

// Slow on long files, since -count_frames decodes the whole video stream.
Sonde sonder(const fs::path& fichier) {
    fondation::RunResult r = fondation::run({fondation::find_tool("ffprobe"), "-v", "quiet", "-select_streams", "v:0", "-count_frames",
                       "-show_entries", "stream=nb_read_frames,nb_frames,r_frame_rate", "-of", "csv=p=0",
                       fichier.string()});
    std::string ligne = r.stdout_text.substr(0, r.stdout_text.find('\n'));
    while (!ligne.empty() && std::isspace(static_cast<unsigned char>(ligne.back()))) ligne.pop_back();
    // ffprobe prints the fields in its own order, not in that of -show_entries: rate, declared
    // frames, decoded frames. "25/1,240,237" thus gives 240 frames in the index and 237 decoded.
    std::vector<std::string> champs;
    std::size_t debut = 0;
    for (;;) {
        const std::size_t virgule = ligne.find(',', debut);
        champs.push_back(ligne.substr(debut, virgule == std::string::npos ? std::string::npos : virgule - debut));
        if (virgule == std::string::npos) break;
        debut = virgule + 1;
    }
    // Guarantees three fields even when the output is empty or short; the missing ones read as an
    // empty rate and zero counts.
    champs.resize(std::max<std::size_t>(champs.size(), 3));
    return Sonde{champs[0], entier_ou_zero(champs[1]), entier_ou_zero(champs[2])};
}

// The file sits in the output's own folder so that the final rename stays on one file system. The
// leading dot also hides it from the folder searches below, which skip such names.
fs::path temporaire_pour(const fs::path& sortie) {
    return sortie.parent_path() / ("." + sortie.filename().string() + ".partiel");
}

// First marker starting at or after `depuis`, or npos. The delimiter's type byte 09 is rare in
// compressed data: memchr finds it at memory speed, then the four bytes before it are checked.
std::size_t chercher_marqueur(std::string_view t, std::size_t depuis) {
    const char* const d = t.data();
    // The type byte is the fifth of the marker, so starting four bytes further on keeps the
    // look-back inside the view and the result at or after `depuis`.
    std::size_t j = depuis + 4;
    while (j < t.size()) {
        const void* p = std::memchr(d + j, 0x09, t.size() - j);
        if (!p) return std::string_view::npos;
        j = static_cast<std::size_t>(static_cast<const char*>(p) - d);
        if (d[j - 1] == 0x02 && d[j - 2] == 0 && d[j - 3] == 0 && d[j - 4] == 0) return j - 4;
        ++j;
    }
    return std::string_view::npos;
}

}  // namespace

// H.264 unit types: 1 and 5 are slices (5 for IDR pictures), 6 is SEI, 7 and 8 are the sequence
// and picture parameter sets.
bool type_nal_accepte(int type) { return type == 1 || type == 5 || type == 6 || type == 7 || type == 8; }

bool extension_coupee(const fs::path& chemin) {
    const std::string ext = minuscules(chemin.extension().string());
    return ext == ".mdt" || ext == ".mvd";
}

// Derives the packet layout from the first track of each kind. All the sound tracks are counted,
// but the size of one block comes from the first alone, so the layout holds when they share one
// format. Without a sound or timecode track, the sizes keep their defaults.
Disposition disposition(std::string_view saines) {
    const std::vector<Piste> lues = mp4atomes::pistes(saines);
    auto premiere = [&](auto&& condition) -> const Piste* {
        auto it = std::find_if(lues.begin(), lues.end(), condition);
        return it == lues.end() ? nullptr : &*it;
    };
    const Piste* video = premiere([](const Piste& p) { return p.codec == "avc1"; });
    if (!video) throw ReparationImpossible("le fichier de référence n'a pas de piste vidéo H.264");
    // The frame count is later used as a divisor and as a packet length, so a zero is refused
    // here.
    if (video->par_morceau == 0)
        throw ReparationImpossible("le fichier de référence annonce des paquets de 0 image : son index est abîmé");
    Disposition d;
    d.images_par_paquet = video->par_morceau;
    d.pistes_son = static_cast<std::uint32_t>(
        std::count_if(lues.begin(), lues.end(), [](const Piste& p) { return p.sorte == "soun"; }));
    if (const Piste* son = premiere([](const Piste& p) { return p.sorte == "soun"; })) {
        // Compressed sound has no common sample size: its blocks cannot be measured from the
        // reference, and every packet's last frame would swallow them.
        if (son->taille_echantillon == 0)
            throw ReparationImpossible(
                "le son du fichier de référence est compressé (blocs de taille variable) : "
                "les images ne peuvent pas être séparées du son");
        // Widened to 64 bits before multiplying. For example, 1,920 samples of 3 bytes per chunk
        // give 5,760 bytes per track and packet.
        d.octets_son_par_paquet = std::uint64_t{son->par_morceau} * son->taille_echantillon;
    }
    if (const Piste* tc = premiere([](const Piste& p) { return p.sorte == "tmcd"; }))
        d.octets_repere = std::uint64_t{tc->par_morceau} * tc->taille_echantillon;
    return d;
}

// Confirms a marker by what follows it: the delimiter's payload must end in the bits 10000, then a
// 4-byte length and a unit header must be plausible. In 00 00 00 02 09 10 00 00 01 F4 65, the
// payload is 0x10, the length 500 and the header 0x65, type 5: accepted. The size is tested before
// the subtraction, which would otherwise wrap on a short view.
bool vraie_image(std::string_view t, std::size_t i) {
    if (t.size() < LOOKAHEAD || i > t.size() - LOOKAHEAD) return false;
    if ((static_cast<unsigned char>(t[i + 5]) & 0x1f) != 0x10) return false;
    const std::uint32_t longueur = lire32(t, i + 6);
    if (longueur == 0 || longueur >= LONGUEUR_NAL_MAX) return false;
    const unsigned char entete = static_cast<unsigned char>(t[i + 10]);
    return (entete & 0x80) == 0 && type_nal_accepte(entete & 0x1f);
}

// Each frame runs from its marker to the next confirmed one, so its size is known only when the
// following frame turns up. The returned list is in file order and never empty: finding nothing
// throws.
std::vector<Morceau> images(const fs::path& abime, const Disposition& d) {
    fondation::FichierBrut f = fondation::FichierBrut::lire(abime);
    const std::uint64_t taille = f.taille();
    const std::uint64_t debut = std::min(mp4atomes::debut_donnees(abime), taille);
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(f.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    const std::uint64_t par_paquet = std::max<std::uint32_t>(1, d.images_par_paquet);
    // Bytes lying between the last frame of a packet and the first of the next: one block per
    // sound track, plus the timecode.
    const std::uint64_t son_paquet = produit_borne(d.pistes_son, d.octets_son_par_paquet);
    const std::uint64_t intercales = somme_bornee(son_paquet, d.octets_repere);

    std::vector<Morceau> trouvees;
    std::optional<std::uint64_t> en_cours;  // start of the frame whose end is not known yet
    // Closes the pending frame at `fin`. The last frame of a packet also spans the interleaved
    // sound and timecode, which are taken off. With 12 frames per packet, 2 tracks of 5,760 bytes
    // and 4 of timecode, the frame of rank 11 measured at 411,524 bytes becomes 400,000. A frame
    // left with no bytes is not added, so the rank used for the next packet does not move either.
    auto fin_image = [&](std::uint64_t fin) {
        std::uint64_t brut = fin - *en_cours;
        const bool derniere_du_paquet = trouvees.size() % par_paquet == par_paquet - 1;
        if (derniere_du_paquet) brut = brut > intercales ? brut - intercales : 0;
        if (brut > 0) {
            if (trouvees.size() >= IMAGES_MAX)
                throw ReparationImpossible("plus de " + std::to_string(IMAGES_MAX) +
                                           " images trouvées : ce fichier n'est pas un enregistrement de caméra");
            trouvees.push_back(Morceau{*en_cours, brut});
        }
    };

    // The buffer holds what is left of the previous read (at most a marker still to be judged)
    // followed by the next one.
    std::string tampon(static_cast<std::size_t>(LECTURE_RECHERCHE) + 2 * LOOKAHEAD, '\0');
    // Bytes carried over at the start of the buffer. Between reads, `position_tampon` + `garde`
    // equals `lecture`; this is what turns a buffer index into a file offset.
    std::size_t garde = 0;
    std::uint64_t position_tampon = debut;  // file position of tampon[0]
    std::uint64_t lecture = debut;
    while (lecture < taille) {
        const std::size_t lus =
            f.lire_a(lecture, tampon.data() + garde, static_cast<std::size_t>(LECTURE_RECHERCHE));
        // A read that returns nothing before the expected size ends the search instead of looping
        // forever.
        if (lus == 0) break;
        lecture += lus;
        const std::size_t longueur = garde + lus;
        const std::string_view vue(tampon.data(), longueur);
        std::size_t cherche = 0;
        // A marker is five bytes long, so four may sit at the end of this piece with the fifth in
        // the next. Keeping exactly four lets it be found whole without finding an earlier one
        // twice.
        std::size_t reste_depuis = longueur >= 4 ? longueur - 4 : 0;  // only the last 4 bytes stay
        while (cherche < longueur) {
            const std::size_t i = chercher_marqueur(vue, cherche);
            if (i == std::string_view::npos) break;
            if (longueur - i < LOOKAHEAD) {
                reste_depuis = i;  // judged once the next piece is there
                break;
            }
            // A false marker moves the search by one byte only, since a real one may overlap it.
            if (!vraie_image(vue, i)) {
                cherche = i + 1;
                continue;
            }
            const std::uint64_t ici = position_tampon + i;
            if (en_cours) fin_image(ici);
            en_cours = ici;
            cherche = i + MARQUEUR_IMAGE.size();
        }
        garde = longueur - reste_depuis;
        // The two ranges can overlap, hence memmove. The offset then advances by the number of
        // bytes dropped.
        std::memmove(tampon.data(), tampon.data() + reste_depuis, garde);
        position_tampon += reste_depuis;
    }

    // The last frame has no marker after it and may be cut off, so it runs to the end of the file,
    // less the sound if it closes a packet. It is kept only when larger than half the mean: with a
    // mean of 400,000 bytes, 250,000 are kept and 150,000 dropped. At least one earlier frame is
    // needed to have a mean.
    if (en_cours && !trouvees.empty()) {
        std::uint64_t brut = taille - *en_cours;
        if (trouvees.size() % par_paquet == par_paquet - 1) brut = brut > son_paquet ? brut - son_paquet : 0;
        long double somme = 0;
        for (const Morceau& m : trouvees) somme += m.taille;
        const long double moyenne = somme / trouvees.size();
        if (brut > 0 && static_cast<long double>(brut) > moyenne / 2) trouvees.push_back(Morceau{*en_cours, brut});
    }
    if (trouvees.empty()) throw ReparationImpossible("aucune image trouvée : pas de vidéo H.264 dans ce fichier");
    return trouvees;
}

// Returns one list per sound track, with one block per full packet, laid out in track order right
// after the packet's last frame. It relies on `images` having taken the sound off that frame's
// size. With 12 frames per packet and 30 frames, two packets get blocks and the last 6 frames get
// none.
std::vector<std::vector<Morceau>> blocs_son(const std::vector<Morceau>& imgs, const Disposition& d,
                                            std::uint64_t taille_fichier) {
    std::vector<std::vector<Morceau>> blocs(d.pistes_son);
    const std::size_t n = std::max<std::uint32_t>(1, d.images_par_paquet);
    const std::uint64_t son_paquet = produit_borne(d.pistes_son, d.octets_son_par_paquet);
    for (std::size_t premier = 0; premier + n <= imgs.size(); premier += n) {
        const Morceau& derniere = imgs[premier + n - 1];
        const std::uint64_t debut = derniere.position + derniere.taille;
        // Comparing with the space left avoids a sum that could overflow. Stopping is enough, as
        // later packets lie further on in the file.
        if (debut > taille_fichier || son_paquet > taille_fichier - debut) break;
        for (std::uint32_t k = 0; k < d.pistes_son; ++k)
            blocs[k].push_back(Morceau{debut + k * d.octets_son_par_paquet, d.octets_son_par_paquet});
    }
    return blocs;
}

fs::path sortie_par_defaut(const fs::path& abime) {
    return abime.parent_path() / (abime.stem().string() + "_repare.mov");
}

// Produces a file of exactly `images_attendues` frames (the index's count when not given), or
// throws and leaves nothing at `sortie`.
Lisible rendre_lisible(const fs::path& repare, const fs::path& sortie, std::optional<std::int64_t> images_attendues) {
    const Sonde index = sonder(repare);
    const std::int64_t n = images_attendues.value_or(index.images_index);
    if (n <= 0) throw std::runtime_error(repare.filename().string() + " : aucune image à réencoder");
    const fs::path temporaire = temporaire_pour(sortie);
    try {
        // Decoding errors are tolerated, and the constant rate fills gaps by repeating frames.
        // tpad then adds up to 120 copies of the last frame, and -frames:v cuts at n: with 240
        // expected and 3 lost at the end, 3 copies complete the count. The format is named by -f
        // because the temporary file's extension does not tell ffmpeg.
        fondation::RunResult r = fondation::run({fondation::find_tool("ffmpeg"), "-v", "quiet", "-y", "-fflags", "+discardcorrupt", "-err_detect",
                           "ignore_err", "-i", repare.string(), "-map", "0:v:0", "-map", "0:a?", "-fps_mode", "cfr",
                           "-r", index.cadence, "-vf", "tpad=stop_mode=clone:stop=120", "-frames:v",
                           std::to_string(n), "-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le",
                           "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-c:a",
                           "pcm_s24le", "-f", "mov", temporaire.string()});
        if (r.returncode != 0)
            throw std::runtime_error("ffmpeg n'a pas pu réencoder " + repare.filename().string() + " (code " +
                                     std::to_string(r.returncode) + ")");
        // A zero exit code does not prove the count, since errors are ignored above; the result is
        // decoded again and must hold exactly n frames.
        const Sonde sortie_lue = sonder(temporaire);
        if (sortie_lue.images_decodees != n)
            throw std::runtime_error(sortie.filename().string() + " : " + std::to_string(sortie_lue.images_decodees) +
                                     " images lisibles sur " + std::to_string(n));
        // Checked again after the long encoding, because a rename on POSIX silently replaces an
        // existing file.
        if (fs::exists(sortie))
            throw std::runtime_error(sortie.filename().string() + " existe déjà : il n'est pas remplacé");
        fs::rename(temporaire, sortie);
    } catch (...) {
        fondation::cleanup_temp_file(temporaire, 1, 0.0);
        throw;
    }
    // Counted on the indexed file, before padding hides the losses: 240 declared and 237 decoded
    // give 3. Without a declared count, the answer is 0.
    const std::int64_t abimees =
        index.images_index > 0 ? std::max<std::int64_t>(0, index.images_index - index.images_decodees) : 0;
    return Lisible{n, abimees, sortie};
}

// The output is checked before the costly steps. Unusable references and recordings raise
// ReparationImpossible, while a failed re-encoding raises runtime_error.
Resultat reparer(const fs::path& abime, const fs::path& reference, std::optional<fs::path> sortie_voulue) {
    const fs::path sortie = sortie_voulue.value_or(sortie_par_defaut(abime));
    std::error_code ec;
    if (!fs::is_regular_file(abime, ec)) throw ReparationImpossible(abime.string() + " n'est pas un fichier lisible");
    if (fs::exists(sortie, ec))
        throw ReparationImpossible(sortie.filename().string() + " existe déjà : supprime-le pour réparer à nouveau");
    const fs::path index = sortie.parent_path() / (sortie.stem().string() + "_index.MOV");

    const std::string saines = fondation::lire_debut(reference, OCTETS_REFERENCE);
    Disposition d;
    double ips = 25.0;
    try {
        d = disposition(saines);
        ips = mp4atomes::cadence(saines);
    } catch (const AtomesInvalides& e) {
        std::string raison = std::string(e.what()) + " (" + reference.filename().string() + ")";
        // On failure file_size returns the largest value, which would pass the comparison, so `ec`
        // is tested after the call.
        if (fs::file_size(reference, ec) > OCTETS_REFERENCE && !ec)
            raison += " ; son index doit se trouver dans ses 64 premiers Mo";
        throw ReparationImpossible(raison);
    }

    std::vector<Morceau> trouvees = images(abime, d);
    const std::size_t n = d.images_par_paquet;
    // Drops the frames of an unfinished packet, which have no sound behind them: 30 frames at 12
    // per packet become 24. A recording shorter than one packet keeps all its frames and has no
    // sound.
    if (trouvees.size() >= n) trouvees.resize(trouvees.size() / n * n);
    const std::uint64_t taille = fs::file_size(abime);
    const auto blocs = blocs_son(trouvees, d, taille);
    try {
        mp4atomes::ecrire_mov(abime, index, saines, trouvees, blocs);
    } catch (const AtomesInvalides& e) {
        throw ReparationImpossible(std::string(e.what()) + " (" + reference.filename().string() + ")");
    }

    // The count comes from the frames found, so the final video keeps the length the sound blocks
    // were laid out for.
    const Lisible lisible = rendre_lisible(index, sortie, static_cast<std::int64_t>(trouvees.size()));
    // Reached only when the readable copy is in place; if the re-encoding throws, the indexed file
    // stays on disk.
    fondation::cleanup_temp_file(index, 1, 0.0);
    Resultat r;
    r.images = lisible.images;
    r.secondes = ips > 0 ? static_cast<double>(lisible.images) / ips : 0.0;
    r.abimees = lisible.abimees;
    // Tracks whose blocks are all empty, or that have none, are not counted.
    r.pistes_son = static_cast<int>(std::count_if(blocs.begin(), blocs.end(), [](const auto& b) {
        return std::any_of(b.begin(), b.end(), [](const Morceau& m) { return m.taille > 0; });
    }));
    r.sortie = lisible.sortie;
    return r;
}

// Lists the non-empty recordings that have no repaired file at the default place, so a second run
// takes up only what remains. An error during the walk ends it and keeps what was found.
std::vector<fs::path> a_reparer(const fs::path& racine) {
    std::vector<fs::path> trouves;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(racine, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string nom = p.filename().string();
        if (nom.empty() || nom[0] == '.' || !extension_coupee(p)) continue;
        std::error_code e2;
        // `e2` comes last because a failed file_size gives a huge value, not 0.
        if (!it->is_regular_file(e2) || it->file_size(e2) == 0 || e2) continue;
        if (fs::exists(sortie_par_defaut(p), e2)) continue;
        trouves.push_back(p);
    }
    std::sort(trouves.begin(), trouves.end());
    return trouves;
}

// Looks in the recording's own folder first and searches the whole of `racine` only if that gives
// no candidate. The closest clip number wins: for clip 12, clip 13 is preferred to clip 10.
std::optional<fs::path> reference_pour(const fs::path& abime, const fs::path& racine) {
    std::vector<fs::path> candidats;
    std::error_code ec;
    for (auto it = fs::directory_iterator(abime.parent_path(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        if (candidat_sain(it->path())) candidats.push_back(it->path());
    if (candidats.empty()) {
        ec.clear();
        for (auto it = fs::recursive_directory_iterator(racine, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (candidat_sain(it->path())) candidats.push_back(it->path());
    }
    if (candidats.empty()) return std::nullopt;
    const std::int64_t cible = numero(abime.stem().string());
    auto cle = [&](const fs::path& p) {
        const std::int64_t ecart = numero(p.stem().string()) - cible;
        // Saturated numbers stay comparable: the distance is taken as an unsigned magnitude.
        const std::uint64_t distance = ecart < 0 ? 0 - static_cast<std::uint64_t>(ecart) : static_cast<std::uint64_t>(ecart);
        // At equal distance, the name then the full path decide, so the choice does not depend on
        // the order in which the folder is read.
        return std::make_tuple(distance, p.filename().string(), p.string());
    };
    return *std::min_element(candidats.begin(), candidats.end(),
                             [&](const fs::path& a, const fs::path& b) { return cle(a) < cle(b); });
}

// The measurements appear only on success and "raison" only otherwise, so readers should test "ok"
// first.
nlohmann::json en_json(const ResultatFichier& r) {
    nlohmann::json j = {{"fichier", r.fichier.string()}, {"ok", r.ok}};
    if (r.ok && r.resultat) {
        j["images"] = r.resultat->images;
        j["secondes"] = r.resultat->secondes;
        j["abimees"] = r.resultat->abimees;
        j["pistes_son"] = r.resultat->pistes_son;
        j["sortie"] = r.resultat->sortie.string();
    } else {
        j["raison"] = r.raison;
    }
    return j;
}

// One failure does not stop the batch: its message goes into the result, and the next file
// follows. Results keep the sorted order of `a_reparer`.
std::vector<ResultatFichier> reparer_dossier(const fs::path& racine, const ProgressionReparation& progression,
                                             const std::optional<fs::path>& reference) {
    const std::vector<fs::path> fichiers = a_reparer(racine);
    std::vector<ResultatFichier> resultats;
    for (std::size_t k = 0; k < fichiers.size(); ++k) {
        const fs::path& abime = fichiers[k];
        // Called before the work on each file, with a rank starting at 0; an empty callback is
        // allowed.
        if (progression) progression(k, fichiers.size(), abime.filename().string());
        ResultatFichier r;
        r.fichier = abime;
        const std::optional<fs::path> modele = reference ? reference : reference_pour(abime, racine);
        if (!modele) {
            r.raison = "aucun MOV sain de la même caméra à côté";
        } else {
            try {
                r.resultat = reparer(abime, *modele);
                r.ok = true;
            } catch (const std::exception& e) {
                r.raison = e.what();
            }
        }
        resultats.push_back(std::move(r));
    }
    return resultats;
}

// Tests for the encoder and filter that `rendre_lisible` passes to ffmpeg. The spaces around each
// name in the listings keep a longer name that contains it from matching.
void verifier_outils() {
    const std::string ffmpeg = fondation::find_tool("ffmpeg");
    fondation::find_tool("ffprobe");
    const fondation::RunResult encodeurs = fondation::run({ffmpeg, "-hide_banner", "-encoders"});
    if (encodeurs.stdout_text.find(" prores_ks ") == std::string::npos)
        throw std::runtime_error("ffmpeg n'a pas l'encodeur ProRes (prores_ks) qui rend les réparations lisibles");
    const fondation::RunResult filtres = fondation::run({ffmpeg, "-hide_banner", "-filters"});
    if (filtres.stdout_text.find(" tpad ") == std::string::npos)
        throw std::runtime_error("ffmpeg n'a pas le filtre tpad qui complète les réparations");
}

}  // namespace vireline::ostravel::reparer_mov
