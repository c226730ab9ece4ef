#pragma once
// The oracle of the repair tests: every stream of a recording with the place, size and time of
// each of its packets, as ffprobe reads its index (not the code under test).

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/fichier_brut.h"

namespace vireline::ostravel::reparation::essai {

struct Paquet {
    std::uint64_t position = 0;
    std::uint64_t taille = 0;
    std::int64_t pts = 0;  // in the stream's time base, edit list applied when asked
};

struct Flux {
    std::string sorte;      // ffprobe's codec type
    std::string etiquette;  // codec tag ("avc1", "hvc1", "mp4a", "gpmd", "mebx", "tmcd", ...)
    std::vector<Paquet> paquets;
};

inline std::vector<std::string> champs_csv(const std::string& ligne) {
    std::vector<std::string> c;
    std::istringstream champs(ligne);
    for (std::string x; std::getline(champs, x, ',');) c.push_back(x);
    return c;
}

inline std::int64_t entier(const std::string& s) {
    std::int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// `avec_montage`: packet times as a player shows them (edit lists applied); otherwise every
// sample of the table counts, times as stored.
inline std::vector<Flux> flux_de(const std::filesystem::path& f, bool avec_montage = false) {
    std::vector<Flux> flux;
    auto r = fondation::run({fondation::find_tool("ffprobe"), "-v", "error", "-show_entries",
                             "stream=index,codec_type,codec_tag_string", "-of", "csv=p=0", f.string()});
    std::istringstream lignes(r.stdout_text);
    for (std::string l; std::getline(lignes, l);) {
        const auto c = champs_csv(l);
        if (c.size() >= 3) flux.push_back(Flux{c[1], c[2], {}});
    }
    r = fondation::run({fondation::find_tool("ffprobe"), "-v", "error", "-ignore_editlist", avec_montage ? "0" : "1",
                        "-show_entries", "packet=stream_index,pts,pos,size", "-of", "csv=p=0", f.string()});
    std::istringstream paquets(r.stdout_text);
    for (std::string l; std::getline(paquets, l);) {
        const auto c = champs_csv(l);  // stream_index, pts, size, pos
        if (c.size() < 4 || c[3] == "N/A") continue;
        const auto s = static_cast<std::size_t>(entier(c[0]));
        if (s < flux.size())
            flux[s].paquets.push_back(Paquet{static_cast<std::uint64_t>(entier(c[3])),
                                             static_cast<std::uint64_t>(entier(c[2])), entier(c[1])});
    }
    return flux;
}

inline std::string octets(const fondation::FichierBrut& f, const Paquet& p) {
    std::string b(static_cast<std::size_t>(p.taille), '\0');
    b.resize(f.lire_a(p.position, b.data(), b.size()));
    return b;
}

}  // namespace vireline::ostravel::reparation::essai
