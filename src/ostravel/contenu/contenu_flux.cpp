/*
 * Probes how a clip's video stream is timed, turns wanted instants into frame thresholds, and
 * pairs the JPEGs of one decode with those instants. Before the decode, ffprobe's JSON becomes a
 * TempsFlux, which gives the span of the pictures and the tick threshold of an instant for the
 * select filter. After it, the piped bytes and the log text are cut up separately and matched by
 * position. The thresholds are computed again at that point, so associer needs the same TempsFlux
 * the filter was built from. Instants are reduced to hundredths by one function, which keeps
 * thresholds and lookups in step.
 */
#include "ostravel/contenu/contenu_flux.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ostravel/contenu/contenu.h"
#include "ostravel/fondation/ffmpeg.h"

namespace vireline::ostravel::contenu {

namespace {

// The whole text must be one decimal number: from_chars stops at the first foreign character, so
// the end pointer is compared too. "12x", an empty text and a value beyond 64 bits all throw, with
// `quoi` naming the field in the message.
std::int64_t entier(std::string_view texte, const char* quoi) {
    std::int64_t v = 0;
    auto [fin, ec] = std::from_chars(texte.data(), texte.data() + texte.size(), v);
    if (ec != std::errc() || fin != texte.data() + texte.size()) {
        throw std::runtime_error(fmt::format("ffprobe : {} illisible « {} »", quoi, texte));
    }
    return v;
}

// "1.537031" or "-0.023220" → microseconds, exactly (ffprobe writes six decimals).
std::int64_t microsecondes(std::string texte) {
    // The sign is taken off first and put back at the end, because "-0.023220" has the whole part
    // 0, which cannot carry it: 0 * 1000000 + 23220, then negated, gives -23220.
    const bool negatif = !texte.empty() && texte[0] == '-';
    if (negatif) texte.erase(0, 1);
    const size_t point = texte.find('.');
    std::string entiere = texte.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : texte.substr(point + 1);
    // Padding, then cutting to six digits makes the fraction a count of microseconds whatever its
    // length: "5" becomes "500000".
    fraction = (fraction + "000000").substr(0, 6);
    const std::int64_t us = entier(entiere.empty() ? "0" : entiere, "début") * 1000000 + entier(fraction, "début");
    return negatif ? -us : us;
}

// x microseconds in ticks of num/den seconds, to the nearest, halves away from zero (as ffmpeg rescales).
std::int64_t en_ticks(std::int64_t us, const TempsFlux& t) {
    // 128 bits, since microseconds times a large denominator can exceed 64. With a time base of
    // 1/25, 500000 µs gives 12500000 / 1000000: quotient 12, and twice the remainder reaches the
    // divisor, so 13. The rounding works on the absolute value, so -500000 µs gives -13.
    const __int128 a = static_cast<__int128>(us) * t.base_den;
    const __int128 b = static_cast<__int128>(1000000) * t.base_num;
    const __int128 m = a < 0 ? -a : a;
    __int128 q = m / b;
    if (2 * (m % b) >= b) ++q;
    return static_cast<std::int64_t>(a < 0 ? -q : q);
}

// A time ffprobe writes ("1.537031"), or nothing when the entry is missing (ffprobe leaves out
// what it does not know).
std::optional<std::int64_t> temps_lu(const nlohmann::json& objet, const char* cle) {
    if (!objet.contains(cle) || !objet[cle].is_string()) return std::nullopt;
    const std::string texte = objet[cle].get<std::string>();
    if (texte.empty() || texte == "N/A") return std::nullopt;
    return microsecondes(texte);
}

}  // namespace

std::vector<std::string> arguments_temps_flux(const std::string& chemin) {
    return {
        "-v",
        "error",
        "-show_entries",
        "stream=index,codec_type,width,height,time_base,start_time,duration:stream_disposition=default,attached_pic:"
        "format=start_time,duration",
        "-of",
        "json",
        chemin};
}

// Scores each video stream and reads the times of the best one. Only an unreadable answer, a
// missing video stream or a bad time base throws here by design; absent times stay empty, except
// the file's start, which falls back to 0.
TempsFlux temps_flux_depuis_json(std::string_view texte) {
    const nlohmann::json j = nlohmann::json::parse(texte, nullptr, false);
    if (j.is_discarded()) throw std::runtime_error("ffprobe : réponse illisible");
    const nlohmann::json* choisi = nullptr;
    long long meilleur = 0;
    if (!j.contains("streams") || !j["streams"].is_array())
        throw std::runtime_error("Aucune piste vidéo dans le clip.");
    for (const auto& s : j["streams"]) {
        if (s.value("codec_type", "") != "video") continue;
        const auto disposition = s.value("disposition", nlohmann::json::object());
        // ffmpeg's default choice: the largest picture, a default stream first, cover pictures last.
        long long score = 1;
        if (disposition.value("attached_pic", 0) == 0) {
            // The 100000000 puts real pictures ahead of covers, which score 1, and the default
            // flag is worth 5000000 pixels. A default 1920x1080 stream thus has 7073600 above the
            // base and loses to a 3840x2160 one that is not default, with 8294400.
            score = static_cast<long long>(s.value("width", 0)) * s.value("height", 0) + 100000000LL +
                    5000000LL * (disposition.value("default", 0) != 0);
        }
        // Strictly greater, so the first of two equal streams wins. A cover's 1 still beats the
        // initial 0, and is chosen when there is no other video stream.
        if (score > meilleur) {
            meilleur = score;
            choisi = &s;
        }
    }
    if (!choisi) throw std::runtime_error("Aucune piste vidéo dans le clip.");
    TempsFlux t;
    const std::string base = choisi->value("time_base", "");
    const size_t barre = base.find('/');
    if (barre == std::string::npos) throw std::runtime_error("ffprobe : base de temps illisible « " + base + " »");
    t.base_num = entier(std::string_view(base).substr(0, barre), "base de temps");
    t.base_den = entier(std::string_view(base).substr(barre + 1), "base de temps");
    // en_ticks divides by the numerator, so zero must be stopped here.
    if (t.base_num <= 0 || t.base_den <= 0) throw std::runtime_error("ffprobe : base de temps nulle « " + base + " »");
    const auto format = j.value("format", nlohmann::json::object());
    t.debut_us = temps_lu(format, "start_time").value_or(0);
    t.duree_us = temps_lu(format, "duration");
    t.images_debut_us = temps_lu(*choisi, "start_time");
    t.images_duree_us = temps_lu(*choisi, "duration");
    return t;
}

// Intersects the stream's span with the file's, then counts it from the file's start. With a file
// from 0 lasting 10 s and pictures starting at 1.5 s for 8 s, the end is the smaller of 9.5 and
// 10, and the result is {1.5, 8.0}.
PlageImages plage_images(const TempsFlux& t, double duree_fichier_s) {
    const PlageImages fichier{0.0, duree_fichier_s};
    const std::int64_t debut = std::max(t.debut_us, t.images_debut_us.value_or(t.debut_us));
    std::optional<std::int64_t> fin;
    // Keeps the earliest end proposed so far; `fin` stays empty until one is known.
    auto au_plus = [&](std::int64_t f) { fin = fin ? std::min(*fin, f) : f; };
    if (t.images_duree_us) au_plus(debut + *t.images_duree_us);
    if (t.duree_us) {
        // The probe's own length wins; the caller's is used only in its absence, and only when
        // positive.
        au_plus(t.debut_us + *t.duree_us);
    } else if (duree_fichier_s > 0) {
        au_plus(t.debut_us + static_cast<std::int64_t>(std::llround(duree_fichier_s * 1e6)));
    }
    if (!fin || *fin <= debut) return fichier;
    return {static_cast<double>(debut - t.debut_us) / 1e6, static_cast<double>(*fin - debut) / 1e6};
}

TempsFlux temps_flux(const std::string& chemin) {
    std::vector<std::string> commande = {fondation::find_tool("ffprobe")};
    auto args = arguments_temps_flux(chemin);
    commande.insert(commande.end(), args.begin(), args.end());
    const fondation::RunResult r = fondation::run(commande);
    if (r.returncode != 0) throw std::runtime_error("ffprobe a échoué sur " + chemin + ":\n" + r.stderr_text);
    return temps_flux_depuis_json(r.stdout_text);
}

// Any standard exception from the probe is absorbed, so callers need not handle a failed one.
PlageImages plage_images(const std::string& chemin, double duree_fichier_s) {
    try {
        return plage_images(temps_flux(chemin), duree_fichier_s);
    } catch (const std::exception&) {
        return {0.0, duree_fichier_s};  // the reading then finds what the whole file gives
    }
}

// Goes through the two-decimal text rather than a multiplication, so the rounding is that of the
// text. 0.07 becomes "0.07", then "007", then 7. An instant that is not a finite number makes
// entier throw.
std::int64_t centiemes(double instant_s) {
    std::string texte = fmt::format("{:.2f}", instant_s);
    texte.erase(std::remove(texte.begin(), texte.end(), '.'), texte.end());
    return entier(texte, "instant");
}

std::int64_t premier_pts(double instant_s, const TempsFlux& temps) {
    // The grab seeks to instant + start; the decode here counts from the start, both in ticks.
    const std::int64_t instant_us = centiemes(instant_s) * 10000;
    // Each term is rounded on its own, which differs from rounding the instant alone. With a 1/25
    // time base, a start of 20000 µs and an instant of 0.5 s, 520000 µs is 13 ticks and 20000 µs
    // is 0.5, rounded to 1, so the threshold is 12; 500000 µs alone would round to 13.
    return en_ticks(instant_us + temps.debut_us, temps) - en_ticks(temps.debut_us, temps);
}

// The three lists are simply joined, so instants may repeat and are not in time order. Later steps
// accept this: thresholds are sorted and made unique, and the frames are stored by instant.
std::vector<double> instants_de_lecture(const PlageImages& plage) {
    std::vector<double> instants = instants_echantillon(plage);
    auto ajouter = [&](const std::vector<double>& autres) {
        instants.insert(instants.end(), autres.begin(), autres.end());
    };
    if (plage.duree_s > 0) ajouter(instants_repartis(plage, OEIL_IMAGES));
    if (plage.duree_s >= FACE_DUREE) ajouter(instants_repartis(plage, FACE_IMAGES));
    return instants;
}

// Each threshold adds one term that is 1 only on the frame crossing it, and the sum is non-zero
// when at least one is crossed. A frame that crosses 12 and 13 together is therefore kept once.
// The commas are escaped because a bare one would end the filter. With no threshold, the
// expression 0 keeps nothing. showinfo stands after select so that it reports kept frames only.
std::string branche_images(const std::vector<std::int64_t>& seuils) {
    std::vector<std::int64_t> uniques = seuils;
    std::sort(uniques.begin(), uniques.end());
    uniques.erase(std::unique(uniques.begin(), uniques.end()), uniques.end());
    std::string expression;
    for (std::int64_t s : uniques) {
        // The frame that crosses the threshold; prev_pts is NAN on the first frame, so it counts.
        expression += fmt::format("{}gte(pts\\,{})*not(gte(prev_pts\\,{}))", expression.empty() ? "" : "+", s, s);
    }
    return fmt::format("select={},showinfo,scale=640:-2", expression.empty() ? std::string("0") : expression);
}

// One JPEG per kept frame is what lets associer compare the number of images with the number of
// reported times.
std::vector<std::string> sortie_images() {
    // Passthrough: each kept frame once, never repeated to fill a frame rate.
    return {"-fps_mode", "passthrough", "-f", "image2pipe", "-c:v", "mjpeg", "-q:v", "4", "pipe:1"};
}

// The views returned point into `flux`, which must outlive them. Headers are skipped by their
// lengths instead of searching for the end marker at once, because a segment may hold those same
// two bytes, for instance in an embedded thumbnail.
std::vector<std::string_view> decouper_jpeg(std::string_view flux) {
    std::vector<std::string_view> images;
    auto octet = [&](size_t i) { return static_cast<unsigned char>(flux[i]); };
    size_t i = 0;
    while (true) {
        const size_t debut = flux.find("\xFF\xD8", i);
        if (debut == std::string_view::npos) break;
        size_t j = debut + 2;
        bool entete = true;
        // Marker segments up to the start of the scan, each with its length.
        while (entete) {
            if (j + 4 > flux.size() || octet(j) != 0xFF) return images;
            const unsigned char marqueur = octet(j + 1);
            const size_t longueur = (static_cast<size_t>(octet(j + 2)) << 8) | octet(j + 3);
            // The length counts its own two bytes but not the marker's: FF E0 00 10 announces 16,
            // so j moves on by 18. A length running past the end is caught by the test at the top
            // of the next turn, or by the scan loop's condition.
            j += 2 + longueur;
            entete = marqueur != 0xDA;
        }
        // Entropy-coded data: 0xFF is followed by 0x00 (stuffing) or a restart marker, until the end marker.
        size_t fin = std::string_view::npos;
        while (j + 1 < flux.size()) {
            const size_t k = flux.find('\xFF', j);
            if (k == std::string_view::npos || k + 1 >= flux.size()) break;
            const unsigned char suivant = octet(k + 1);
            if (suivant == 0xD9) {
                fin = k + 2;
                break;
            }
            // Stuffing and restart markers are stepped over whole. After another byte only the
            // 0xFF is skipped, so that a second 0xFF in a row can still begin the end marker.
            j = (suivant == 0x00 || (suivant >= 0xD0 && suivant <= 0xD7)) ? k + 2 : k + 1;
        }
        if (fin == std::string_view::npos) break;
        images.push_back(flux.substr(debut, fin - debut));
        i = fin;
    }
    return images;
}

// Reads one number per frame line of showinfo and passes over everything else in the log.
std::vector<std::int64_t> pts_gardes(std::string_view journal) {
    std::vector<std::int64_t> pts;
    size_t debut = 0;
    while (debut < journal.size()) {
        size_t fin = journal.find('\n', debut);
        if (fin == std::string_view::npos) fin = journal.size();
        const std::string_view ligne = journal.substr(debut, fin - debut);
        debut = fin + 1;
        if (ligne.find("showinfo") == std::string_view::npos) continue;
        const size_t n = ligne.find("] n:");
        if (n == std::string_view::npos) continue;
        // The leading space and the colon keep this from matching "pts_time:". The number may be
        // padded with spaces after the colon, and a time that is not a number adds nothing.
        size_t p = ligne.find(" pts:", n);
        if (p == std::string_view::npos) continue;
        p += 5;
        while (p < ligne.size() && ligne[p] == ' ') ++p;
        std::int64_t v = 0;
        auto [fin_nombre, ec] = std::from_chars(ligne.data() + p, ligne.data() + ligne.size(), v);
        if (ec == std::errc() && fin_nombre != ligne.data() + p) pts.push_back(v);
    }
    return pts;
}

// Instants equal to the hundredth share one entry, and the later image replaces the earlier.
void ImagesSaisies::ajouter(double instant_s, OctetsJpeg jpeg) { images_[centiemes(instant_s)] = std::move(jpeg); }

OctetsJpeg ImagesSaisies::image(double instant_s) const {
    auto it = images_.find(centiemes(instant_s));
    return it == images_.end() ? nullptr : it->second;
}

// Sums over instants, so a JPEG shared by two of them counts twice.
size_t ImagesSaisies::octets() const {
    size_t total = 0;
    for (const auto& [cle, jpeg] : images_) total += jpeg ? jpeg->size() : 0;
    return total;
}

// The n-th image belongs to the n-th reported time, hence the refusal when the counts differ. Each
// instant then takes the first kept frame at or after its threshold: with kept times 13 and 25,
// thresholds 12 and 13 both get the first image.
ImagesSaisies associer(const std::vector<double>& instants, const TempsFlux& temps, std::string_view flux,
                       std::string_view journal) {
    const std::vector<std::string_view> jpegs = decouper_jpeg(flux);
    const std::vector<std::int64_t> pts = pts_gardes(journal);
    if (jpegs.size() != pts.size()) {
        throw std::runtime_error(fmt::format("images du décodage dépareillées : {} images pour {} instants gardés",
                                             jpegs.size(), pts.size()));
    }
    std::vector<OctetsJpeg> octets(jpegs.size());
    ImagesSaisies images;
    for (double t : instants) {
        const std::int64_t seuil = premier_pts(t, temps);
        auto it = std::find_if(pts.begin(), pts.end(), [&](std::int64_t p) { return p >= seuil; });
        if (it == pts.end()) continue;  // past the last frame: no image, as a grab that fails
        const size_t k = static_cast<size_t>(it - pts.begin());
        // The bytes are copied out of `flux` on first use, and instants falling on the same frame
        // share that copy.
        if (!octets[k]) octets[k] = std::make_shared<const std::vector<std::uint8_t>>(jpegs[k].begin(), jpegs[k].end());
        images.ajouter(t, octets[k]);
    }
    return images;
}

}  // namespace vireline::ostravel::contenu
