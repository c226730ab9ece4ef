#pragma once
// A simulated Resolve build holding one timeline whose sound the balance works on, kept in a
// state file so that what Resolve holds (the clips' true levels, whether or not the build lets
// a script read them) is read back from the file.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ostravel/resolve/api.h"
#include "ostravel/resolve/simulateur.h"
#include "support/temp_dir.h"

namespace vireline::test {

namespace res = ostravel::resolve;

class Banc {
public:
    Banc(const std::string& version, bool gain_par_script, const std::string& projet = "Mariage",
         const std::string& nom_timeline = "Mariage — montage")
        : sim_(options(version, gain_par_script)) {
        sim_.garder_dans(dossier_ / "etat.json");
        installer(projet, nom_timeline);
    }

    // Another project (same simulator) with its own timeline, made current.
    void installer(const std::string& projet, const std::string& nom_timeline) {
        res::Simulateur::Scenario sc;
        sc.projet = projet;
        sc.timeline = nom_timeline;
        sc.cadence = 25;
        timeline = sim_.installer(sc);
        resolve = sim_.scriptapp();
        projet_ = resolve.GetProjectManager().GetCurrentProject();
    }

    // [debut, fin) frames of `fichier` (its own rate) as sound only on audio track `piste`,
    // `a_s` seconds after the timeline's start; the whole file without frames.
    res::TimelineItem son(const std::filesystem::path& fichier, int piste, double a_s,
                          std::optional<std::int64_t> debut = {}, std::optional<std::int64_t> fin = {}) {
        assurer_piste(piste);
        return placer(fichier, debut, fin, 2, piste, a_s).second;
    }
    // A camera clip, picture on V1 and its sound on the first free audio track from A`piste`.
    std::pair<res::TimelineItem, res::TimelineItem> camera(const std::filesystem::path& fichier, int piste, double a_s,
                                                           std::optional<std::int64_t> debut = {},
                                                           std::optional<std::int64_t> fin = {}) {
        assurer_piste(piste);
        return placer(fichier, debut, fin, std::nullopt, piste, a_s);
    }

    void nommer_piste(int piste, const std::string& nom) {
        assurer_piste(piste);
        timeline.SetTrackName("audio", piste, nom);
    }

    // The level Resolve holds for an item, read from the state file (0 dB when never set).
    double gain_vrai(const std::string& uid) const {
        const nlohmann::json etat = lire_etat();
        const nlohmann::json* plan = chercher(etat, uid);
        if (!plan) throw std::runtime_error("plan introuvable dans l'état : " + uid);
        if (!plan->contains("son") || !(*plan)["son"].contains("AudioVolume")) return 0.0;
        return (*plan)["son"]["AudioVolume"].get<double>();
    }
    bool leveler_vrai(const std::string& uid) const {
        const nlohmann::json etat = lire_etat();
        const nlohmann::json* plan = chercher(etat, uid);
        return plan && plan->contains("son") && (*plan)["son"].value("AudioDialogueLevelerEnabled", false);
    }
    nlohmann::json lire_etat() const {
        std::ifstream in(dossier_ / "etat.json");
        return nlohmann::json::parse(in);
    }

    // Hands the state file to the commands the test runs next; the bench then reads it back.
    void rendre_etat() { sim_.rendre_fichier(); }

    const std::filesystem::path& dossier() const { return dossier_.path(); }
    std::filesystem::path dossier_gains() const { return dossier_ / "audio"; }
    res::Simulateur& sim() { return sim_; }

    res::Resolve resolve;
    res::Timeline timeline;

private:
    static res::Simulateur::Options options(const std::string& version, bool gain_par_script) {
        res::Simulateur::Options o;
        o.version = version;
        o.gain_audio_par_script = gain_par_script;
        return o;
    }

    void assurer_piste(int piste) {
        while (timeline.GetTrackCount("audio") < piste) timeline.AddTrack("audio", std::string("stereo"));
    }

    std::pair<res::TimelineItem, res::TimelineItem> placer(const std::filesystem::path& fichier,
                                                           std::optional<std::int64_t> debut,
                                                           std::optional<std::int64_t> fin, std::optional<int> type,
                                                           int piste, double a_s) {
        res::MediaPool pool = projet_.GetMediaPool();
        res::MediaPoolItem media;
        for (const auto& m : pool.GetRootFolder().GetClipList())
            if (m.GetClipProperty("File Path") == fichier.string()) media = m;
        if (!media) {
            auto importes = pool.ImportMedia({fichier.string()});
            if (importes.size() != 1) throw std::runtime_error("import refusé : " + fichier.string());
            media = importes.front();
        }
        const std::int64_t a = timeline.GetStartFrame() + static_cast<std::int64_t>(std::llround(a_s * 25));
        const std::size_t avant_v = timeline.GetItemListInTrack("video", 1).size();
        auto places = pool.AppendToTimeline({{media, debut, fin, type, piste, a}});
        if (places.size() != 1 || !places.front() || places.front().GetUniqueId().empty())
            throw std::runtime_error("placement refusé : " + fichier.string());
        res::TimelineItem video, audio;
        for (const auto& it : timeline.GetItemListInTrack("video", 1))
            if (it.GetStart() == a && timeline.GetItemListInTrack("video", 1).size() > avant_v) video = it;
        for (int p = piste; p <= timeline.GetTrackCount("audio"); ++p)
            for (const auto& it : timeline.GetItemListInTrack("audio", p))
                if (it.GetStart() == a && it.GetMediaPoolItem().GetUniqueId() == media.GetUniqueId()) audio = it;
        if (!audio) throw std::runtime_error("son non placé : " + fichier.string());
        return {video, audio};
    }

    static const nlohmann::json* chercher(const nlohmann::json& j, const std::string& uid) {
        if (j.is_object()) {
            if (j.contains("uid") && j["uid"] == uid && j.contains("type_piste")) return &j;
            for (const auto& [k, v] : j.items())
                if (auto r = chercher(v, uid)) return r;
        } else if (j.is_array()) {
            for (const auto& v : j)
                if (auto r = chercher(v, uid)) return r;
        }
        return nullptr;
    }

    TempDir dossier_{"vireline_balance_"};
    res::Simulateur sim_;
    res::Project projet_;
};

}  // namespace vireline::test
