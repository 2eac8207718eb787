/*
 * Translates the fixed English phrases of the system's controls and screens into five other
 * languages. The English phrase is itself the key: text() finds its row in a table built once,
 * goes through the user's preferred languages in order, and returns the entry of the first one
 * that has a column. Whatever has no translation comes back as the English that was passed in, so
 * there is no failure for a caller to handle. A translation is tied to its language by position
 * alone, so the list of codes and the rows of the table have to keep the same order.
 */
#include "SystemWords.h"

#include <foundation/Strings.h>

#include <array>
#include <map>

namespace UI::SystemWords {

namespace {

// de, es, fr, it, ru
using Words = std::array<char const*, 5>;
// A code's index here is the index of its translation in a row: "fr" is at 2, and entry 2 of
// "Back" is "Retour". A further language needs its code here, a larger size for both arrays and
// one more entry in each row. A row left short still compiles, but its last pointers are null, and
// text() would then build a string from a null pointer, which is undefined behaviour.
constexpr std::array<char const*, 5> Languages { "de", "es", "fr", "it", "ru" };

// The map orders its keys by their characters and not by their addresses, so a phrase put together
// at run time finds its row as well as a literal does. The match is exact, with case and
// punctuation: "To" and "To:" are separate rows, and "On" would not find "ON".
std::map<std::string_view, Words> const& table()
{
    // Built on the first call and once only, even if two threads arrive together, as the language
    // promises for a local static. Keys and values only point at their characters; that holds
    // because they are literals, which live as long as the program, so a row must not be made from
    // a temporary string. Of two rows with the same key just one would be kept, without any
    // message. Where a key contains %@, each of its translations has to contain it too, since
    // text() returns the mark unfilled.
    static std::map<std::string_view, Words> const words {
        { "Back", { "Zurück", "Atrás", "Retour", "Indietro", "Назад" } },
        { "Cancel", { "Abbrechen", "Cancelar", "Annuler", "Annulla", "Отмена" } },
        { "Done", { "Fertig", "OK", "OK", "Fine", "Готово" } },
        { "Edit", { "Bearbeiten", "Editar", "Modifier", "Modifica", "Изменить" } },
        { "Save", { "Sichern", "Guardar", "Enregistrer", "Salva", "Сохранить" } },
        { "Delete", { "Löschen", "Eliminar", "Supprimer", "Elimina", "Удалить" } },
        // A switch's two states.
        { "ON", { "EIN", "SÍ", "OUI", "SÌ", "ВКЛ" } },
        { "OFF", { "AUS", "NO", "NON", "NO", "ВЫКЛ" } },
        { "OK", { "OK", "Aceptar", "OK", "OK", "ОК" } },
        { "Photos", { "Fotos", "Fotos", "Photos", "Foto", "Фото" } },
        { "Films", { "Filme", "Películas", "Films", "Filmati", "Фильмы" } },
        { "Photos and Films", { "Fotos und Filme", "Fotos y películas", "Photos et films", "Foto e filmati", "Фото и фильмы" } },
        { "Camera", { "Kamera", "Cámara", "Appareil photo", "Fotocamera", "Камера" } },
        // The photo library's and the camera's.
        { "No Photos", { "Keine Fotos", "No hay fotos", "Aucune photo", "Nessuna foto", "Нет фото" } },
        { "Pictures in %@ show here.", { "Bilder im Ordner %@ erscheinen hier.", "Las imágenes de %@ aparecen aquí.",
                                           "Les images de %@ s’affichent ici.", "Le immagini in %@ compaiono qui.",
                                           "Здесь появятся изображения из папки %@." } },
        { "No Films", { "Keine Filme", "No hay películas", "Aucun film", "Nessun filmato", "Нет фильмов" } },
        { "Films in %@ show here.", { "Filme im Ordner %@ erscheinen hier.", "Las películas de %@ aparecen aquí.",
                                        "Les films de %@ s’affichent ici.", "I filmati in %@ compaiono qui.",
                                        "Здесь появятся фильмы из папки %@." } },
        { "No Photos or Films", { "Keine Fotos oder Filme", "No hay fotos ni películas", "Aucune photo ni aucun film", "Nessuna foto né filmato",
                                    "Нет ни фото, ни фильмов" } },
        { "Pictures and films in %@ show here.", { "Bilder und Filme im Ordner %@ erscheinen hier.", "Las imágenes y las películas de %@ aparecen aquí.",
                                                     "Les images et les films de %@ s’affichent ici.", "Le immagini e i filmati in %@ compaiono qui.",
                                                     "Здесь появятся изображения и фильмы из папки %@." } },
        { "Take Photo", { "Auslösen", "Hacer foto", "Prendre", "Scatta", "Снять" } },
        { "Record", { "Aufnehmen", "Grabar", "Filmer", "Registra", "Запись" } },
        { "Stop", { "Stopp", "Detener", "Arrêter", "Interrompi", "Стоп" } },
        { "Retake", { "Wiederholen", "Repetir", "Reprendre", "Ripeti", "Переснять" } },
        { "Use Photo", { "Verwenden", "Usar foto", "Utiliser", "Usa foto", "Выбрать" } },
        { "Use Film", { "Verwenden", "Usar película", "Utiliser", "Usa filmato", "Выбрать" } },
        { "No camera", { "Keine Kamera", "No hay cámara", "Aucun appareil photo", "Nessuna fotocamera", "Камера не найдена" } },
        { "Recording...", { "Aufnahme …", "Grabando…", "Enregistrement…", "Registrazione…", "Идёт запись…" } },
        { "Film recorded", { "Film aufgenommen", "Película grabada", "Film enregistré", "Filmato registrato", "Фильм записан" } },
        // Why a picture or a film cannot be used.
        { "Cannot Use This Picture", { "Bild nicht verwendbar", "No se puede usar la imagen", "Image inutilisable", "Impossibile usare l’immagine",
                                         "Нельзя использовать изображение" } },
        { "Cannot Use This Film", { "Film nicht verwendbar", "No se puede usar la película", "Film inutilisable", "Impossibile usare il filmato",
                                      "Нельзя использовать фильм" } },
        { "Cannot Take a Picture", { "Kein Foto möglich", "No se puede hacer la foto", "Impossible de prendre la photo", "Impossibile scattare la foto",
                                       "Не удалось снять фото" } },
        { "Cannot Record", { "Keine Aufnahme möglich", "No se puede grabar", "Impossible d’enregistrer", "Impossibile registrare", "Не удалось записать" } },
        { "The camera gave no picture.", { "Die Kamera hat kein Bild geliefert.", "La cámara no ha dado ninguna imagen.", "L’appareil photo n’a fourni aucune image.",
                                             "La fotocamera non ha fornito alcuna immagine.", "Камера не передала изображение." } },
        { "The camera cannot record a film now.", { "Die Kamera kann gerade keinen Film aufnehmen.", "La cámara no puede grabar una película ahora.",
                                                      "L’appareil photo ne peut pas filmer pour le moment.", "La fotocamera ora non può registrare un filmato.",
                                                      "Камера сейчас не может записать фильм." } },
        { "The film could not be completed.", { "Der Film konnte nicht abgeschlossen werden.", "No se ha podido terminar la película.",
                                                  "Le film n’a pas pu être terminé.", "Non è stato possibile completare il filmato.",
                                                  "Не удалось завершить фильм." } },
        { "The disk has no room for a copy of the film.", { "Auf dem Datenträger ist kein Platz für eine Kopie des Films.",
                                                             "No queda espacio en el disco para una copia de la película.",
                                                             "Le disque n’a plus de place pour une copie du film.",
                                                             "Sul disco non c’è spazio per una copia del filmato.", "На диске нет места для копии фильма." } },
        { "A copy of the film could not be written.", { "Eine Kopie des Films konnte nicht gespeichert werden.", "No se ha podido guardar una copia de la película.",
                                                         "Une copie du film n’a pas pu être enregistrée.", "Non è stato possibile salvare una copia del filmato.",
                                                         "Не удалось сохранить копию фильма." } },
        { "The file cannot be read.", { "Die Datei kann nicht gelesen werden.", "No se puede leer el archivo.", "Le fichier ne peut pas être lu.",
                                          "Impossibile leggere il file.", "Файл не удаётся прочитать." } },
        { "The file is too large.", { "Die Datei ist zu groß.", "El archivo es demasiado grande.", "Le fichier est trop volumineux.", "Il file è troppo grande.",
                                        "Файл слишком большой." } },
        { "The file is not a JPEG or PNG picture.", { "Die Datei ist kein JPEG- oder PNG-Bild.", "El archivo no es una imagen JPEG o PNG.",
                                                        "Le fichier n’est pas une image JPEG ou PNG.", "Il file non è un’immagine JPEG o PNG.",
                                                        "Файл не является изображением JPEG или PNG." } },
        { "The picture has too many pixels.", { "Das Bild hat zu viele Pixel.", "La imagen tiene demasiados píxeles.", "L’image a trop de pixels.",
                                                  "L’immagine ha troppi pixel.", "В изображении слишком много пикселей." } },
        { "The picture file is incomplete.", { "Die Bilddatei ist unvollständig.", "El archivo de imagen está incompleto.", "Le fichier de l’image est incomplet.",
                                                 "Il file dell’immagine è incompleto.", "Файл изображения неполный." } },
        { "The picture is damaged.", { "Das Bild ist beschädigt.", "La imagen está dañada.", "L’image est endommagée.", "L’immagine è danneggiata.",
                                         "Изображение повреждено." } },
        { "The picture is too large to open.", { "Das Bild ist zu groß zum Öffnen.", "La imagen es demasiado grande para abrirla.",
                                                   "L’image est trop grande pour être ouverte.", "L’immagine è troppo grande per essere aperta.",
                                                   "Изображение слишком велико, чтобы его открыть." } },
        // Why a film cannot be trimmed.
        { "Cannot Trim This Film", { "Film nicht kürzbar", "No se puede recortar la película", "Impossible de raccourcir le film", "Impossibile tagliare il filmato",
                                       "Не удалось обрезать фильм" } },
        { "\u201C%@\u201D cannot be trimmed.", { "\u201E%@\u201C kann nicht gekürzt werden.", "No se puede recortar «%@».", "Impossible de raccourcir « %@ ».",
                                                  "Impossibile tagliare «%@».", "Не удалось обрезать «%@»." } },
        { "The recorded film cannot be trimmed.", { "Der aufgenommene Film kann nicht gekürzt werden.", "No se puede recortar la película grabada.",
                                                      "Impossible de raccourcir le film enregistré.", "Impossibile tagliare il filmato registrato.",
                                                      "Не удалось обрезать записанный фильм." } },
        { "Its picture or sound cannot be read here.", { "Bild oder Ton können hier nicht gelesen werden.", "Aquí no se puede leer su imagen o su sonido.",
                                                           "Son image ou sa piste sonore ne peut pas être lue ici.", "Qui non è possibile leggerne l’immagine o l’audio.",
                                                           "Здесь не удаётся прочитать его изображение или звук." } },
        { "The encoders it needs are not installed.", { "Die nötigen Encoder sind nicht installiert.", "Los codificadores necesarios no están instalados.",
                                                          "Les encodeurs nécessaires ne sont pas installés.", "I codificatori necessari non sono installati.",
                                                          "Нужные кодировщики не установлены." } },
        { "The trimmed film could not be written. The disk may be full.",
            { "Der gekürzte Film konnte nicht gespeichert werden. Möglicherweise ist der Datenträger voll.",
                "No se ha podido guardar la película recortada. Puede que el disco esté lleno.",
                "Le film raccourci n’a pas pu être enregistré. Le disque est peut-être plein.",
                "Non è stato possibile salvare il filmato tagliato. Il disco potrebbe essere pieno.",
                "Не удалось сохранить обрезанный фильм. Возможно, диск заполнен." } },
        { "The disk has no room for the trimmed film.",
            { "Auf dem Datenträger ist kein Platz für den gekürzten Film.", "No queda espacio en el disco para la película recortada.",
                "Le disque n’a plus de place pour le film raccourci.", "Sul disco non c’è spazio per il filmato tagliato.",
                "На диске нет места для обрезанного фильма." } },
        // The mail composer's.
        { "To:", { "An:", "Para:", "À :", "A:", "Кому:" } },
        { "Subject:", { "Betreff:", "Asunto:", "Objet :", "Oggetto:", "Тема:" } },
        // The names its fields are known by, to a screen reader and a script.
        { "To", { "An", "Para", "À", "A", "Кому" } },
        { "Subject", { "Betreff", "Asunto", "Objet", "Oggetto", "Тема" } },
        { "Send", { "Senden", "Enviar", "Envoyer", "Invia", "Отправить" } },
        { "New Message", { "Neue E-Mail", "Mensaje nuevo", "Nouveau message", "Nuovo messaggio", "Новое сообщение" } },
        { "Attached:", { "Anhang:", "Adjunto:", "Pièce jointe :", "Allegato:", "Вложение:" } },
        { "Delete Draft", { "Entwurf löschen", "Eliminar borrador", "Supprimer le brouillon", "Elimina bozza", "Удалить черновик" } },
        { "Save Draft", { "Entwurf sichern", "Guardar borrador", "Enregistrer le brouillon", "Salva bozza", "Сохранить черновик" } },
    };
    // The reference stays valid after the return because the table is static.
    return words;
}

}

// With preferred languages "pt-BR", "fr-CA" and "de", "Cancel" gives "Annuler": "pt" has no column
// and is passed over, "fr" matches at index 2, and "de" is not looked at. The result is a new
// string of the caller's own, so the view passed in has to last only for the call.
std::string text(std::string_view english)
{
    // Looked up before the languages, since one row holds the translations for all of them; a
    // phrase without a row is settled without asking for the languages.
    auto found = table().find(english);
    // An unknown phrase is no error and is returned unchanged, whatever the language. So a phrase
    // reworded where it is used, but not here, quietly turns to English on every system: the two
    // have to change together.
    if (found == table().end())
        return std::string(english);
    // The order is the user's preference and the first language with a column wins. One without a
    // column does not end the search, so a second choice still counts.
    for (auto const& language : Foundation::Strings::preferredLanguages()) {
        // Drops region and script: "de-AT" and "de_AT" both become "de". Without a separator the
        // search gives npos, and substr then keeps the whole of "it". Letters are compared as they
        // are, so "DE" would match no column. An empty entry gives an empty code, which matches
        // nothing either.
        auto code = language.substr(0, language.find_first_of("-_"));
        // English is the key and has no column, so it has to be caught here. Without this, a user
        // who prefers "en-GB" and then "de" would have English passed over as unsupported and be
        // shown German. Leaving the loop leads to the English return below.
        if (code == "en")
            break;
        // One index serves both arrays, which is why their sizes and order must agree.
        for (size_t i = 0; i < Languages.size(); ++i) {
            // Compares the whole code, not its beginning: a three-letter "deu" does not count as
            // "de".
            if (code == Languages[i])
                return found->second[i];
        }
    }
    // Reached when English comes before any language with a column, when the list of languages is
    // empty, or when none of them has a column: "ja" and "pt" alone give English.
    return std::string(english);
}

}
