/*
 * Builds a MOV with a camera's packet layout out of a file encoded by ffmpeg, and gives tests
 * helpers to cut and decode recordings. The source is parsed into a tree of atoms, and each
 * track's samples are collected through its index tables. The media data is then laid out again
 * packet by packet while the offset of each chunk is noted. Those offsets go into the chunk tables
 * of the same tree, which is written after the media. The track records point into that tree, so
 * it must stay in place from parsing to writing.
 */
#include "support/camera_mov.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/fondation/octets_be.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::test {

namespace fs = std::filesystem;

namespace {

// A container uses enfants and a leaf uses charge; conteneur says which one counts. The size is
// not stored, because ecrire_boite computes it from the content.
struct Boite {
    std::string nom;
    std::vector<Boite> enfants;
    std::string charge;
    bool conteneur = false;
};

// A field of a file made by ffmpeg: a short file is a broken fixture, said as such.
std::uint32_t be32(const std::string& d, std::size_t i) {
    if (i + 4 > d.size()) throw std::out_of_range("camera_mov : champ hors du fichier");
    return ostravel::fondation::lire_be32(d, i);
}

std::vector<Boite> lire_boites(const std::string& d, std::size_t debut, std::size_t fin) {
    // Only these atoms are opened. Any other keeps its payload as raw bytes, so it is written back
    // unchanged unless its charge is replaced.
    static const std::set<std::string> conteneurs = {"dinf", "gmhd", "udta", "edts", "mdia",
                                                     "minf", "moov", "stbl", "trak"};
    std::vector<Boite> boites;
    // Fewer than 8 remaining bytes cannot hold a size and a name, so they end the loop and are not
    // kept in the tree.
    while (debut + 8 <= fin) {
        std::size_t taille = be32(d, debut);
        std::size_t entete = 8;
        if (taille == 1) throw std::runtime_error("64-bit atom not expected in ffmpeg's small output");
        // A size of 0 means that the atom runs to the end of the enclosing range.
        if (taille == 0) taille = fin - debut;
        if (taille < 8 || debut + taille > fin) throw std::runtime_error("bad atom in ffmpeg's output");
        Boite b;
        b.nom = d.substr(debut + 4, 4);
        b.conteneur = conteneurs.count(b.nom) > 0;
        if (b.conteneur) b.enfants = lire_boites(d, debut + entete, debut + taille);
        else b.charge = d.substr(debut + entete, taille - entete);
        boites.push_back(std::move(b));
        debut += taille;
    }
    return boites;
}

// Children are serialised before the size is written, so a table that grows or shrinks deep in the
// tree corrects the size of every parent. The 8 added bytes are the size field and the name.
std::string ecrire_boite(const Boite& b) {
    std::string corps = b.charge;
    if (b.conteneur) {
        corps.clear();
        for (const Boite& e : b.enfants) corps += ecrire_boite(e);
    }
    std::string s;
    ostravel::fondation::ajouter_be32(s, static_cast<std::uint32_t>(corps.size() + 8));
    return s + b.nom + corps;
}

// The result points into the vector, so it is valid only until that vector reallocates or is
// destroyed.
Boite* trouver(std::vector<Boite>& boites, const std::string& nom) {
    for (Boite& b : boites)
        if (b.nom == nom) return &b;
    return nullptr;
}

Boite& exiger(std::vector<Boite>& boites, const std::string& nom) {
    Boite* b = trouver(boites, nom);
    if (!b) throw std::runtime_error("atom " + nom + " missing in ffmpeg's output");
    return *b;
}

struct PisteSource {
    std::string sorte;
    // Not owned: it points into the moov tree held by camera_mov, and the new tables are written
    // through it.
    Boite* stbl = nullptr;
    std::vector<std::string> echantillons;
};

// The samples of a track, read through its sample-to-chunk, chunk offset and size tables.
std::vector<std::string> echantillons(const std::string& fichier, Boite& stbl) {
    // These payloads start with 4 bytes of version and flags. In stsz the common size follows at
    // 4, the sample count at 8 and the individual sizes from 12; in stsc and stco the entry count
    // is at 4 and the entries start at 8.
    const std::string& stsz = exiger(stbl.enfants, "stsz").charge;
    const std::string& stsc = exiger(stbl.enfants, "stsc").charge;
    const std::string& stco = exiger(stbl.enfants, "stco").charge;
    const std::uint32_t commune = be32(stsz, 4), nombre = be32(stsz, 8);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entrees;
    for (std::uint32_t i = 0; i < be32(stsc, 4); ++i)
        entrees.emplace_back(be32(stsc, 8 + 12 * i), be32(stsc, 12 + 12 * i));
    std::vector<std::string> sortie;
    for (std::uint32_t c = 1; c <= be32(stco, 4) && sortie.size() < nombre; ++c) {
        std::uint32_t par = 0;
        // An stsc entry holds from its first chunk until the next entry takes over, so the last
        // one that starts at or before c wins. With entries (1, 5) and (3, 2), chunks 1 and 2 hold
        // 5 samples and chunk 3 holds 2.
        for (auto& [premier, n] : entrees)
            if (premier <= c) par = n;
        // Chunks count from 1, so chunk 1 is read at 8, right after the entry count.
        std::size_t pos = be32(stco, 4 + 4 * c);
        for (std::uint32_t k = 0; k < par && sortie.size() < nombre; ++k) {
            // A nonzero common size means that stsz has no list of sizes to read.
            const std::size_t t = commune ? commune : be32(stsz, 12 + 4 * sortie.size());
            sortie.push_back(fichier.substr(pos, t));
            pos += t;
        }
    }
    return sortie;
}

// Cameras open every access unit with its delimiter; libx264 through ffmpeg puts its version SEI
// before the delimiter of the first frame. Move the delimiter first, as a camera writes it.
std::string delimiteur_en_tete(const std::string& image) {
    std::vector<std::string> unites;
    for (std::size_t pos = 0; pos + 4 <= image.size();) {
        const std::size_t n = be32(image, pos);
        // The 4-byte length stays attached to its unit, so units can be reordered without
        // rewriting anything.
        unites.push_back(image.substr(pos, 4 + n));
        pos += 4 + n;
    }
    // The low five bits of the byte after the length are the H.264 unit type, and 9 is the
    // delimiter. The stable partition keeps the other units in order: SEI, delimiter, slice
    // becomes delimiter, SEI, slice. The total size does not change, so the sizes in stsz still
    // hold.
    std::stable_partition(unites.begin(), unites.end(),
                          [](const std::string& u) { return u.size() > 4 && (std::uint8_t(u[4]) & 0x1f) == 9; });
    std::string sortie;
    for (auto& u : unites) sortie += u;
    return sortie;
}

std::string table(std::initializer_list<std::uint32_t> valeurs) {
    std::string s;
    for (std::uint32_t v : valeurs) ostravel::fondation::ajouter_be32(s, v);
    return s;
}

// Offsets are cut to 32 bits here, so the media must stay below 4 GiB.
std::string stco_de(const std::vector<std::uint64_t>& positions) {
    std::string s = table({0, static_cast<std::uint32_t>(positions.size())});
    for (std::uint64_t p : positions) ostravel::fondation::ajouter_be32(s, static_cast<std::uint32_t>(p));
    return s;
}

}  // namespace

EnregistrementCamera camera_mov(const fs::path& dossier, const std::string& nom, const OptionsCamera& o) {
    // A partial last packet would break the single stsc entry written below, which gives all
    // chunks the same number of samples. 50 images in packets of 5 make 10 packets.
    if (o.images % o.images_par_paquet != 0) throw std::invalid_argument("images must fill whole packets");
    const double secondes = o.images / 25.0;
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=" + o.taille + ":rate=25"};
    for (int k = 0; k < o.pistes_son; ++k)
        args.insert(args.end(),
                    {"-f", "lavfi", "-i", "sine=frequency=" + std::to_string(330 * (k + 1)) + ":sample_rate=48000"});
    args.insert(args.end(), {"-t", ostravel::fondation::decimales(secondes, 6), "-map", "0:v"});
    for (int k = 0; k < o.pistes_son; ++k) args.insert(args.end(), {"-map", std::to_string(k + 1) + ":a"});
    // aud=1 makes x264 emit the delimiters, -bf 0 avoids B-frames so that frames are stored in
    // display order, and -timecode adds the tmcd track required below.
    args.insert(
        args.end(),
        {"-vf",       "noise=alls=6:allf=t", "-c:v",  "libx264",  "-preset", "veryfast", "-bf",       "0",   "-g",
         "25",        "-x264-params",        "aud=1", "-pix_fmt", "yuv420p", "-c:a",     "pcm_s16le", "-ac", "2",
         "-timecode", "01:00:00:00"});
    // The name carries the options that change the encode. Packet size and sound markers are
    // applied afterwards, so recordings that differ only in those can share one source. A new
    // option that alters the arguments belongs in this name too.
    const fs::path source = generated_media(
        "camera_src_" + std::to_string(o.images) + "_" + std::to_string(o.pistes_son) + "_" + o.taille + ".mov", args);

    const std::string octets = read_file(source);
    std::vector<Boite> haut = lire_boites(octets, 0, octets.size());
    Boite ftyp = exiger(haut, "ftyp");
    // This is a copy, and the stbl pointers below refer to it rather than to haut. It is the tree
    // that gets edited and written.
    Boite moov = exiger(haut, "moov");
    std::vector<PisteSource> pistes;
    for (Boite& trak : moov.enfants) {
        if (trak.nom != "trak") continue;
        Boite& mdia = exiger(trak.enfants, "mdia");
        PisteSource p;
        // The handler type follows the version and flags and one other 4-byte field, hence offset
        // 8.
        p.sorte = exiger(mdia.enfants, "hdlr").charge.substr(8, 4);
        p.stbl = &exiger(exiger(mdia.enfants, "minf").enfants, "stbl");
        p.echantillons = echantillons(octets, *p.stbl);
        pistes.push_back(std::move(p));
    }
    PisteSource* video = nullptr;
    PisteSource* tc = nullptr;
    std::vector<PisteSource*> sons;
    // Pointers to the tracks are taken only once pistes is complete, since a push_back could move
    // its elements.
    for (PisteSource& p : pistes) {
        if (p.sorte == "vide") video = &p;
        if (p.sorte == "tmcd") tc = &p;
        if (p.sorte == "soun") sons.push_back(&p);
    }
    if (!video || !tc || static_cast<int>(sons.size()) != o.pistes_son ||
        static_cast<int>(video->echantillons.size()) != o.images)
        throw std::runtime_error("unexpected tracks in ffmpeg's output");

    const int n = o.images_par_paquet;
    const int paquets = o.images / n;
    // 48000 / 25 is 1920 samples per image, so 5 images give 9600. At 4 bytes per stereo 16-bit
    // sample, that makes 38400 bytes per track and packet.
    const std::uint32_t echantillons_son = 48000 / 25 * n;  // per track and packet
    EnregistrementCamera e;
    e.saine = dossier / nom;
    e.octets_son_par_paquet = echantillons_son * 4ULL;
    std::vector<std::string> son_continu;
    for (PisteSource* s : sons) {
        std::string tout;
        // Joining the samples removes ffmpeg's own chunk boundaries, so the sound can be cut again
        // at packet size. Any surplus at the end is left out.
        for (auto& x : s->echantillons) tout += x;
        if (tout.size() < paquets * e.octets_son_par_paquet) throw std::runtime_error("not enough sound");
        son_continu.push_back(std::move(tout));
    }

    // Media data: packet after packet.
    const std::uint64_t debut = ftyp.charge.size() + 8 + 8;
    std::string media;
    std::vector<std::uint64_t> morceaux_video, morceaux_tc;
    std::vector<std::vector<std::uint64_t>> morceaux_son(sons.size());
    for (int p = 0; p < paquets; ++p) {
        morceaux_tc.push_back(debut + media.size());
        ostravel::fondation::ajouter_be32(media,
                                          90000 + p * n);  // 01:00:00:00 at 25 fps, then the packet's first frame
        morceaux_video.push_back(debut + media.size());
        for (int i = 0; i < n; ++i) {
            e.positions_images.push_back(debut + media.size());
            // The size is read before the delimiter is moved, which is fine because the move only
            // reorders whole units.
            e.tailles_images.push_back(static_cast<std::uint32_t>(video->echantillons[p * n + i].size()));
            media += delimiteur_en_tete(video->echantillons[p * n + i]);
        }
        for (std::size_t k = 0; k < sons.size(); ++k) {
            morceaux_son[k].push_back(debut + media.size());
            std::string bloc = son_continu[k].substr(p * e.octets_son_par_paquet, e.octets_son_par_paquet);
            if (o.marqueurs_dans_le_son) {
                static const std::string leurres[] = {
                    std::string("\x00\x00\x00\x02\x09\x18\x00\x00\x00\x05\x65", 11),  // payload not 1 0 0 0 0
                    std::string("\x00\x00\x00\x02\x09\x10\x00\x00\x00\x00\x65", 11),  // next unit of length 0
                    std::string("\x00\x00\x00\x02\x09\x10\x00\x00\x00\x05\x09", 11),  // next unit a delimiter
                };
                // Each decoy overwrites exactly 11 bytes, so the block keeps its length. They land
                // at 64, 1064 and 2064, and their order rotates with the packet: 0, 1, 2 in the
                // first, then 1, 2, 0.
                for (int j = 0; j < 3; ++j) bloc.replace(64 + 1000 * j, 11, leurres[(p + j) % 3]);
            }
            media += bloc;
        }
    }

    // Index: the same tracks with chunk tables matching the packets.
    const std::uint32_t tc_duree = be32(exiger(tc->stbl->enfants, "stts").charge, 12) / o.images * n;
    for (Boite& b : video->stbl->enfants) {
        // One entry: from chunk 1 on, n samples per chunk, sample description 1. The video stsz
        // and stts stay as they are, since frame order, sizes and durations do not change.
        if (b.nom == "stsc") b.charge = table({0, 1, 1, static_cast<std::uint32_t>(n), 1});
        if (b.nom == "stco") b.charge = stco_de(morceaux_video);
    }
    for (std::size_t k = 0; k < sons.size(); ++k)
        for (Boite& b : sons[k]->stbl->enfants) {
            if (b.nom == "stsc") b.charge = table({0, 1, 1, echantillons_son, 1});
            if (b.nom == "stco") b.charge = stco_de(morceaux_son[k]);
            // A common size of 4 replaces any size list, and each sample lasts one tick in stts.
            if (b.nom == "stsz") b.charge = table({0, 4, echantillons_son * paquets});
            if (b.nom == "stts") b.charge = table({0, 1, echantillons_son * paquets, 1});
        }
    for (Boite& b : tc->stbl->enfants) {
        if (b.nom == "stsc") b.charge = table({0, 1, 1, 1, 1});
        if (b.nom == "stco") b.charge = stco_de(morceaux_tc);
        // Each packet has its own 4-byte timecode sample, alone in its chunk.
        if (b.nom == "stsz") b.charge = table({0, 4, static_cast<std::uint32_t>(paquets)});
        if (b.nom == "stts") b.charge = table({0, 1, static_cast<std::uint32_t>(paquets), tc_duree});
    }

    std::string fichier = ecrire_boite(ftyp);
    ostravel::fondation::ajouter_be32(fichier, static_cast<std::uint32_t>(media.size() + 8));
    fichier += "mdat";
    // This equals debut, the base of the chunk offsets; anything inserted before the media must be
    // added there too.
    e.debut_media = fichier.size();
    fichier += media;
    e.fin_media = fichier.size();
    fichier += ecrire_boite(moov);
    write_file(e.saine, fichier);
    return e;
}

void copier_plage(const fs::path& source, const fs::path& sortie, std::uint64_t debut, std::uint64_t fin) {
    const std::string octets = read_file(source);
    // An end past the file is cut to its size, while a start past it makes substr throw.
    write_file(sortie, octets.substr(debut, fin - debut));
}

std::vector<std::string> framemd5_video(const fs::path& fichier) {
    auto r = ostravel::fondation::run({ostravel::fondation::find_tool("ffmpeg"), "-v", "error", "-i", fichier.string(),
                                       "-map", "0:v:0", "-f", "framemd5", "-"});
    if (r.returncode != 0) throw std::runtime_error("framemd5 failed: " + r.stderr_text);
    std::vector<std::string> lignes;
    std::istringstream in(r.stdout_text);
    for (std::string l; std::getline(in, l);) {
        // Lines that start with # are the header framemd5 prints before the frames.
        if (l.empty() || l[0] == '#') continue;
        lignes.push_back(l.substr(l.rfind(',') + 1));  // the hash; timestamps differ between containers
    }
    return lignes;
}

std::string son_decode(const fs::path& fichier, int flux) {
    // flux counts audio streams from 0, not all streams of the file. The output is raw samples
    // without a header, so two results can be compared byte for byte.
    auto r =
        ostravel::fondation::run({ostravel::fondation::find_tool("ffmpeg"), "-v", "error", "-i", fichier.string(),
                                  "-map", "0:a:" + std::to_string(flux), "-f", "s16le", "-acodec", "pcm_s16le", "-"});
    if (r.returncode != 0) throw std::runtime_error("sound decode failed: " + r.stderr_text);
    return r.stdout_text;
}

}  // namespace vireline::test
