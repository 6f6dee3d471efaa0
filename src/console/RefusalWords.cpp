/*
 * Turns a station's refusal code into words in the console's language by looking the code up in a
 * fixed table of marked source strings. A code that is unknown or empty falls back to the Spanish
 * answer the station sent.
 */
#include "console/RefusalWords.h"

#include <QCoreApplication>

namespace {

QString words(const char* text)
{
    // Uses the same context as the QT_TRANSLATE_NOOP marks in the table, so the run-time lookup
    // finds the strings those marks put up for translation.
    return QCoreApplication::translate("RefusalWords", text);
}

} // namespace

QString refusalWords(const QString& code, const QString& spanishAnswer)
{
    static const struct
    {
        const char* code;
        const char* words;
    } known[] = {
        {"running_already", QT_TRANSLATE_NOOP("RefusalWords", "Ya hay una cuenta atrás en marcha")},
        {"no_countdown", QT_TRANSLATE_NOOP("RefusalWords", "No hay cuenta atrás en marcha")},
        {"out_of_range", QT_TRANSLATE_NOOP("RefusalWords", "Fuera de rango")},
        {"invalid_number", QT_TRANSLATE_NOOP("RefusalWords", "Número inválido")},
        {"expired", QT_TRANSLATE_NOOP("RefusalWords", "Orden caducada")},
        {"unknown_kind", QT_TRANSLATE_NOOP("RefusalWords", "Tipo de orden desconocido")},
        {"bad_rate", QT_TRANSLATE_NOOP("RefusalWords", "La tarifa del puesto no es válida")},
        {"warn_too_long",
         QT_TRANSLATE_NOOP("RefusalWords", "El aviso es más largo que el tiempo de la sesión")},
        {"no_session", QT_TRANSLATE_NOOP("RefusalWords", "No hay sesión en el puesto")},
        {"open_session", QT_TRANSLATE_NOOP("RefusalWords",
                                           "Una sesión sin límite no tiene tiempo que añadir")},
        {"other_station", QT_TRANSLATE_NOOP("RefusalWords", "La orden es para otro puesto")},
        {"no_password", QT_TRANSLATE_NOOP("RefusalWords", "No hay clave guardada en el puesto")},
        {"no_rate", QT_TRANSLATE_NOOP("RefusalWords", "Falta la tarifa")},
        {"less_than_used",
         QT_TRANSLATE_NOOP("RefusalWords", "No se puede quitar más tiempo del que ya ha pasado")},
        {"empty_message", QT_TRANSLATE_NOOP("RefusalWords", "El mensaje está vacío")},
        {"message_too_long",
         QT_TRANSLATE_NOOP("RefusalWords", "El mensaje pasa de 500 caracteres")},
        {"busy", QT_TRANSLATE_NOOP("RefusalWords", "El puesto está ocupado con otra ventana")},
    };
    // A straight scan of the table: the first exact match of the code wins, and an empty code
    // matches none of the entries.
    for (const auto& k : known) {
        if (code == QLatin1String(k.code))
            return words(k.words);
    }
    // The station's wording is returned untranslated, exactly as it was sent.
    return spanishAnswer;
}
