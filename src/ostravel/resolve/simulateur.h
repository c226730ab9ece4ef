#pragma once
// An in-memory DaVinci Resolve that answers as the real one does, for the tests of every
// Resolve feature and as a demonstration back-end on machines without Resolve.
//
// It holds projects, a media pool of bins with files it probes with ffprobe ("FPS", "Frames",
// "Start" timecode, "Duration", "Type", "Resolution", "File Path"), timelines with tracks,
// items, markers, flags, properties and node graphs, and plays Resolve's refusals and silent
// failures as they were measured (docs/resolve.md lists each one and how it is played).
// Adding a call: one handler in simulateur_projet.cpp (projects, bins, media) or
// simulateur_timeline.cpp (timelines, items), and its name in simulateur_methodes.cpp (which
// version offers it).
//
// Timeline archives and project files are Resolve's own (.drt, .drp; simulateur_archive.cpp):
// Timeline.Export to DRT, ExportProject, ImportProject and ImportTimelineFromFile of a .drt.
// The loudness normaliser of the builds that offer it measures each item's span with ffmpeg's
// EBU R128 meter (simulateur_son.cpp). What it does not simulate answers as a refusal: the
// other export and import formats, the normaliser's peak modes, and grades read from a .drx
// (ApplyGradeFromDRX only checks the file and resets the graph).

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/fondation/systeme.h"
#include "ostravel/resolve/api.h"

namespace vireline::ostravel::resolve {

inline constexpr const char* VARIABLE_VERSION = "VIRELINE_RESOLVE_VERSION";
inline constexpr const char* VARIABLE_DOSSIER_LUT = "VIRELINE_RESOLVE_LUT_DIR";
// "1" (or "oui"): Options::gain_audio_par_script.
inline constexpr const char* VARIABLE_GAIN_AUDIO = "VIRELINE_RESOLVE_GAIN_AUDIO";

struct EtatSimulateur;

class Simulateur {
public:
    struct Options {
        // The Resolve build played, "21.0.4" or "21.1" ...: calls a build lacks are absent.
        std::string version = "21.0.4";
        // Resolve's master LUT folder: SetLUT resolves paths relative to it, and only there.
        // Empty: no LUT resolves.
        std::filesystem::path dossier_lut_maitre;
        // An append whose endFrame equals the clip's frame count: refused (as reported on
        // 19.1.3.7) or accepted. The measurements disagree; tools must survive both.
        bool fin_egale_frames_acceptee = false;
        // What ResetAllGrades leaves of a graph: one bare node (default), or every node with
        // its label (LUTs and CDL cleared). Not measured; tools must survive both.
        bool reset_garde_les_noeuds = false;
        // Records aimed at an occupied span come back as phantom items (an empty unique id,
        // nothing on the timeline) instead of nothing.
        bool fantomes = true;
        // "DaVinci Resolve Studio", or the free "DaVinci Resolve".
        bool studio = true;
        // A build whose scripts read and write an audio item's level ("AudioVolume") and
        // Dialogue Leveler keys. No measured build does (writes answer False, reads nothing);
        // whether one after 21.0.4 does is not recorded: tools must survive both.
        bool gain_audio_par_script = false;
        // How long `garder_dans` waits for another process working on the same state file.
        std::chrono::milliseconds attente_fichier = std::chrono::minutes(10);

        // The defaults with VIRELINE_RESOLVE_VERSION and VIRELINE_RESOLVE_LUT_DIR applied.
        static Options depuis(const fondation::Environnement& env);
    };

    explicit Simulateur(Options options);
    Simulateur();
    ~Simulateur();
    Simulateur(const Simulateur&) = delete;
    Simulateur& operator=(const Simulateur&) = delete;

    // Keeps the state in `fichier` (JSON, see docs/resolve.md): reads it when it exists, in
    // place of this simulator's projects, and writes it otherwise (folders made as needed);
    // from then on every call that changes something writes it again, whole, by replacing
    // the file. True when the file existed. One process at a time keeps a given file: the
    // next waits (saying so on the error output) until the first ends, at most
    // `attente_fichier`. Raises std::runtime_error with a French sentence when the file cannot
    // be read or written, or stays taken; the simulator is unchanged then.
    bool garder_dans(const std::filesystem::path& fichier);
    // Writes the state a last time and stops keeping it in its file, which another process may
    // then take; this simulator goes on in memory only.
    void rendre_fichier();

    // What `scriptapp("Resolve")` gives: nothing while Resolve is closed.
    Resolve scriptapp();
    // Resolve running (scriptapp answers) and ready (GetProjectManager answers).
    void definir_ouvert(bool ouvert);
    void definir_pret(bool pret);
    // Closes the current project without opening another (GetCurrentProject gives nothing).
    void fermer_projet();

    // Makes `methode` ("Method", or "Type.Method" for one kind of object) answer `reponse`
    // (nothing by default) instead of working, `fois` times (every time when negative); with
    // `quand`, only for the calls whose arguments it accepts. For refusals (and odd answers)
    // the rules above do not produce.
    void refuser(const std::string& methode, Valeur reponse = {}, int fois = -1);
    void refuser_si(const std::string& methode, std::function<bool(const Liste&)> quand, Valeur reponse = {});
    // Gives `methode` a behaviour of the test's own: `calcul` answers from the arguments, or
    // gives nothing to let the simulator answer as usual. It may call the simulator again
    // (through the object model); what Resolve does that the simulator does not (loudness
    // normalisation, archives) can be played this way.
    void repondre(const std::string& methode, std::function<std::optional<Valeur>(const Liste&)> calcul);
    // The calls received, as "Type.Method", in order.
    std::vector<std::string> appels() const;
    void oublier_appels();

    // A clip without a file (generator, compound clip) in the current bin of the current
    // project: "Clip Name" given, "File Path" empty, `fps` and `frames` as given.
    // With `son`, it also carries sound (a compound clip of sound clips).
    MediaPoolItem ajouter_clip_genere(const std::string& nom, double fps, std::int64_t frames,
                                      const std::string& type = "Generator", bool son = false);
    // Node labels of a timeline item's graph (one node per label).
    void definir_noeuds(const TimelineItem& item, const std::vector<std::string>& labels);
    // A caption on subtitle track `piste` of `timeline`, [debut, fin) in absolute timeline
    // frames. No scripting call places one in Resolve: only a test scenario can.
    void ajouter_sous_titre(const Timeline& timeline, int piste, std::int64_t debut, std::int64_t fin,
                            const std::string& texte);
    // The CDL last written to a node (Resolve has no getter: for inspection only).
    Dict cdl(const TimelineItem& item, int noeud) const;

    // A scripted state: a project holding one timeline built from clips, for the tests of the
    // timeline tools. Creates (or replaces the content of) the project, sets its rate, imports
    // the files into the root bin, builds the timeline with the records (a record's
    // `fichier` is an index into `fichiers`) and makes both current.
    struct PlanScenario {
        std::size_t fichier = 0;
        std::optional<std::int64_t> startFrame, endFrame, recordFrame;
        std::optional<int> mediaType, trackIndex;
    };
    struct Scenario {
        std::string projet = "Projet";
        std::string timeline = "Timeline 1";
        double cadence = 25.0;
        std::vector<std::filesystem::path> fichiers;
        std::vector<PlanScenario> plans;  // empty: every file whole, end to end
        struct SousTitre {
            int piste = 1;
            std::int64_t debut = 0, fin = 0;  // frames from the timeline's first frame
            std::string texte;
        };
        std::vector<SousTitre> sous_titres;  // subtitle tracks made as needed
    };
    // Raises std::runtime_error when a file cannot be imported or a record is refused.
    Timeline installer(const Scenario& scenario);
    // The same from a JSON file: {"projet", "timeline", "cadence", "fichiers": [...],
    // "plans": [{"fichier", "startFrame", "endFrame", "recordFrame", "mediaType", "trackIndex"}],
    // "sous_titres": [{"piste", "debut", "fin", "texte"}]}. recordFrame is absolute, as for
    // Resolve; the captions' frames count from the timeline's first frame.
    Timeline installer(const std::filesystem::path& scenario_json);

private:
    // Writes the state file after a change made outside the scripting interface.
    void enregistrer();

    std::shared_ptr<EtatSimulateur> etat_;
};

// The simulator shared by every connection of this process, for the demonstration mode: the
// assembly builds a timeline in it and the tools then find it open, as with the real Resolve.
std::shared_ptr<Simulateur> simulateur_du_processus();

}  // namespace vireline::ostravel::resolve
