#pragma once

#include <QString>

// A station's refusal in the console's language: the code it came with
// (commands.answer_code, e.g. "no_countdown"), or the station's own Spanish
// words when the code is missing or unknown (an older station).
QString refusalWords(const QString& code, const QString& spanishAnswer);
