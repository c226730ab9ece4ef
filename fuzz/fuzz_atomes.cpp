// libFuzzer target of the repair: the atom walker, the track readers, the packet layout and the
// moov rebuilds on arbitrary bytes given as the healthy file; then the same bytes as a damaged
// recording for the data start, the pro-camera frame search, the sound blocks and the key-frame
// test, every sample parser of the general repair (H.264 and HEVC units, AAC frames through
// libavcodec, GPMF, Apple metadata, fixed-size samples) and, when the shared real recordings are
// there, the whole general walk with a real GoPro and iPhone file as reference, the AAC frames
// read as continuous runs (decoder calibrated on the iPhone's own frames) with and without a
// hint of where the next track starts, and the edit-list reader and its carrying. Any crash, hang,
// leak or allocation failure is a fault; AtomesInvalides and ReparationImpossible are the
// expected refusals.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "ostravel/fondation/fichier_brut.h"
#include "ostravel/reparation/echantillons_meta.h"
#include "ostravel/reparation/liste_montage.h"
#include "ostravel/reparation/reparer_mov.h"
#include "ostravel/reparation/trames_aac.h"

#ifndef VIRELINE_SHARED_DIR
#define VIRELINE_SHARED_DIR ""
#endif

namespace {

namespace fs = std::filesystem;
namespace rp = vireline::ostravel::reparation;
using vireline::ostravel::FichierBrut;

fs::path temporaire(const char* suffixe) {
    return fs::temp_directory_path() / ("vireline_fuzz_" + std::to_string(::getpid()) + suffixe);
}

// A tiny damaged recording: two frames of four bytes after a 16-byte timecode/sound area.
const fs::path& abime() {
    static const fs::path chemin = [] {
        fs::path p = temporaire(".mdt");
        std::atexit([] {
            std::error_code ec;
            for (const char* suffixe : {".mdt", ".mdt.mov", "_b.mdt"}) fs::remove(temporaire(suffixe), ec);
        });
        std::ofstream(p, std::ios::binary)
            << std::string(16, '\x11') << std::string("\0\0\0\x02\x09\x10\0\0\0\x01\x41", 11)
            << std::string("\0\0\0\x02\x09\x10\0\0\0\x01\x65", 11);
        return p;
    }();
    return chemin;
}

// Real healthy files (GoPro: AAC, telemetry, timecode; iPhone: AAC, Apple metadata) whose
// layouts the general walk follows over the fuzzed bytes.
struct Reference {
    fs::path chemin;
    std::string saines;
};

const std::vector<Reference>& references() {
    static const std::vector<Reference> r = [] {
        std::vector<Reference> v;
        const fs::path camera = fs::path(VIRELINE_SHARED_DIR) / "realdata" / "camera";
        std::vector<fs::path> chemins = {camera / "gopro_karma.mp4", camera / "apple_iphone6_with-gps.mov"};
        // One more, e.g. a recording with a track that cannot be delimited (subtitles).
        if (const char* autre = std::getenv("VIRELINE_FUZZ_REFERENCE")) chemins.emplace_back(autre);
        for (const fs::path& c : chemins) {
            std::error_code ec;
            if (fs::is_regular_file(c, ec)) v.push_back({c, rp::index_reference(c)});
        }
        return v;
    }();
    return r;
}

// The iPhone's AAC decoder, calibrated on its own frames so that runs are used; null without it.
rp::DecodeurAac* decodeur_continu() {
    static const std::unique_ptr<rp::DecodeurAac> d = []() -> std::unique_ptr<rp::DecodeurAac> {
        for (const auto& r : references())
            for (const auto& t : rp::tables_pistes(r.saines)) {
                const auto config = rp::config_aac(t.description);
                if (t.piste.codec != "mp4a" || !config || t.durees.empty()) continue;
                auto aac = std::make_unique<rp::DecodeurAac>(*config, t.durees.front());
                const FichierBrut f = FichierBrut::lire(r.chemin);
                rp::LecteurFenetre lecteur(f, f.taille());
                if (aac->etalonner(lecteur, rp::premiers_echantillons(t, 48))) return aac;
            }
        return nullptr;
    }();
    return d.get();
}

void parseurs(const fs::path& enregistrement) {
    const FichierBrut f = FichierBrut::lire(enregistrement);
    rp::LecteurFenetre lecteur(f, f.taille());
    for (bool hevc : {false, true}) {
        for (int octets : {1, 2, 4}) {
            rp::FormatNal format;
            format.hevc = hevc;
            format.octets_longueur = octets;
            for (std::uint64_t p = 0; p < f.taille();) {
                const rp::Echantillon e = rp::unite_acces(lecteur, p, format);
                p += e.verdict == rp::Verdict::oui ? e.taille : 1;
            }
        }
    }
    // AAC-LC, 48 kHz, stereo.
    static rp::DecodeurAac aac(std::string("\x11\x90", 2), 1024);
    for (std::uint64_t p = 0; p < f.taille() && p < 64; ++p) (void)aac.trame(lecteur, p);
    // Runs and hints, with a decoder whose continuous reading is on.
    if (rp::DecodeurAac* continu = decodeur_continu()) {
        const rp::DebutSuivant tous_les_7 = [](std::uint64_t p) { return p % 7 == 0; };
        for (std::uint64_t p = 0; p < f.taille() && p < 96; ++p) {
            (void)continu->commence(lecteur, p);
            (void)continu->trame(lecteur, p, p % 2 ? &tous_les_7 : nullptr);
        }
        std::uint64_t p = 0;
        for (int n = 0; n < 64 && p < f.taille(); ++n) {
            const rp::Echantillon e = continu->trame(lecteur, p, &tous_les_7);
            p += e.verdict == rp::Verdict::oui ? e.taille : 1;
        }
    }
    const rp::FormatGpmf gpmf{{"DEVC", "STRM"}};
    const rp::FormatMebx mebx{{0, 1}, 8, 200};
    const rp::FormatFixe fixe{{300, 152}, 16, "GP"};
    for (std::uint64_t p = 0; p < f.taille(); ++p) {
        (void)rp::echantillon_gpmf(lecteur, p, gpmf);
        (void)rp::echantillon_mebx(lecteur, p, mebx);
        (void)rp::echantillon_fixe(lecteur, p, fixe, static_cast<std::size_t>(p % 4));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view octets(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& a : rp::atomes(octets)) (void)a;
        (void)rp::tous(octets, "stsz");
        (void)rp::chemin(octets, {"moov", "trak", "mdia", "minf", "stbl", "stsd"});
    } catch (const rp::AtomesInvalides&) {
    }
    try {
        (void)rp::pistes(octets);
        (void)rp::cadence(octets);
        (void)rp::tailles_images(octets);
        const auto tables = rp::tables_pistes(octets);
        (void)rp::entrelacement(tables);
        for (const auto& t : tables) {
            (void)rp::format_nal(t);
            (void)rp::config_aac(t.description);
        }
        rp::Parcours parcours;
        parcours.pistes.resize(tables.size());
        for (auto& p : parcours.pistes) {
            p.morceaux = {0, 8};
            p.par_morceau = {1, 1};
            p.tailles = {8, 8};
        }
        (void)rp::index_complet(octets, tables, parcours);
    } catch (const rp::AtomesInvalides&) {
    }
    if (const auto m = rp::lire_elst(octets)) (void)m->size();
    for (std::uint64_t duree : {std::uint64_t{0}, std::uint64_t{1024}, std::uint64_t{1} << 40})
        (void)rp::elst_adaptee(octets, duree, 48'000, 600);
    try {
        (void)rp::disposition(octets);
        const fs::path sortie = abime().string() + ".mov";
        std::error_code ec;
        fs::remove(sortie, ec);
        rp::ecrire_mov(abime(), sortie, octets, {{16, 11}, {27, 11}}, {{{16, 8}}, {{24, 8}}});
    } catch (const rp::AtomesInvalides&) {
    } catch (const rp::ReparationImpossible&) {
    }
    static const fs::path enregistrement = temporaire("_b.mdt");
    std::ofstream(enregistrement, std::ios::binary | std::ios::trunc).write(octets.data(), octets.size());
    try {
        const rp::Disposition d{3, 2, 16, 4};
        auto trouvees = rp::images(enregistrement, d);
        (void)rp::blocs_son(trouvees, d, size);
        (void)rp::images_cles(enregistrement, trouvees);
    } catch (const rp::ReparationImpossible&) {
    }
    parseurs(enregistrement);
    for (const auto& r : references()) {
        try {
            (void)rp::reconstruire(enregistrement, r.chemin, r.saines);
        } catch (const rp::ReparationImpossible&) {
        } catch (const rp::AtomesInvalides&) {
        }
    }
    return 0;
}
