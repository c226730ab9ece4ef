#pragma once
// whisper.cpp writes its loading details to the standard error; the application keeps that
// stream for its own messages.

namespace vireline::ostravel::parole {

void taire_journal_whisper();

}  // namespace vireline::ostravel::parole
