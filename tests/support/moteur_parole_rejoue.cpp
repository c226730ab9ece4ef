/*
 * Parses a JSON transcript into stored transcriptions, then answers each request from that list.
 * All parsing happens in the constructor, so a malformed entry throws there; later calls only read
 * the list and log the request. The list holds at least one entry once construction succeeds, and
 * both answering methods rely on that when they take its front.
 */
#include "support/moteur_parole_rejoue.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

namespace vireline::test {

using namespace ostravel::parole;
using nlohmann::json;

namespace {

Transcription lire_transcription(const json& transcript) {
    Transcription transcription_;
    transcription_.langue = transcript.value("langue", "fr");
    for (const json& s : transcript.value("segments", json::array())) {
        Segment segment;
        if (s.contains("mots")) {
            for (const json& m : s["mots"]) {
                Mot mot{m.at(0).get<double>(), m.at(1).get<double>(), m.at(2).get<std::string>()};
                // Must come before the push: an empty word list marks the first word, which takes
                // no leading space, and the move would empty mot.texte.
                segment.texte += (segment.mots.empty() ? "" : " ") + mot.texte;
                segment.mots.push_back(std::move(mot));
            }
            if (!segment.mots.empty()) {
                segment.debut_s = segment.mots.front().debut_s;
                segment.fin_s = segment.mots.back().fin_s;
            }
        } else {
            segment.texte = s.value("texte", "");
            segment.debut_s = s.value("debut_s", 0.0);
            segment.fin_s = s.value("fin_s", 0.0);
        }
        transcription_.segments.push_back(std::move(segment));
    }
    if (transcript.contains("voix")) {
        // An empty "voix" array still engages the optional, which keeps "no voice heard" distinct
        // from "did not listen".
        transcription_.voix.emplace();
        for (const json& v : transcript["voix"])
            transcription_.voix->push_back({v.at(0).get<double>(), v.at(1).get<double>()});
    }
    return transcription_;
}

}  // namespace

MoteurParoleRejoue::MoteurParoleRejoue(const json& transcript) {
    if (!transcript.contains("rushes")) {
        // The 0.0 duration is harmless: a sole entry is chosen whatever the sound's length.
        rushes_.push_back({0.0, lire_transcription(transcript)});
        return;
    }
    for (const json& rush : transcript["rushes"])
        rushes_.push_back({rush.at("duree_s").get<double>(), lire_transcription(rush)});
    if (rushes_.empty()) throw std::runtime_error("Transcription à rejouer sans rush");
}

MoteurParoleRejoue MoteurParoleRejoue::depuis_fichier(const std::filesystem::path& fichier) {
    std::ifstream in(fichier, std::ios::binary);
    if (!in) throw std::runtime_error("Transcription à rejouer illisible : " + fichier.string());
    // With exceptions off, bad JSON comes back as a discarded value, so the error below can name
    // the file.
    const json transcript = json::parse(in, nullptr, false);
    if (transcript.is_discarded() || !transcript.is_object()) {
        throw std::runtime_error("Transcription à rejouer invalide (JSON) : " + fichier.string());
    }
    return MoteurParoleRejoue(transcript);
}

Transcription MoteurParoleRejoue::transcrire(std::span<const float> son_16k, const OptionsTranscription& options) {
    appels_.push_back({son_16k.size(), options.langue});
    const double duree_s = static_cast<double>(son_16k.size()) / FREQUENCE_HZ;
    const Rush* choisi = &rushes_.front();
    for (const Rush& rush : rushes_) {
        // Strict comparison, so a tie keeps the earlier rush: with rushes of 2.0 s and 4.0 s, a
        // 3.0 s sound replays the first.
        if (std::abs(rush.duree_s - duree_s) < std::abs(choisi->duree_s - duree_s)) choisi = &rush;
    }
    Transcription t = choisi->transcription;
    if (options.langue != "auto") t.langue = options.langue;
    return t;
}

// Ignores the sound and answers from the first rush, with an empty list when it has no "voix".
std::vector<PlageVoix> MoteurParoleRejoue::plages_voix(std::span<const float>) {
    return rushes_.front().transcription.voix.value_or(std::vector<PlageVoix>{});
}

}  // namespace vireline::test
