#pragma once
// A simulated Resolve holding a mixed timeline for the colour passes: a tinted video shot, a
// V-Log shot with a cast, a video shot for the editor to grade by hand, a tinted rush stamped
// 10:00:00:00, and a D-Log M shot (a log without a published formula). The master LUT folder,
// the application's LUTs and the support folder live in a temporary folder.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ostravel/couleur/colo.h"
#include "ostravel/couleur/dossiers_colo.h"
#include "ostravel/couleur/emplacement_luts.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/resolve/simulateur.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::couleur::test {

namespace fs = std::filesystem;

// A grey card with a blue and a yellow patch; `teinte` is the tint it is filmed through.
inline std::vector<std::string> carte(const std::string& teinte, const std::vector<std::string>& suite) {
    std::vector<std::string> a{"-f",
                               "lavfi",
                               "-i",
                               "color=c=0x8a8a8a:s=320x180:r=25:d=1.2",
                               "-vf",
                               "drawbox=x=200:y=20:w=100:h=60:color=0x3070b0:t=fill,"
                               "drawbox=x=200:y=100:w=100:h=60:color=0xc8b040:t=fill,noise=alls=3:allf=t," +
                                   teinte};
    a.insert(a.end(), suite.begin(), suite.end());
    return a;
}

inline fs::path clip_video(const std::string& nom, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> suite{"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};
    suite.insert(suite.end(), extra.begin(), extra.end());
    return vireline::test::generated_media(nom, carte("colorchannelmixer=rr=1.08:bb=0.93", suite));
}

inline fs::path clip_log(const std::string& nom, const std::string& signature) {
    return vireline::test::generated_media(
        nom, carte("lutrgb=r=val+5:b=val-4", {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p10le",
                                              "-metadata", "comment=" + signature}));
}

inline void test_write(const fs::path& p, const std::string& contenu) { vireline::test::write_file(p, contenu); }

class ColoSimulateur : public ::testing::Test {
protected:
    vireline::test::TempDir t{"vireline_colo_"};
    fs::path maitre = t / "LUT";
    fs::path luts = t / "luts";
    fs::path home = t / "home";
    std::vector<fs::path> fichiers;
    std::unique_ptr<resolve::Simulateur> sim;
    resolve::Resolve resolve;
    resolve::Project projet;
    resolve::Timeline timeline;

    void SetUp() override {
        const fs::path rushs = t / "rushs";
        fs::create_directories(rushs);
        fichiers = {
            vireline::test::copy_to(clip_video("colo_teinte.mov"), rushs / "teinte.mov"),
            vireline::test::copy_to(clip_log("colo_vlog.mov", "<CaptureGamma>V-Log</CaptureGamma>"),
                                    rushs / "vlog.mov"),
            vireline::test::copy_to(clip_video("colo_teinte.mov"), rushs / "main.mov"),
            vireline::test::copy_to(clip_video("colo_tc.mov", {"-timecode", "10:00:00:00"}), rushs / "tc.mov"),
            vireline::test::copy_to(clip_log("colo_dlogm.mov", "DJI D-Log M"), rushs / "dlogm.mov"),
        };
        recommencer(false);
    }

    // A fresh simulator and timeline (ResetAllGrades keeping the nodes or not), a clean support
    // folder and intact LUTs.
    void recommencer(bool reset_garde_les_noeuds) {
        fs::remove_all(home);
        fs::remove_all(maitre);
        fs::remove_all(luts);
        fs::create_directories(luts);
        const fs::path generees = dossier_luts(fondation::Environnement::courant());
        for (const auto& e : fs::directory_iterator(generees)) fs::copy_file(e.path(), luts / e.path().filename());
        resolve::Simulateur::Options o;
        o.dossier_lut_maitre = maitre;
        o.reset_garde_les_noeuds = reset_garde_les_noeuds;
        sim = std::make_unique<resolve::Simulateur>(o);
        resolve = sim->scriptapp();
        resolve::Simulateur::Scenario s;
        s.projet = "Mariage";
        s.timeline = "Montage";
        s.cadence = 25;
        s.fichiers = fichiers;
        timeline = sim->installer(s);
        projet = resolve.GetProjectManager().GetCurrentProject();
    }

    OptionsColo options() const {
        OptionsColo o;
        o.env = fondation::Environnement::fixe(
            fondation::Systeme::Autre, home,
            {{"VIRELINE_RESOLVE_LUT_DIR", maitre.string()}, {"VIRELINE_LUTS", luts.string()}});
        o.ffmpeg = fondation::find_tool("ffmpeg");
        return o;
    }

    fs::path dossier_travail() const { return couleur::dossier_travail(options().env, "Mariage", "Montage"); }

    resolve::TimelineItem item(const std::string& nom) const {
        for (int p = 1; p <= timeline.GetTrackCount("video"); ++p)
            for (const auto& i : timeline.GetItemListInTrack("video", p))
                if (i.GetName() == nom) return i;
        ADD_FAILURE() << "pas d'élément " << nom;
        return {};
    }

    // A generated clip without a file, a still, a file gone offline and a 3-frame shot, after
    // the others.
    void ajouter_hostiles() {
        const fs::path dossier = t / "hostiles";
        const auto image = vireline::test::generated_media(
            "colo_image.png", {"-f", "lavfi", "-i", "color=c=gray:s=64x36", "-frames:v", "1"});
        const auto court = vireline::test::generated_media(
            "colo_court.mov",
            carte("colorchannelmixer=rr=1.08", {"-frames:v", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p"}));
        const fs::path png = vireline::test::copy_to(image, dossier / "image.png");
        const fs::path absent = vireline::test::copy_to(clip_video("colo_teinte.mov"), dossier / "hors_ligne.mov");
        const fs::path trois = vireline::test::copy_to(court, dossier / "court.mov");
        auto pool = projet.GetMediaPool();
        auto importes = pool.ImportMedia({png.string(), absent.string(), trois.string()});
        ASSERT_EQ(importes.size(), 3u);
        auto titre = sim->ajouter_clip_genere("Titre", 25, 25);
        std::vector<resolve::AppendRecord> records;
        for (const auto& i : importes) records.push_back({i, {}, {}, 1, 1, {}});
        records.push_back({titre, {}, {}, 1, 1, {}});
        ASSERT_EQ(pool.AppendToTimeline(records).size(), 4u);
        fs::remove(absent);
    }
};

}  // namespace vireline::ostravel::couleur::test
