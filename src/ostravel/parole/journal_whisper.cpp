/*
 * Replaces whisper.cpp's process-wide log callback with one that drops every message.
 */
#include "ostravel/parole/journal_whisper.h"

#include <whisper.h>

namespace vireline::ostravel::parole {

namespace {
void ignorer(ggml_log_level, const char*, void*) {}
}  // namespace

void taire_journal_whisper() { whisper_log_set(ignorer, nullptr); }

}  // namespace vireline::ostravel::parole
