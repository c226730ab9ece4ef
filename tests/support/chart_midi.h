#pragma once
// The beats of a MIDI chart made for a recording (Fret-on-Fire song charts): its tempo map read
// from the set-tempo events, one beat per quarter note from tick 0 to the chart's last event.
// Tests and benchmarks use such charts as beat annotations.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vireline::test {

struct ChartMidi {
    std::map<unsigned long, double> tempo_au_tick;  // tick -> BPM (set-tempo meta events)
    unsigned long division = 480;                   // ticks per quarter note
    unsigned long dernier_tick = 0;
};

// A standard MIDI file's tempo map (0xFF 0x51 events) and its last tick; raises on a file that is
// no MIDI. Bounds-checked: a truncated file raises instead of reading past its end.
inline ChartMidi lire_chart(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto be = [&](std::size_t at, int bytes) {
        unsigned long v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | d.at(at + i);
        return v;
    };
    if (d.size() < 14 || std::string(d.begin(), d.begin() + 4) != "MThd") throw std::runtime_error("pas un MIDI");
    ChartMidi chart;
    const unsigned long tracks = be(10, 2);
    chart.division = be(12, 2);
    if (chart.division == 0 || (chart.division & 0x8000)) throw std::runtime_error("division SMPTE non lue");
    std::size_t pos = 8 + be(4, 4);
    for (unsigned long t = 0; t < tracks && pos + 8 <= d.size(); ++t) {
        const std::size_t end = std::min(d.size(), pos + 8 + be(pos + 4, 4));
        std::size_t p = pos + 8;
        unsigned long tick = 0;
        unsigned char status = 0;
        auto vlq = [&] {
            unsigned long v = 0;
            unsigned char b = 0;
            do {
                b = d.at(p++);
                v = (v << 7) | (b & 0x7F);
            } while (b & 0x80);
            return v;
        };
        while (p < end) {
            tick += vlq();
            const unsigned char s = d.at(p);
            if (s == 0xFF) {
                const unsigned char type = d.at(p + 1);
                p += 2;
                const unsigned long length = vlq();
                if (type == 0x51 && length == 3) chart.tempo_au_tick[tick] = 60e6 / static_cast<double>(be(p, 3));
                p += length;
            } else if (s == 0xF0 || s == 0xF7) {
                ++p;
                p += vlq();
            } else {
                if (s & 0x80) {
                    status = s;
                    ++p;
                }
                const int high = status >> 4;
                p += (high == 0xC || high == 0xD) ? 1 : 2;
            }
        }
        chart.dernier_tick = std::max(chart.dernier_tick, tick);
        pos = end;
    }
    if (chart.tempo_au_tick.empty()) chart.tempo_au_tick[0] = 120.0;  // the MIDI default
    return chart;
}

// The tempo that lasts longest in the chart.
inline double tempo_principal(const ChartMidi& chart) {
    std::map<double, unsigned long> ticks_par_tempo;
    for (auto it = chart.tempo_au_tick.begin(); it != chart.tempo_au_tick.end(); ++it) {
        const auto next = std::next(it);
        const unsigned long until =
            next == chart.tempo_au_tick.end() ? std::max(chart.dernier_tick, it->first + 1) : next->first;
        ticks_par_tempo[it->second] += until - it->first;
    }
    double best = 0.0;
    unsigned long most = 0;
    for (const auto& [bpm, ticks] : ticks_par_tempo) {
        if (ticks > most) {
            most = ticks;
            best = bpm;
        }
    }
    return best;
}

// One time per quarter note (seconds), through the tempo map, up to `fin_s`.
inline std::vector<double> temps_du_chart(const ChartMidi& chart, double fin_s) {
    std::vector<double> temps;
    double t = 0.0;
    unsigned long tick = 0;
    auto it = chart.tempo_au_tick.begin();
    double bpm = it->first == 0 ? it->second : 120.0;
    while (t <= fin_s && tick <= chart.dernier_tick) {
        temps.push_back(t);
        const unsigned long next = tick + chart.division;
        // Integrate the tempo map across changes inside the quarter note.
        unsigned long at = tick;
        while (true) {
            auto change = chart.tempo_au_tick.upper_bound(at);
            const unsigned long until = change == chart.tempo_au_tick.end() ? next : std::min(next, change->first);
            t += 60.0 / bpm * static_cast<double>(until - at) / static_cast<double>(chart.division);
            at = until;
            if (at >= next) break;
            bpm = change->second;
        }
        if (auto exact = chart.tempo_au_tick.find(next); exact != chart.tempo_au_tick.end()) bpm = exact->second;
        tick = next;
    }
    return temps;
}

}  // namespace vireline::test
