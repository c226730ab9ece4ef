#pragma once
// Small builders of sequencer clips for the arrangement tests.

#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "ostravel/projets/clip.h"

namespace vireline::ostravel::projets::test {

// Seconds since the epoch of a local date and time (the sequencers read local hours and days).
inline double local(int year, int month, int day, int hour, int minute = 0, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
}

inline Clip clip(const std::string& name, std::optional<double> date = std::nullopt,
                 std::map<std::string, double> labels = {}, int persons = 0, double duration = 10.0, bool drone = false,
                 const std::string& camera = "") {
    Clip c;
    c.fichier = "/rushs/" + name;
    c.date = date;
    c.etiquettes = std::move(labels);
    c.personnes = persons;
    c.silhouettes_vues = persons > 0;
    c.duree = duration;
    c.drone = drone;
    c.camera = camera;
    return c;
}

}  // namespace vireline::ostravel::projets::test
