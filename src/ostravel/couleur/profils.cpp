/*
 * Finds which log curve a rush was recorded in and maps that key to a camera profile and its LUT.
 * `profil_du_rush` gathers bytes through `octets_signatures`, lets a declared video gamma win,
 * then searches the signature table, and for a repaired file falls back on a neighbouring rush.
 * Its answer is a key, or "video" when nothing is recognised. The key then goes to `profil_camera`
 * for a log with a LUT, or to `est_sans_lut` for one that is known but has none.
 */
#include "ostravel/couleur/profils.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "ostravel/fondation/fichier_brut.h"
#include "ostravel/reparation/atomes.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::couleur {

namespace fs = std::filesystem;

namespace {

// Metadata boxes beyond the first bytes are read up to this size each (a moov of a long
// phone recording stays far below it).
constexpr std::uint64_t OCTETS_BOITE_MAX = 64ull << 20;

// One log curve: `une_de` holds the spellings that reveal it, any one being enough, and `cle` the
// key returned.
struct Signature {
    std::vector<std::string> une_de;
    std::string cle;
};

// Searched in this order; the first found decides. Exact bytes, letter case included.
const std::vector<Signature>& signatures() {
    // A text that contains another must come before it: "Canon Log 3" contains "Canon Log", and
    // "F-Log2 C" contains both "F-Log2" and "F-Log". Placed after, the longer one would never be
    // reached.
    static const std::vector<Signature> table{
        {{"CaptureGamma>V-Log"}, "vlog"},
        {{"s-log3-cine", "S-Gamut3.Cine"}, "slog3cine"},
        {{"s-log3", "S-Log3"}, "slog3"},
        {{"s-log2", "S-Log2"}, "slog2"},
        {{"Canon Log 3", "C-Log3", "CLog3"}, "clog3"},
        {{"Canon Log 2", "C-Log2", "CLog2"}, "clog2"},
        {{"Canon Log", "C-Log"}, "clog"},
        {{"F-Log2 C"}, "flog2c"},
        {{"F-Log2"}, "flog2"},
        {{"F-Log"}, "flog"},
        {{"N-Log"}, "nlog"},
        {{"D-Log M"}, "dlogm"},
        {{"D-Log"}, "dlog"},
        {{"Apple Log"}, "applelog"},
        {{"LogC4", "Log C4"}, "logc4"},
        {{"LogC3", "ARRI LogC", "Log C3"}, "logc3"},
        {{"Log3G10"}, "log3g10"},
        {{"Blackmagic Design Film", "BMDFilm"}, "bmdfilm5"},
        {{"L-Log"}, "llog"},
        {{"OM-Log"}, "omlog"},
        {{"Samsung Log"}, "samsunglog"},
        {{"I-Log"}, "ilog"},
        {{"Z-Log"}, "zlog"},
        {{"GP-Log"}, "gplog"},
    };
    return table;
}

// A file that cannot be opened gives an empty string, so an unreadable side file simply adds no
// signature.
std::string lire_tout(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
}

// Top-level boxes past `debut` that are not media data, read whole (bounded).
void boites_de_fin(const fs::path& rush, std::uint64_t debut, std::string& out) {
    try {
        const auto f = fondation::FichierBrut::lire(rush);
        const std::uint64_t taille = f.taille();
        std::uint64_t pos = 0;
        for (int n = 0; n < 100000 && pos + 8 <= taille; ++n) {
            // Sixteen bytes hold the longest size header of a box: a 32-bit size, the four-letter
            // name and the optional 64-bit size.
            char tete[16];
            const std::size_t lus = f.lire_a(pos, tete, sizeof tete);
            const auto a = reparation::atomes(std::string_view(tete, lus), 0);
            if (a.empty()) return;
            // A size of 0 means that the box runs to the end of the file.
            const std::uint64_t t = a.front().taille == 0 ? taille - pos : a.front().taille;
            // A box smaller than its own header would leave the walk stuck or advancing inside a
            // header, so the walk ends and keeps what it has.
            if (t < a.front().entete) return;
            const std::string& nom = a.front().nom;
            const bool media = nom == "mdat" || nom == "free" || nom == "skip" || nom == "wide";
            if (!media && pos + t > debut) {
                // The bytes before `debut` are already in `out`, so a box lying across it is read
                // from there on. With `debut` at 1000, a box of 300 bytes at 900 adds the 200
                // bytes from 1000 to 1199.
                const std::uint64_t de = std::max(pos, debut);
                const std::uint64_t n_octets = std::min<std::uint64_t>(pos + t - de, OCTETS_BOITE_MAX);
                std::string contenu(n_octets, '\0');
                contenu.resize(f.lire_a(de, contenu.data(), contenu.size()));
                out += contenu;
            }
            pos += t;
        }
    } catch (const std::exception&) {
        // Not an atom file (MXF, raw...): the first bytes are all there is to read.
    }
}

// The table's order decides, not the position in the file: an entry higher in the table wins even
// if its text appears later in the bytes.
std::optional<std::string> cle_dans(const std::string& octets) {
    for (const auto& s : signatures())
        for (const auto& motif : s.une_de)
            if (octets.find(motif) != std::string::npos) return s.cle;
    return std::nullopt;
}

// The declared gamma wins over any later signature: "CaptureGamma>" then a value without "log".
bool gamma_video_declare(const std::string& octets) {
    const std::string balise = "CaptureGamma>";
    // The first tag with a closed, non-empty value decides; empty or unclosed ones are passed
    // over. A value of "Rec709" gives true, "V-Log" gives false and leaves the choice to the
    // signatures, as does the absence of the tag.
    for (std::size_t p = octets.find(balise); p != std::string::npos; p = octets.find(balise, p + 1)) {
        const std::size_t debut = p + balise.size();
        const std::size_t fin = octets.find('<', debut);
        if (fin == std::string::npos || fin == debut) continue;
        return minuscules_ascii(octets.substr(debut, fin - debut)).find("log") == std::string::npos;
    }
    return false;
}

// Joins all the digits of the name into one number, wherever they stand: "P1000123_repare" gives
// 1000123. A name without digits gives 0.
long long nombre_des_chiffres(const std::string& s) {
    std::string chiffres;
    for (char c : s)
        if (c >= '0' && c <= '9') chiffres += c;
    if (chiffres.empty()) return 0;
    // Eighteen digits always fit in a `long long`, so `stoll` cannot overflow on a long name.
    chiffres = chiffres.substr(0, 18);
    return std::stoll(chiffres);
}

bool finit_par(const std::string& s, const std::string& fin) {
    return s.size() >= fin.size() && s.compare(s.size() - fin.size(), fin.size(), fin) == 0;
}

}  // namespace

const std::vector<ProfilCamera>& profils_logs() {
    // Built once on first use and never changed afterwards, which keeps the pointers returned by
    // `profil_camera` valid.
    static const std::vector<ProfilCamera> table = [] {
        std::vector<ProfilCamera> t;
        const std::pair<const char*, const char*> propres[] = {
            {"vlog", "Panasonic V-Log"},
            {"slog3cine", "Sony S-Log3 / S-Gamut3.Cine"},
            {"slog3", "Sony S-Log3 / S-Gamut3"},
            {"slog2", "Sony S-Log2"},
            {"clog3", "Canon Log 3"},
            {"clog2", "Canon Log 2"},
            {"clog", "Canon Log"},
            {"flog", "Fujifilm F-Log"},
            {"flog2", "Fujifilm F-Log2"},
            {"flog2c", "Fujifilm F-Log2 C"},
            {"nlog", "Nikon N-Log"},
            {"dlog", "DJI D-Log"},
            {"applelog", "Apple Log"},
            {"logc3", "ARRI LogC3"},
            {"logc4", "ARRI LogC4"},
            {"log3g10", "RED Log3G10"},
            {"bmdfilm5", "Blackmagic Film Gen 5"},
        };
        // The path is relative to Resolve's master folder, with forward slashes, and matches the
        // "Vireline" folder that `installer_luts` fills. Adding a key here therefore requires a
        // LUT file of exactly that name.
        for (const auto& [cle, nom] : propres)
            t.push_back({cle, nom, std::string("Vireline/Vireline ") + cle + ".cube", true});
        // The last field is false for LUTs that Resolve supplies: `lut_resolve_absente` then
        // checks that the file is present.
        t.push_back({"llog", "Leica L-Log", "Leica/Leica L-Log to Rec.709 Gamma 2.4.cube", false});
        t.push_back({"omlog", "OM System OM-Log400", "Olympus/OM-Log400_to_BT.709_v1.0.cube", false});
        t.push_back({"samsunglog", "Samsung Log", "Samsung/Samsung Log to Rec709.cube", false});
        return t;
    }();
    return table;
}

// Logs that the signatures recognise but that have no LUT here. Keeping their keys apart from
// "video" lets a caller tell such a rush from ordinary footage.
const std::vector<std::pair<std::string, std::string>>& profils_sans_lut() {
    static const std::vector<std::pair<std::string, std::string>> t{
        {"dlogm", "DJI D-Log M"}, {"ilog", "Insta360 I-Log"}, {"zlog", "Z CAM Z-Log2"}, {"gplog", "GoPro Log"}};
    return t;
}

// Returns null for "video" and for the logs without a LUT as well as for an unknown key, so the
// caller must test the result.
const ProfilCamera* profil_camera(const std::string& cle) {
    for (const auto& p : profils_logs())
        if (p.cle == cle) return &p;
    return nullptr;
}

bool est_sans_lut(const std::string& cle) {
    return std::any_of(profils_sans_lut().begin(), profils_sans_lut().end(),
                       [&](const auto& p) { return p.first == cle; });
}

std::string nom_du_log(const std::string& cle) {
    if (const auto* p = profil_camera(cle)) return p->nom;
    for (const auto& [c, nom] : profils_sans_lut())
        if (c == cle) return nom;
    return cle;
}

// Joins three sources: the start of the file, the metadata boxes after it, and the XML side file
// next to the rush, "C0001M01.XML" for "C0001.MP4". Where the file system ignores case, both
// spellings open the same file; its bytes are then added twice, which changes no search result.
std::string octets_signatures(const fs::path& rush) {
    std::string octets = fondation::lire_debut(rush, OCTETS_DEBUT);
    boites_de_fin(rush, OCTETS_DEBUT, octets);
    const std::string stem = rush.stem().string();
    for (const char* suffixe : {"M01.XML", "M01.xml"}) {
        const fs::path annexe = rush.parent_path() / (stem + suffixe);
        std::error_code ec;
        if (fs::is_regular_file(annexe, ec)) octets += lire_tout(annexe);
    }
    return octets;
}

std::string profil_du_rush(const fs::path& rush) {
    std::string octets;
    try {
        octets = octets_signatures(rush);
    } catch (const std::exception&) {
        return "video";  // unreadable: never converted on a guess
    }
    if (gamma_video_declare(octets)) return "video";
    if (auto cle = cle_dans(octets)) return *cle;

    const std::string stem = rush.stem().string();
    if (finit_par(stem, "_repare")) {
        // A rebuilt recording carries no signature: its sister rushes of the same camera do.
        const fs::path racine = rush.parent_path().parent_path();
        // The stem ends with "_repare", seven characters, so the first five always exist. For
        // "P1000123_repare" the prefix is "P1000", which the names of sister rushes must start
        // with.
        const std::string prefixe = stem.substr(0, 5), extension = minuscules_ascii(rush.extension().string());
        const long long numero = nombre_des_chiffres(stem);
        std::vector<std::pair<long long, fs::path>> soeurs;
        std::error_code ec;
        // Starts two levels above the file, so neighbouring folders are searched too. An error
        // while advancing ends the walk but keeps the sisters already found.
        for (fs::recursive_directory_iterator it(racine, fs::directory_options::skip_permission_denied, ec), fin;
             !ec && it != fin; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            const fs::path& p = it->path();
            const std::string nom = p.filename().string(), s = p.stem().string();
            // Leaving out repaired files also leaves out the rush itself, and it bounds the
            // recursion below: a sister never starts a search of its own.
            if (nom.rfind(prefixe, 0) != 0 || nom.front() == '.' || finit_par(s, "_repare")) continue;
            if (minuscules_ascii(p.extension().string()) != extension || p.string().find("PRXY") != std::string::npos)
                continue;
            // Ranked by distance in number: for 1000123, a sister numbered 1000125 is at 2 and
            // comes before 1000120, at 3.
            soeurs.emplace_back(std::llabs(nombre_des_chiffres(s) - numero), p);
        }
        std::stable_sort(soeurs.begin(), soeurs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Only the nearest sister is asked. If it shows no signature the answer is "video",
        // without trying the next one.
        if (!soeurs.empty()) return profil_du_rush(soeurs.front().second);
    }
    return "video";
}

}  // namespace vireline::ostravel::couleur
