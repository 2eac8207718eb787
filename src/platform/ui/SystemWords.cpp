#include "SystemWords.h"

#include <foundation/Strings.h>

#include <array>
#include <map>

namespace UI::SystemWords {

namespace {

// de, es, fr, it, ru
using Words = std::array<char const*, 5>;
constexpr std::array<char const*, 5> Languages { "de", "es", "fr", "it", "ru" };

std::map<std::string_view, Words> const& table()
{
    static std::map<std::string_view, Words> const words {
        { "Back", { "Zurück", "Atrás", "Retour", "Indietro", "Назад" } },
        { "Cancel", { "Abbrechen", "Cancelar", "Annuler", "Annulla", "Отменить" } },
        { "Done", { "Fertig", "OK", "OK", "Fine", "Готово" } },
        { "Edit", { "Bearbeiten", "Editar", "Modifier", "Modifica", "Изменить" } },
        { "Save", { "Sichern", "Guardar", "Enregistrer", "Salva", "Сохранить" } },
        { "Delete", { "Löschen", "Eliminar", "Supprimer", "Elimina", "Удалить" } },
        // A switch's two states.
        { "ON", { "EIN", "SÍ", "OUI", "SÌ", "ВКЛ" } },
        { "OFF", { "AUS", "NO", "NON", "NO", "ВЫКЛ" } },
        { "Photos", { "Fotos", "Fotos", "Photos", "Foto", "Фото" } },
        { "Camera", { "Kamera", "Cámara", "Appareil photo", "Fotocamera", "Камера" } },
        // The mail composer's.
        { "To:", { "An:", "Para:", "À :", "A:", "Кому:" } },
        { "Subject:", { "Betreff:", "Asunto:", "Objet :", "Oggetto:", "Тема:" } },
        { "Send", { "Senden", "Enviar", "Envoyer", "Invia", "Отправить" } },
        { "New Message", { "Neue E-Mail", "Mensaje nuevo", "Nouveau message", "Nuovo messaggio", "Новое сообщение" } },
        { "Attached:", { "Anhang:", "Adjunto:", "Pièce jointe :", "Allegato:", "Вложение:" } },
        { "bytes", { "Bytes", "bytes", "octets", "byte", "байт" } },
        { "Delete Draft", { "Entwurf löschen", "Eliminar borrador", "Supprimer le brouillon", "Elimina bozza", "Удалить черновик" } },
        { "Save Draft", { "Entwurf sichern", "Guardar borrador", "Enregistrer le brouillon", "Salva bozza", "Сохранить черновик" } },
    };
    return words;
}

}

std::string text(std::string_view english)
{
    auto found = table().find(english);
    if (found == table().end())
        return std::string(english);
    for (auto const& language : Foundation::Strings::preferredLanguages()) {
        auto code = language.substr(0, language.find_first_of("-_"));
        if (code == "en")
            break;
        for (size_t i = 0; i < Languages.size(); ++i) {
            if (code == Languages[i])
                return found->second[i];
        }
    }
    return std::string(english);
}

}
