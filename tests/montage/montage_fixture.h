#pragma once
// Fixtures of the assembly tests: small generated clips (a start timecode, 25 and 50 fps, one
// announcing more pictures than it holds), a sorted folder made of copies of them, a simulated
// Resolve that counts source frames from the file's first picture, and readers of what it holds.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ostravel/montage/monter.h"
#include "ostravel/resolve/api.h"
#include "ostravel/resolve/simulateur.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::montage::test {

namespace fs = std::filesystem;

// H.264 + AAC, 96×64, `secondes` given as text (machine text, no locale), timecode 10:00:00:00.
inline fs::path clip_genere(int fps, const std::string& secondes) {
    const std::string rate = std::to_string(fps);
    return vireline::test::generated_media("montage_" + rate + "_" + secondes + ".mov",
                                           {"-f",      "lavfi",     "-i",        "testsrc2=size=96x64:rate=" + rate,
                                            "-f",      "lavfi",     "-i",        "sine=frequency=440:sample_rate=48000",
                                            "-t",      secondes,    "-c:v",      "libx264",
                                            "-preset", "ultrafast", "-pix_fmt",  "yuv420p",
                                            "-c:a",    "aac",       "-timecode", "10:00:00:00"});
}

// The same at any rate ffmpeg reads ("30000/1001"), kept under `nom`.
inline fs::path clip_a_la_cadence(const std::string& nom, const std::string& cadence, const std::string& secondes) {
    return vireline::test::generated_media(
        nom, {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=" + cadence, "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=48000", "-t", secondes, "-c:v", "libx264", "-preset", "ultrafast",
              "-pix_fmt", "yuv420p", "-c:a", "aac"});
}

// A phone's variable-rate clip: 4 s at a nominal 30 fps with one picture in ten dropped, so
// its average is 27 fps (r_frame_rate 30/1, avg_frame_rate 27/1, 108 pictures).
inline fs::path clip_variable() {
    return vireline::test::generated_media("montage_variable.mov",
                                           {"-f",        "lavfi",
                                            "-i",        "testsrc2=size=96x64:rate=30:d=4",
                                            "-f",        "lavfi",
                                            "-i",        "sine=frequency=440:sample_rate=48000:d=4",
                                            "-vf",       "select='not(eq(mod(n\\,10)\\,3))'",
                                            "-fps_mode", "vfr",
                                            "-c:v",      "libx264",
                                            "-preset",   "ultrafast",
                                            "-pix_fmt",  "yuv420p",
                                            "-c:a",      "aac",
                                            "-shortest"});
}

// 25 pictures at 25 fps, but sound running past 1.12 s: the file announces more pictures.
inline fs::path clip_court() {
    return vireline::test::generated_media(
        "montage_court.mkv",
        {"-t",   "1",       "-f",      "lavfi",     "-i",       "testsrc2=size=96x64:rate=25",
         "-t",   "1.12",    "-f",      "lavfi",     "-i",       "sine=frequency=440:sample_rate=48000",
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
         "-c:a", "aac"});
}

// A simulated Resolve of build `version` ("21.0.4" has no speed call, "21.1" has one) that
// refuses or accepts an append ending at the clip's frame count.
inline std::unique_ptr<resolve::Simulateur> simulateur(const std::string& version = "21.1",
                                                       bool fin_egale_acceptee = true) {
    resolve::Simulateur::Options o;
    o.version = version;
    o.fin_egale_frames_acceptee = fin_egale_acceptee;
    return std::make_unique<resolve::Simulateur>(o);
}

// One item of a timeline as read back.
struct ItemLu {
    std::string fichier;
    std::int64_t debut = 0;  // from the timeline's first frame
    std::int64_t duree = 0;
    std::int64_t gauche = 0;  // left offset (source frames)
    std::string couleur;
};

struct MarqueurLu {
    std::int64_t image = 0;
    std::string couleur, nom, note, donnees;
};

inline resolve::Timeline timeline_nommee(const resolve::Project& p, const std::string& nom) {
    for (int i = 1; i <= p.GetTimelineCount(); ++i)
        if (auto t = p.GetTimelineByIndex(i); t && t.GetName() == nom) return t;
    return {};
}

inline std::vector<ItemLu> items_lus(const resolve::Timeline& t, const std::string& type = "video", int piste = 1) {
    std::vector<ItemLu> out;
    const auto origine = t.GetStartFrame();
    for (const auto& i : t.GetItemListInTrack(type, piste)) {
        if (!i) continue;
        auto m = i.GetMediaPoolItem();
        out.push_back({m ? fs::path(m.GetClipProperty("File Path")).filename().string() : "", i.GetStart() - origine,
                       i.GetDuration(), i.GetLeftOffset(), type == "video" ? i.GetClipColor() : ""});
    }
    return out;
}

inline std::vector<MarqueurLu> marqueurs_lus(const resolve::Timeline& t) {
    std::vector<MarqueurLu> out;
    for (const auto& [cle, v] : t.GetMarkers()) {
        MarqueurLu m;
        m.image = std::holds_alternative<std::int64_t>(cle) ? std::get<std::int64_t>(cle) : 0;
        m.couleur = v["color"].texte();
        m.nom = v["name"].texte();
        m.note = v["note"].texte();
        m.donnees = v["customData"].texte();
        out.push_back(m);
    }
    return out;
}

// Every file under `racine` with its size and content fingerprint: nothing may change on disk.
inline std::map<std::string, std::string> etat_disque(const fs::path& racine) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(racine); it != fs::recursive_directory_iterator(); ++it) {
        const auto rel = it->path().lexically_relative(racine).string();
        if (it->is_symlink()) out[rel] = "lien";
        else if (it->is_regular_file()) out[rel] = vireline::test::file_fingerprint(it->path());
        else out[rel] = "dossier";
    }
    return out;
}

// Options with the measuring replaced by fixed answers by file name (the real one otherwise).
inline OptionsMontage options_de_test() {
    OptionsMontage o;
    o.date = [](const std::string&) { return std::optional<double>(); };
    return o;
}

}  // namespace vireline::ostravel::montage::test
